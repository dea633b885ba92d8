/*
 * Checks that a catalog, an ordered array of entries with a current and a previous selection flag,
 * keeps its order and its separate list of selected identifiers in step. Tests that need a chosen
 * selection open a catalog from stored entries and revert once to get that selection back. The
 * last test runs scripts of changes on a catalog and in parallel on a plain list, and holds the
 * catalog's list and lookups against a fresh reading of its flags. Two tests listen on the shared
 * notification centre and take their observer away again.
 */
#include "catalog_fixtures.h"

#include "platform/HXNotificationCenter.h"

#include <QtTest>

#include <QRandomGenerator>

#include <functional>

using namespace CatalogFixtures;
using Operation = std::function<void(SubsetSortedData &)>;
// Qt Test keeps column values by meta type, so the std::function has to be declared as one before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(Operation)

class TestCatalog : public QObject
{
    Q_OBJECT

private slots:
    void storedSelectionBecomesPrevious();
    void emptyStoredCatalogIsRebuiltAndSorted();
    void operations_data();
    void operations();
    void selectionStepThatSelectsNothingIsUndone();
    void selectionStepFromOmittedAddsPassingRecords();
    void emptyCatalog();
    void malformedElementsAreSkippedAndKept();
    void duplicatesAndNotFound();
    void pushAndPop();
    void changesInPlaceMatchAFreshReading_data();
    void changesInPlaceMatchAFreshReading();

private:
    /// A B C D E with A, B and E selected (C and D omitted) and nothing previously selected.
    static std::shared_ptr<SubsetSortedData> fixture();
    static QStringList selected(const SubsetSortedData &catalog) { return catalog.selectedIdentifiers(); }
};

std::shared_ptr<SubsetSortedData> TestCatalog::fixture()
{
    QVariantList stored;
    for (const QString &id : split(QStringLiteral("A B C D E")))
        stored.append(entry(id, id != QLatin1String("C") && id != QLatin1String("D"), false));
    // Opening selects every entry and turns the stored current flags into the previous ones, so
    // the stored previous flags play no part. Here current is A B C D E and previous A B E until
    // the revert swaps the two.
    auto catalog = SubsetSortedData::catalogWithSortedArray(stored,
        records({ { QStringLiteral("A") }, { QStringLiteral("B") }, { QStringLiteral("C") }, { QStringLiteral("D") },
            { QStringLiteral("E") } }));
    catalog->revertToPrevious(); // back to the stored selection; the previous one is now "all"
    return catalog;
}

void TestCatalog::storedSelectionBecomesPrevious()
{
    auto catalog = fixture();
    QCOMPARE(selected(*catalog), split(QStringLiteral("A B E")));
    // Opening selected everything; the stored selection was the previous one.
    catalog->revertToPrevious();
    QCOMPARE(selected(*catalog), split(QStringLiteral("A B C D E")));
    catalog->revertToPrevious();
    QCOMPARE(selected(*catalog), split(QStringLiteral("A B E")));
    QVERIFY(std::dynamic_pointer_cast<SubsetSortCriteriaData>(catalog->criteria()));
}

void TestCatalog::emptyStoredCatalogIsRebuiltAndSorted()
{
    // The records arrive as pear, Apple, fig; an empty stored array makes the catalog list every
    // record and sort by text, which gives 2 3 1.
    auto recs = records({ { QStringLiteral("1"), QStringLiteral("pear") },
        { QStringLiteral("2"), QStringLiteral("Apple") }, { QStringLiteral("3"), QStringLiteral("fig") } });
    auto catalog = SubsetSortedData::catalogWithSortedArray({}, recs);
    QCOMPARE(order(*catalog), split(QStringLiteral("2 3 1")));
    QCOMPARE(selected(*catalog), split(QStringLiteral("2 3 1")));
    for (const HXSortedEntry &e : catalog->sortedArray()) {
        QVERIFY(CatalogEntry::currentlySelected(e));
        QVERIFY(CatalogEntry::previouslySelected(e));
    }
}

void TestCatalog::operations_data()
{
    // Each row starts from a new fixture: order A B C D E, current A B E, previous all five. The
    // expected columns are split at spaces.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("expectedOrder");
    QTest::addColumn<QString>("expectedSelection");

    // X has no record. Inserting needs only an identifier, and the new entry starts out selected.
    const QString X = QStringLiteral("X");
    QTest::newRow("insert after") << Operation([=](SubsetSortedData &c) { c.insertIdentifier(X, QStringLiteral("B")); })
                                  << "A B X C D E"
                                  << "A B X E";
    QTest::newRow("insert after missing appends")
        << Operation([=](SubsetSortedData &c) { c.insertIdentifier(X, QStringLiteral("nope")); }) << "A B C D E X"
        << "A B E X";
    QTest::newRow("insert after none appends")
        << Operation([=](SubsetSortedData &c) { c.insertIdentifier(X, QString()); }) << "A B C D E X"
        << "A B E X";
    QTest::newRow("insert at beginning") << Operation([=](SubsetSortedData &c) { c.insertIdentifierAtBeginning(X); })
                                         << "X A B C D E"
                                         << "X A B E";
    // The entry is in the array with its flag set, but the list of selected identifiers is not
    // read again, so X is missing from it until a rebuild.
    QTest::newRow("insert at end leaves the cache stale")
        << Operation([=](SubsetSortedData &c) { c.insertIdentifierAtEnd(X); }) << "A B C D E X"
        << "A B E";
    QTest::newRow("insert at end, then rebuild") << Operation([=](SubsetSortedData &c) {
        c.insertIdentifierAtEnd(X);
        c.rebuildSelectedIdentifiers();
    }) << "A B C D E X"
                                                 << "A B E X";
    QTest::newRow("move to front") << Operation([](SubsetSortedData &c) { c.moveIdentifier(QStringLiteral("E"), 0); })
                                   << "E A B C D"
                                   << "E A B";
    // The target index counts the list with the entry taken out: without A it is B C D E, and
    // index 2 there lies between C and D.
    QTest::newRow("move counts without the entry")
        << Operation([](SubsetSortedData &c) { c.moveIdentifier(QStringLiteral("A"), 2); }) << "B C A D E"
        << "B A E";
    QTest::newRow("move to -1 goes to the end")
        << Operation([](SubsetSortedData &c) { c.moveIdentifier(QStringLiteral("A"), -1); }) << "B C D E A"
        << "B E A";
    QTest::newRow("move beyond the count goes to the end")
        << Operation([](SubsetSortedData &c) { c.moveIdentifier(QStringLiteral("B"), 99); }) << "A C D E B"
        << "A E B";
    QTest::newRow("move missing") << Operation([](SubsetSortedData &c) { c.moveIdentifier(QStringLiteral("Q"), 0); })
                                  << "A B C D E"
                                  << "A B E";
    QTest::newRow("delete") << Operation([](SubsetSortedData &c) { c.deleteIdentifier(QStringLiteral("B")); })
                            << "A C D E"
                            << "A E";
    QTest::newRow("delete many") << Operation([](SubsetSortedData &c) {
        c.deleteIdentifiers({ QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("Q"), QStringLiteral("E") });
    }) << "B C"
                                 << "B";
    QTest::newRow("include") << Operation([](SubsetSortedData &c) { c.includeIdentifier(QStringLiteral("C"), true); })
                             << "A B C D E"
                             << "A B C E";
    // False puts off the rebuild: A's flag is cleared, yet the list and countSelected still show
    // it.
    QTest::newRow("omit without rebuild")
        << Operation([](SubsetSortedData &c) { c.omitIdentifier(QStringLiteral("A"), false); }) << "A B C D E"
        << "A B E";
    QTest::newRow("omit many") << Operation([](SubsetSortedData &c) {
        c.omitIdentifiers({ QStringLiteral("A"), QStringLiteral("E") }, true);
    }) << "A B C D E"
                               << "B";
    // The switch inverts the current flags. A failing QVERIFY returns from the lambda, not from
    // operations(), which goes on to compare.
    QTest::newRow("switch to omitted") << Operation([](SubsetSortedData &c) { QVERIFY(c.switchToOmitted()); })
                                       << "A B C D E"
                                       << "C D";
    QTest::newRow("switch with nothing selected selects all") << Operation([](SubsetSortedData &c) {
        c.omitIdentifiers({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E") }, true);
        QVERIFY(c.switchToOmitted());
    }) << "A B C D E"
                                                              << "A B C D E";
    QTest::newRow("switch with all selected refuses") << Operation([](SubsetSortedData &c) {
        // The fixture's previous selection is all five; inverting that would leave nothing, so the
        // switch returns false and changes nothing.
        c.revertToPrevious();
        QVERIFY(!c.switchToOmitted());
    }) << "A B C D E"
                                                      << "A B C D E";
    QTest::newRow("revert keeps a selection when the previous is empty") << Operation([](SubsetSortedData &c) {
        // Previous: everything omitted.
        auto criteria = SubsetSortCriteriaData::criteria();
        criteria->setSelectAllRecords(false);
        criteria->setWherePopup1(SubsetSortCriteriaData::IsEmpty);
        criteria->setBasedOnPopup1(SubsetSortCriteriaData::BasedOnText);
        c.selectWithCriteria(criteria, false); // every record's text is empty: A B E stay
        c.omitIdentifiers({ QStringLiteral("A"), QStringLiteral("B") }, true);
        // The selection step made A B E the previous selection and the two omissions left only E
        // current, so the revert trades E for A B E.
        QVERIFY(c.revertToPrevious());
    }) << "A B C D E"
                                                                         << "A B E";
    QTest::newRow("sort keeps membership") << Operation([](SubsetSortedData &c) {
        auto criteria = SortCriteriaData::criteria();
        // Sorting moves whole entries with their flags, and the selected list follows the new
        // order: E D C B A with C and D omitted reads E B A.
        criteria->setDescending(true);
        c.setCriteria(criteria);
        c.sort();
    }) << "E D C B A"
                                           << "E B A";
}

void TestCatalog::operations()
{
    QFETCH(Operation, operation);
    QFETCH(QString, expectedOrder);
    QFETCH(QString, expectedSelection);
    auto catalog = fixture();
    operation(*catalog);
    QCOMPARE(order(*catalog), split(expectedOrder));
    QCOMPARE(selected(*catalog), split(expectedSelection));
    QCOMPARE(catalog->countSelected(), int(split(expectedSelection).size()));
}

void TestCatalog::selectionStepThatSelectsNothingIsUndone()
{
    auto catalog = fixture();
    int posted = 0;
    const void *postedBy = nullptr;
    // The handler notes the sender so that it can be compared with the catalog. It writes to
    // locals by reference, so it must be removed before this function returns.
    HXNotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("SelectionWouldBeEmptyErrorNotification"), nullptr, [&](const HXNotification &n) {
            ++posted;
            postedBy = n.object;
        });
    auto criteria = SubsetSortCriteriaData::criteria();
    criteria->setSelectAllRecords(false);
    criteria->setWherePopup1(SubsetSortCriteriaData::Contains);
    criteria->setBasedOnPopup1(SubsetSortCriteriaData::BasedOnText);
    criteria->setWhereField1(QStringLiteral("")); // an empty value is never found
    // The step returns true although nothing passes: the empty result is taken back and the
    // notification tells of it.
    QVERIFY(catalog->selectWithCriteria(criteria, false));
    HXNotificationCenter::defaultCenter().removeObserver(this);

    QCOMPARE(posted, 1);
    QCOMPARE(postedBy, static_cast<const void *>(catalog.get()));
    QCOMPARE(selected(*catalog), split(QStringLiteral("A B E")));
    // The new criteria stay in place even though their result was undone. The cast only brings
    // both pointers to the same type.
    QCOMPARE(catalog->criteria(), std::static_pointer_cast<HXSortCriteriaData>(criteria));
    // The empty result is the previous selection now: reverting finds it empty and stays.
    catalog->revertToPrevious();
    QCOMPARE(selected(*catalog), split(QStringLiteral("A B E")));
}

void TestCatalog::selectionStepFromOmittedAddsPassingRecords()
{
    auto recs = records({ { QStringLiteral("A"), QStringLiteral("no") }, { QStringLiteral("B"), QStringLiteral("yes") },
        { QStringLiteral("C"), QStringLiteral("yes") }, { QStringLiteral("D"), QStringLiteral("no") } });
    QVariantList stored { entry(QStringLiteral("A"), true, true), entry(QStringLiteral("B"), true, true),
        entry(QStringLiteral("C"), false, true), entry(QStringLiteral("D"), false, true) };
    auto catalog = SubsetSortedData::catalogWithSortedArray(stored, recs);
    catalog->revertToPrevious();
    QCOMPARE(selected(*catalog), split(QStringLiteral("A B")));

    auto criteria = SubsetSortCriteriaData::criteria();
    criteria->setSelectAllRecords(false);
    criteria->setWherePopup1(SubsetSortCriteriaData::TextEquals);
    criteria->setBasedOnPopup1(SubsetSortCriteriaData::BasedOnText);
    criteria->setWhereField1(QStringLiteral("YES"));
    // True tests the omitted entries and adds those that pass. False, in the next step, tests the
    // selected ones and drops those that fail.
    catalog->selectWithCriteria(criteria, true);
    // A is kept untested, C added, D stays out.
    QCOMPARE(selected(*catalog), split(QStringLiteral("A B C")));
    catalog->selectWithCriteria(criteria, false); // narrowing drops A
    QCOMPARE(selected(*catalog), split(QStringLiteral("B C")));
    // The previous selection is the one before the last step, A B C, and not the one the catalog
    // was opened with.
    catalog->revertToPrevious();
    QCOMPARE(selected(*catalog), split(QStringLiteral("A B C")));
}

void TestCatalog::emptyCatalog()
{
    auto catalog = SubsetSortedData::catalogWithSortedArray({}, records({}));
    int posted = 0;
    HXNotificationCenter::defaultCenter().addObserver(this, QStringLiteral("SelectionWouldBeEmptyErrorNotification"),
        nullptr, [&](const HXNotification &) { ++posted; });
    auto criteria = SubsetSortCriteriaData::criteria();
    criteria->setSelectAllRecords(false);
    criteria->setWherePopup1(SubsetSortCriteriaData::Contains);
    // An empty catalog has no selection to lose, so the step succeeds and posts nothing, unlike a
    // step that finds nothing among existing entries.
    QVERIFY(catalog->selectWithCriteria(criteria, false));
    HXNotificationCenter::defaultCenter().removeObserver(this);
    QCOMPARE(posted, 0);
    QCOMPARE(catalog->countSelected(), 0);
    QVERIFY(!catalog->switchToOmitted());
    QVERIFY(catalog->revertToPrevious());
    QVERIFY(catalog->selectedIdentifierAtIndex(0).isNull());
    QVERIFY(!catalog->isValidSelectedIndex(-1));
    QVERIFY(catalog->objectAtIndex(-1).isNull());
}

void TestCatalog::malformedElementsAreSkippedAndKept()
{
    QVariantMap noIdentifier { { QStringLiteral("CurrentlySelected"), true } };
    QVariantMap numberIdentifier { { QStringLiteral("Identifier"), 7 }, { QStringLiteral("CurrentlySelected"), true } };
    QVariantMap colored = entry(QStringLiteral("B"), true, true);
    colored.insert(QStringLiteral("Color"), QStringLiteral("red"));
    const QVariantList stored { QStringLiteral("junk"), noIdentifier, entry(QStringLiteral("A"), false, false),
        numberIdentifier, colored, entry(QStringLiteral("C"), true, true) };
    auto recs = records({ { QStringLiteral("A") }, { QStringLiteral("B") }, { QStringLiteral("C") } });
    auto catalog = SubsetSortedData::catalogWithSortedArray(stored, recs);

    QCOMPARE(order(*catalog), split(QStringLiteral("? ? A ? B C")));
    QCOMPARE(selected(*catalog), split(QStringLiteral("A B C")));
    QCOMPARE(catalog->indexOfIdentifier(QStringLiteral("B")), 4);
    QVERIFY(!catalog->switchToOmitted()); // every entry is selected; the others do not count

    catalog->revertToPrevious();
    QCOMPARE(selected(*catalog), split(QStringLiteral("B C")));
    // C goes to the front, B loses its flag and A is deleted; the three odd elements keep their
    // order among themselves, which gives C, the three, then B.
    catalog->moveIdentifier(QStringLiteral("C"), 0);
    catalog->omitIdentifier(QStringLiteral("B"), true);
    catalog->deleteIdentifier(QStringLiteral("A"));
    QCOMPARE(order(*catalog), split(QStringLiteral("C ? ? ? B")));
    QCOMPARE(selected(*catalog), split(QStringLiteral("C")));

    // Writing gives the odd elements back unchanged and keeps an extra key such as Color. The
    // first two stand one place higher than they were stored, because C is now in front of them.
    const QVariantList written = catalog->sortedArrayPropertyList();
    QCOMPARE(written.at(1), QVariant(QStringLiteral("junk")));
    QCOMPARE(written.at(2).toMap(), noIdentifier);
    QCOMPARE(written.at(3).toMap(), numberIdentifier);
    QCOMPARE(written.at(4).toMap().value(QStringLiteral("Color")), QVariant(QStringLiteral("red")));
}

void TestCatalog::duplicatesAndNotFound()
{
    const QVariantList stored { entry(QStringLiteral("A"), true, true), entry(QStringLiteral("B"), true, true),
        entry(QStringLiteral("A"), true, true), entry(QStringLiteral("A"), false, true) };
    auto catalog = SubsetSortedData::catalogWithSortedArray(stored, records({ { QStringLiteral("A") } }));
    // Construction made the first three equal (current and previous true); the fourth differs.
    catalog->omitIdentifier(QStringLiteral("A"), true);
    QCOMPARE(selected(*catalog), split(QStringLiteral("B A A")));
    catalog->includeIdentifier(QStringLiteral("A"), true);
    // Omitting and including touch only the first A, but deleting removes every element equal to
    // it. Elements 0 and 2 are equal again here, both with current and previous set; the last A
    // has previous unset, differs and stays.
    catalog->deleteIdentifier(QStringLiteral("A"));
    QCOMPARE(order(*catalog), split(QStringLiteral("B A")));
    QCOMPARE(catalog->indexOfIdentifier(QStringLiteral("A")), 1);

    // Not found is the largest int and not -1, so a caller testing for a negative index would miss
    // it.
    QCOMPARE(catalog->indexOfIdentifier(QStringLiteral("missing")), 2147483647);
    QCOMPARE(catalog->indexOfSelectedIdentifier(QStringLiteral("missing")), 2147483647);
    QCOMPARE(catalog->indexOfSelectedIdentifier(QString()), 2147483647);
    QCOMPARE(catalog->indexOfObject(HXSortedEntry()), 2147483647);
    QCOMPARE(catalog->indexOfObject(catalog->objectAtIndex(1)), 1);
}

void TestCatalog::pushAndPop()
{
    auto catalog = fixture();
    const HXSortedEntry first = catalog->objectAtIndex(0);
    // Pushing hands back the old array for the caller to keep, and the catalog goes on with five
    // entries that all have the current flag set.
    const HXSortedArray saved = catalog->pushCatalog();
    QCOMPARE(catalog->count(), 5);
    QCOMPARE(selected(*catalog), split(QStringLiteral("A B E"))); // not rebuilt
    for (const HXSortedEntry &e : catalog->sortedArray())
        QVERIFY(CatalogEntry::currentlySelected(e));
    catalog->popCatalog(saved);
    // The comparison is by identity: popping has to put the very same entries back, not equal
    // copies.
    QVERIFY(catalog->objectAtIndex(0).isSameObject(first));
    QCOMPARE(order(*catalog), split(QStringLiteral("A B C D E")));
}

namespace {

/// A catalog as a plain list: identifiers with their two flags, changed the way the catalog's
/// operations are meant to change it, for catalogs whose identifiers are all different.
struct PlainCatalog
{
    struct Item
    {
        QString id;
        bool current;
        bool previous;
    };
    QList<Item> items;

    qsizetype find(const QString &id) const
    {
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items.at(i).id == id)
                return i;
        return -1;
    }
    // A new item has both flags set, so it stays selected through a revert.
    void insert(qsizetype at, const QString &id) { items.insert(at, { id, true, true }); }
    // The first word of a change is its code and the rest are its arguments. A code with no branch
    // here, such as R, changes nothing, because a plain list has no separate selection that could
    // go stale.
    void apply(const QStringList &op)
    {
        const QString &code = op.at(0);
        if (code == QLatin1String("i")) {
            const qsizetype after = find(op.value(2));
            insert(after < 0 ? items.size() : after + 1, op.at(1));
        } else if (code == QLatin1String("b")) {
            insert(0, op.at(1));
        } else if (code == QLatin1String("e")) {
            insert(items.size(), op.at(1));
        } else if (code == QLatin1String("m")) {
            const qsizetype from = find(op.at(1));
            if (from < 0)
                return;
            const Item item = items.takeAt(from);
            // The item is already out of the list, so the target counts the others only. Moving A
            // to 2 in A B C D E gives B C A D E; a negative target or one past the end means the
            // end.
            const int to = op.at(2).toInt();
            items.insert(to < 0 || to > items.size() ? items.size() : to, item);
        } else if (code == QLatin1String("d")) {
            for (const QString &id : op.mid(1)) {
                const qsizetype at = find(id);
                if (at >= 0)
                    items.removeAt(at);
            }
        } else if (code == QLatin1String("o") || code == QLatin1String("u") || code == QLatin1String("n")) {
            // o and u clear the same flag; they differ only in whether the catalog reads its list
            // again, which has no counterpart here.
            const qsizetype at = find(op.at(1));
            if (at >= 0)
                items[at].current = code == QLatin1String("n");
        } else if (code == QLatin1String("v")) {
            // Swaps the two selections, and swaps them back if that would leave a list that has
            // items without a selection.
            for (Item &item : items)
                std::swap(item.current, item.previous);
            if (!items.isEmpty() && selection().isEmpty())
                for (Item &item : items)
                    std::swap(item.current, item.previous);
        } else if (code == QLatin1String("s")) {
            // Inverts the current flags unless all are set, since that would leave nothing
            // selected. The previous flags stay as they are.
            if (selection().size() != items.size())
                for (Item &item : items)
                    item.current = !item.current;
        }
    }
    QStringList order() const
    {
        QStringList ids;
        for (const Item &item : items)
            ids.append(item.id);
        return ids;
    }
    QStringList selection() const
    {
        QStringList ids;
        for (const Item &item : items)
            if (item.current)
                ids.append(item.id);
        return ids;
    }
};

// Runs on the catalog the change that PlainCatalog::apply models under the same code, so a code
// added to one needs its counterpart in the other. d hands over all identifiers in one call; u
// passes false and e asks for no rebuild, which leaves the list stale.
void applyToCatalog(SubsetSortedData &catalog, const QStringList &op)
{
    const QString &code = op.at(0);
    if (code == QLatin1String("i"))
        catalog.insertIdentifier(op.at(1), op.value(2));
    else if (code == QLatin1String("b"))
        catalog.insertIdentifierAtBeginning(op.at(1));
    else if (code == QLatin1String("e"))
        catalog.insertIdentifierAtEnd(op.at(1));
    else if (code == QLatin1String("m"))
        catalog.moveIdentifier(op.at(1), op.at(2).toInt());
    else if (code == QLatin1String("d"))
        catalog.deleteIdentifiers(op.mid(1));
    else if (code == QLatin1String("o"))
        catalog.omitIdentifier(op.at(1), true);
    else if (code == QLatin1String("u"))
        catalog.omitIdentifier(op.at(1), false);
    else if (code == QLatin1String("n"))
        catalog.includeIdentifier(op.at(1), true);
    else if (code == QLatin1String("v"))
        catalog.revertToPrevious();
    else if (code == QLatin1String("s"))
        catalog.switchToOmitted();
    else if (code == QLatin1String("R"))
        catalog.rebuildSelectedIdentifiers();
}

/// Where the catalog's list and lookups differ from what reading its entries afresh gives; empty
/// when they agree.
QString differenceFromAFreshReading(const SubsetSortedData &catalog, const QStringList &identifiers)
{
    QStringList selection;
    for (const HXSortedEntry &entry : catalog.sortedArray())
        if (entry.identifier() && CatalogEntry::currentlySelected(entry))
            selection.append(*entry.identifier());
    if (catalog.selectedIdentifiers() != selection)
        return QStringLiteral("selection %1, read afresh %2")
            .arg(catalog.selectedIdentifiers().join(QLatin1Char(' ')), selection.join(QLatin1Char(' ')));
    if (catalog.countSelected() != selection.size())
        return QStringLiteral("count %1").arg(catalog.countSelected());
    const QStringList full = order(catalog);
    for (const QString &id : identifiers) {
        // indexOf finds the first match, so with an identifier carried twice the lookups have to
        // give the first one too. Identifiers that were deleted or never there have to give
        // notFound.
        const qsizetype index = full.indexOf(id);
        const qsizetype selectedIndex = selection.indexOf(id);
        const int expected = index < 0 ? SortedData::notFound : int(index);
        const int expectedSelected = selectedIndex < 0 ? SortedData::notFound : int(selectedIndex);
        if (catalog.indexOfIdentifier(id) != expected)
            return QStringLiteral("%1 at %2, read afresh %3").arg(id).arg(catalog.indexOfIdentifier(id)).arg(expected);
        if (catalog.indexOfSelectedIdentifier(id) != expectedSelected
            || catalog.isSelectedIdentifier(id) != (selectedIndex >= 0))
            return QStringLiteral("%1 selected at %2, read afresh %3")
                .arg(id)
                .arg(catalog.indexOfSelectedIdentifier(id))
                .arg(expectedSelected);
    }
    return QString();
}

} // namespace

void TestCatalog::changesInPlaceMatchAFreshReading_data()
{
    // The start: identifiers in order, "-" before an omitted one, "?" an element that is no entry.
    QTest::addColumn<QString>("start");
    // A change is a code letter and its arguments, parted by spaces: i X B inserts X after B, and
    // m X 0 moves X to the front.
    QTest::addColumn<QString>("script"); // changes parted by "; "

    QTest::newRow("adds after the shown record and moves")
        << "A B -C -D E F"
        << "i X B; i Y X; i Z F; i W nope; b V; m X 0; m V 99; m Y -1; m E 2; "
           "m C 0; m D 7; m nope 1; d Y; d V; d nope; d A C";
    QTest::newRow("omit, include and moves across omitted records")
        << "-A -B C -D -E F -G"
        << "o C; n A; i X D; m X 1; o F; n G; m G 0; o X; i Y X; n D; o nope; n nope; d G; v; s; v; s";
    // The change after a stale one has to bring the list fully up to date and not just patch it:
    // after e X, the insertion of Y has to show X as well.
    QTest::newRow("a stale list read again by the next change")
        << "A -B C"
        << "e X; i Y A; u A; m C 0; e Z; o Y; u C; n B; e W; R; m W 0";
    QTest::newRow("everything deleted, then added again") << "A -B C"
                                                          << "d A; d B; d C; i X nope; b Y; m X 0; d X Y; b Z";
    // Identifiers carried twice rule out the plain list, so this row is held against the fresh
    // reading alone.
    QTest::newRow("identifiers carried twice") << "A B -A C B"
                                               << "o A; n A; i X A; m A 0; m B 99; d B; i A C; b C; o C; d A; d A; v";
    QTest::newRow("elements that are no entries") << "? A -B ? C ?"
                                                  << "i X B; m C 0; b Y; o A; d B; m X 99; n B; s; v";

    // A long seeded run of every kind of change on records that all have their own identifier.
    QRandomGenerator random(20260101);
    // The generator's fixed seed makes every run produce the same script, so a failure can be
    // repeated. Drawing one number more or less anywhere changes what follows.
    QStringList start;
    QStringList ids;
    for (int i = 0; i < 30; ++i) {
        ids.append(QStringLiteral("R%1").arg(i));
        start.append((random.bounded(4) == 0 ? QStringLiteral("-") : QString()) + ids.last());
    }
    QStringList steps;
    int added = 0;
    // Now and then names an identifier that is not there. The check for an empty list comes before
    // the lookup, as there is nothing to draw from then.
    const auto anyId = [&] {
        return random.bounded(20) == 0 || ids.isEmpty() ? QStringLiteral("nope")
                                                        : ids.at(random.bounded(int(ids.size())));
    };
    // The counter only rises, so a deleted identifier is not given out again and all stay
    // different, as the plain list needs.
    const auto newId = [&] {
        ids.append(QStringLiteral("N%1").arg(added++));
        return ids.last();
    };
    while (steps.size() < 600) {
        switch (random.bounded(12)) {
        case 0:
        case 1: {
            // The neighbour is drawn before newId adds to ids, so a record is never inserted after
            // itself and the order of the draws does not depend on how arguments are evaluated.
            const QString after = anyId();
            steps.append(QStringLiteral("i %1 %2").arg(newId(), after));
            break;
        }
        case 2:
            steps.append(QStringLiteral("b %1").arg(newId()));
            break;
        case 3:
        case 4: {
            // The upper bound is exclusive: with 30 identifiers the target runs from -2 to 32,
            // which covers both kinds of index that mean the end.
            const int to = random.bounded(-2, int(ids.size()) + 3);
            steps.append(QStringLiteral("m %1 %2").arg(anyId()).arg(to));
            break;
        }
        case 5: {
            const QString id = anyId();
            ids.removeAll(id);
            steps.append(QStringLiteral("d %1").arg(id));
            break;
        }
        case 6:
        case 7:
            steps.append(QStringLiteral("o %1").arg(anyId()));
            break;
        case 8:
            steps.append(QStringLiteral("n %1").arg(anyId()));
            break;
        case 9:
            steps.append(random.bounded(2) ? QStringLiteral("v") : QStringLiteral("s"));
            break;
        default:
            // A change that leaves the list stale, then one that reads it again.
            steps.append(random.bounded(2) ? QStringLiteral("e %1").arg(newId()) : QStringLiteral("u %1").arg(anyId()));
            // Both followers make the catalog read its list again, even when they name nope. As
            // this case adds two changes, the script may end with 601.
            if (random.bounded(2)) {
                const QString after = anyId();
                steps.append(QStringLiteral("i %1 %2").arg(newId(), after));
            } else {
                steps.append(QStringLiteral("o %1").arg(anyId()));
            }
            break;
        }
    }
    QTest::newRow("600 seeded changes") << start.join(QLatin1Char(' ')) << steps.join(QStringLiteral("; "));
}

void TestCatalog::changesInPlaceMatchAFreshReading()
{
    QFETCH(QString, start);
    QFETCH(QString, script);
    const QStringList steps = script.split(QStringLiteral("; "));

    QVariantList stored;
    QList<Row> rows;
    // Starts with an identifier no record has, so each comparison also looks up a missing one.
    QStringList identifiers { QStringLiteral("nope") };
    PlainCatalog plain;
    // The plain list can stand beside the catalog only when all elements are entries with
    // different identifiers; a question mark or a repeated identifier turns it off for the row.
    bool modelled = true;
    for (const QString &word : split(start)) {
        if (word == QLatin1String("?")) {
            stored.append(QStringLiteral("junk"));
            modelled = false;
            continue;
        }
        const bool omitted = word.startsWith(QLatin1Char('-'));
        const QString id = omitted ? word.mid(1) : word;
        // Has to come before the identifier is noted below, or each one would look like a repeat.
        modelled = modelled && !identifiers.contains(id);
        stored.append(entry(id, !omitted, false));
        if (!identifiers.contains(id)) {
            identifiers.append(id);
            rows.append({ id });
        }
        // Previous is true and not the stored false, because the opening and the one revert leave
        // everything as the previous selection.
        plain.items.append({ id, !omitted, true });
    }
    for (const QString &step : steps)
        identifiers.append(step.split(QLatin1Char(' ')).mid(1));
    identifiers.removeDuplicates();

    auto catalog = SubsetSortedData::catalogWithSortedArray(stored, records(rows));
    catalog->revertToPrevious(); // back to the stored selection
    QCOMPARE(differenceFromAFreshReading(*catalog, identifiers), QString());

    bool stale = false;
    for (const QString &step : steps) {
        const QStringList op = step.split(QLatin1Char(' '));
        applyToCatalog(*catalog, op);
        // The plain list takes the stale changes too, so that it is level with the catalog at the
        // next comparison.
        plain.apply(op);
        // These two leave the list as it was until the next change reads it again.
        stale = op.at(0) == QLatin1String("e") || op.at(0) == QLatin1String("u");
        if (stale)
            continue;
        const QString difference = differenceFromAFreshReading(*catalog, identifiers);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("after \"%1\": %2").arg(step, difference)));
        if (modelled) {
            QCOMPARE(order(*catalog), plain.order());
            QCOMPARE(catalog->selectedIdentifiers(), plain.selection());
        }
    }
}

QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
