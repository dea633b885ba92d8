#include "catalog_fixtures.h"

#include "platform/HXNotificationCenter.h"

#include <QtTest>

#include <functional>

using namespace CatalogFixtures;
using Operation = std::function<void(SubsetSortedData &)>;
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
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("expectedOrder");
    QTest::addColumn<QString>("expectedSelection");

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
    QTest::newRow("omit without rebuild")
        << Operation([](SubsetSortedData &c) { c.omitIdentifier(QStringLiteral("A"), false); }) << "A B C D E"
        << "A B E";
    QTest::newRow("omit many") << Operation([](SubsetSortedData &c) {
        c.omitIdentifiers({ QStringLiteral("A"), QStringLiteral("E") }, true);
    }) << "A B C D E"
                               << "B";
    QTest::newRow("switch to omitted") << Operation([](SubsetSortedData &c) { QVERIFY(c.switchToOmitted()); })
                                       << "A B C D E"
                                       << "C D";
    QTest::newRow("switch with nothing selected selects all") << Operation([](SubsetSortedData &c) {
        c.omitIdentifiers({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E") }, true);
        QVERIFY(c.switchToOmitted());
    }) << "A B C D E"
                                                              << "A B C D E";
    QTest::newRow("switch with all selected refuses") << Operation([](SubsetSortedData &c) {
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
        QVERIFY(c.revertToPrevious());
    }) << "A B C D E"
                                                                         << "A B E";
    QTest::newRow("sort keeps membership") << Operation([](SubsetSortedData &c) {
        auto criteria = SortCriteriaData::criteria();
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
    QVERIFY(catalog->selectWithCriteria(criteria, false));
    HXNotificationCenter::defaultCenter().removeObserver(this);

    QCOMPARE(posted, 1);
    QCOMPARE(postedBy, static_cast<const void *>(catalog.get()));
    QCOMPARE(selected(*catalog), split(QStringLiteral("A B E")));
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
    catalog->selectWithCriteria(criteria, true);
    // A is kept untested, C added, D stays out.
    QCOMPARE(selected(*catalog), split(QStringLiteral("A B C")));
    catalog->selectWithCriteria(criteria, false); // narrowing drops A
    QCOMPARE(selected(*catalog), split(QStringLiteral("B C")));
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
    catalog->moveIdentifier(QStringLiteral("C"), 0);
    catalog->omitIdentifier(QStringLiteral("B"), true);
    catalog->deleteIdentifier(QStringLiteral("A"));
    QCOMPARE(order(*catalog), split(QStringLiteral("C ? ? ? B")));
    QCOMPARE(selected(*catalog), split(QStringLiteral("C")));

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
    catalog->deleteIdentifier(QStringLiteral("A"));
    QCOMPARE(order(*catalog), split(QStringLiteral("B A")));
    QCOMPARE(catalog->indexOfIdentifier(QStringLiteral("A")), 1);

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
    const HXSortedArray saved = catalog->pushCatalog();
    QCOMPARE(catalog->count(), 5);
    QCOMPARE(selected(*catalog), split(QStringLiteral("A B E"))); // not rebuilt
    for (const HXSortedEntry &e : catalog->sortedArray())
        QVERIFY(CatalogEntry::currentlySelected(e));
    catalog->popCatalog(saved);
    QVERIFY(catalog->objectAtIndex(0).isSameObject(first));
    QCOMPARE(order(*catalog), split(QStringLiteral("A B C D E")));
}

QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
