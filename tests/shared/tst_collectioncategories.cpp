/*
 * Checks the array, dictionary and object helper functions on plain Qt containers and QObjects.
 * Where a test has a slot of the same name ending in `_data`, Qt Test calls that slot first and
 * runs the test once for each row, and the test fetches the columns by name. The expectations fix
 * how the helpers treat positions out of range, elements of the wrong type, duplicates and absent
 * values. The tests share no state: each builds its containers and objects locally, so they can
 * run in any order.
 */
#include "categories/HXArrayCategories.h"
#include "categories/HXDictionaryCategories.h"
#include "categories/HXObjectFoundationCategories.h"

#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace HXArrayCategories;

namespace {
// The identifier stays a QVariant so that elements can hold a string or an integer, which the
// type-strict lookup has to tell apart.
QVariantMap entry(const QVariant &identifier)
{
    return { { u"Identifier"_s, identifier } };
}
} // namespace

class TestCollectionCategories : public QObject
{
    Q_OBJECT

private slots:
    void tolerantInsertion_data();
    void tolerantInsertion();
    void keyLookupsSkipMalformedElements();
    void insertOrMove_data();
    void insertOrMove();
    void selectorLookups();
    void indexedAndSetOperations();
    void dictionaryDefaults();
    void dictionarySetters_data();
    void dictionarySetters();
    void dictionaryOfDictionariesAndColours();
    void settersAndDispatch();
};

void TestCollectionCategories::tolerantInsertion_data()
{
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<bool>("orEnd");
    QTest::addColumn<qsizetype>("used");

    // The array under test has three elements, so 0 to 3 are usable insertion positions. For the
    // rest `orEnd` picks the end (3) or the start (0).
    QTest::newRow("inside") << qsizetype(1) << false << qsizetype(1);
    QTest::newRow("count appends") << qsizetype(3) << false << qsizetype(3);
    QTest::newRow("negative, to start") << qsizetype(-1) << false << qsizetype(0);
    QTest::newRow("negative, to end") << qsizetype(-1) << true << qsizetype(3);
    QTest::newRow("above count, to end") << qsizetype(4) << true << qsizetype(3);
    QTest::newRow("above count, to start") << qsizetype(4) << false << qsizetype(0);
    // A caller may add one to the result of a failed search. The sum has to be handled like other
    // unusable positions, so only `orEnd` decides between 3 and 0.
    QTest::newRow("one past not found, to end") << NotFound + 1 << true << qsizetype(3);
    QTest::newRow("one past not found, to start") << NotFound + 1 << false << qsizetype(0);
}

void TestCollectionCategories::tolerantInsertion()
{
    QFETCH(qsizetype, index);
    QFETCH(bool, orEnd);
    QFETCH(qsizetype, used);
    QStringList array { u"a"_s, u"b"_s, u"c"_s };
    // The return value is the position really used, not the one asked for: -1 with `orEnd` set
    // returns 3, and "new" is then found at 3.
    QCOMPARE(insertObject(array, u"new"_s, index, orEnd), used);
    QCOMPARE(array.size(), 4);
    QCOMPARE(array.at(used), u"new"_s);
    QVERIFY(!isValidIndex(array, NotFound));
    QVERIFY(!isValidIndex(array, -1));
    // The array now has four elements. `isValidIndex` accepts only positions that hold an element,
    // so 3 passes and 4 fails, although insertion would accept the count itself.
    QVERIFY(isValidIndex(array, 3));
    QVERIFY(!isValidIndex(array, 4));
}

void TestCollectionCategories::keyLookupsSkipMalformedElements()
{
    // Positions matter below: a string at 0, an integer at 1, "A" at 2, a dictionary without the
    // key at 3, "B" at 4 and the integer identifier at 5.
    const QVariantList array { u"not a dictionary"_s, qint64(7), entry(u"A"_s), QVariantMap { { u"Other"_s, 1 } },
        entry(u"B"_s), entry(qint64(1)) };
    // Both lookups agree: malformed elements are skipped, not the end of the search.
    QCOMPARE(indexOfObjectMatching(array, u"B"_s, u"Identifier"_s), qsizetype(4));
    // This lookup gives back the whole matching dictionary, where its sibling gives the position.
    QCOMPARE(objectMatching(array, u"B"_s, u"Identifier"_s), QVariant(entry(u"B"_s)));
    QCOMPARE(indexOfObjectMatching(array, u"A"_s, u"Identifier"_s), qsizetype(2));
    // Type-strict: the string "1" is not the integer 1; none never matches a missing key.
    QCOMPARE(indexOfObjectMatching(array, u"1"_s, u"Identifier"_s), NotFound);
    QCOMPARE(indexOfObjectMatching(array, qint64(1), u"Identifier"_s), qsizetype(5));
    // The dictionary at 3 has no identifier, so reading the key there also gives an invalid
    // QVariant. Comparing the two without a check would report 3.
    QCOMPARE(indexOfObjectMatching(array, QVariant(), u"Identifier"_s), NotFound);
    // A miss shows as an invalid QVariant here and as `NotFound` in the index lookup.
    QVERIFY(!objectMatching(array, u"Z"_s, u"Identifier"_s).isValid());
    QCOMPARE(indexOfObjectMatching(QVariantList(), u"A"_s, u"Identifier"_s), NotFound);
}

void TestCollectionCategories::insertOrMove_data()
{
    QTest::addColumn<QStringList>("objects");
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<QStringList>("expected");

    // The index counts positions before the move. Taking "a" out from 0 shifts the rest down by
    // one, so the requested 2 becomes 1 and the result is b, a, c.
    QTest::newRow("first to second") << QStringList { u"a"_s } << qsizetype(2)
                                     << QStringList { u"b"_s, u"a"_s, u"c"_s };
    QTest::newRow("last to front") << QStringList { u"c"_s } << qsizetype(0) << QStringList { u"c"_s, u"a"_s, u"b"_s };
    // Removing "a" and "b" leaves one element, so position 3 no longer exists. Both go to the end
    // and keep their order.
    QTest::newRow("index no longer valid appends")
        << QStringList { u"a"_s, u"b"_s } << qsizetype(3) << QStringList { u"c"_s, u"a"_s, u"b"_s };
    // Nothing is removed for an object that was not in the array, so index 1 is used unchanged.
    QTest::newRow("new object inserted") << QStringList { u"d"_s } << qsizetype(1)
                                         << QStringList { u"a"_s, u"d"_s, u"b"_s, u"c"_s };
    QTest::newRow("add or move") << QStringList { u"a"_s } << qsizetype(-1) << QStringList { u"b"_s, u"c"_s, u"a"_s };
}

void TestCollectionCategories::insertOrMove()
{
    QFETCH(QStringList, objects);
    QFETCH(qsizetype, index);
    QFETCH(QStringList, expected);
    QStringList array { u"a"_s, u"b"_s, u"c"_s };
    insertOrMoveObjectsFromArray(array, objects, index);
    QCOMPARE(array, expected);
}

void TestCollectionCategories::selectorLookups()
{
    // Two objects share the name "b", which makes it visible whether a lookup returns the first or
    // the last match.
    QObject a, b1, b2;
    a.setObjectName(u"a"_s);
    b1.setObjectName(u"b"_s);
    b2.setObjectName(u"b"_s);
    const QList<QObject *> items { &a, &b1, &b2 };
    QCOMPARE(objectMatching(items, u"b"_s, &QObject::objectName), &b1);
    QCOMPARE(objectMatching(items, u"z"_s, &QObject::objectName), nullptr);
    QCOMPARE(arrayUsingSelector(items, &QObject::objectName), (QStringList { u"a"_s, u"b"_s, u"b"_s }));
    // All matches are returned, in array order.
    QCOMPARE(arrayWithObjectsMatching(items, u"b"_s, &QObject::objectName), (QList<QObject *> { &b1, &b2 }));

    const std::optional<QString> none;
    // No object is named "z", so the fallback name "b" is tried. The expected object is `b2`, the
    // last with that name, whereas the plain lookup above gives `b1`, the first.
    QCOMPARE(objectMatching(items, u"z"_s, std::optional<QString>(u"b"_s), false, &QObject::objectName), &b2);
    // Without a fallback name, the flag decides whether a miss gives the first object or null.
    QCOMPARE(objectMatching(items, u"z"_s, none, true, &QObject::objectName), &a);
    QCOMPARE(objectMatching(items, u"z"_s, none, false, &QObject::objectName), nullptr);
    // A direct match wins over both the fallback name and the flag.
    QCOMPARE(objectMatching(items, u"a"_s, std::optional<QString>(u"b"_s), true, &QObject::objectName), &a);
    QCOMPARE(firstObject(items), &a);
    QCOMPARE(firstObject(QList<QObject *>()), nullptr);
    QCOMPARE(penultimateObject(items), &b1);
    // One element has no predecessor, so the answer is null rather than the element itself.
    QCOMPARE(penultimateObject(QList<QObject *> { &a }), nullptr);
}

void TestCollectionCategories::indexedAndSetOperations()
{
    const QStringList array { u"a"_s, u"b"_s, u"c"_s, u"b"_s };
    // The result follows the order of the indexes, not of the array: 3 gives "b", 9 is skipped, 0
    // gives "a" and -1 is skipped.
    QCOMPARE(arrayWithIndexEnumerator(array, QList<int> { 3, 9, 0, -1 }), (QStringList { u"b"_s, u"a"_s }));
    QCOMPARE(reverseArray(array), (QStringList { u"b"_s, u"c"_s, u"b"_s, u"a"_s }));
    QCOMPARE(arrayByRemovingObjectsInArray(array, QStringList { u"b"_s, u"z"_s }), (QStringList { u"a"_s, u"c"_s }));

    QStringList removing = array;
    // Index 1 names the object "b", and the equal "b" at 3 goes with it, leaving a, c. Removal is
    // therefore by equality with the indexed object, not by position alone. Index 7 is ignored.
    removeObjectsFromIndexEnumerator(removing, QList<qsizetype> { 1, 7 });
    QCOMPARE(removing, (QStringList { u"a"_s, u"c"_s }));

    QStringList inserting = array;
    insertObjectsFromArray(inserting, QStringList { u"x"_s, u"y"_s }, 1);
    QCOMPARE(inserting, (QStringList { u"a"_s, u"x"_s, u"y"_s, u"b"_s, u"c"_s, u"b"_s }));
    // Position 99 is far beyond the six elements, so the new one is appended.
    insertObjectsFromArray(inserting, QStringList { u"z"_s }, 99);
    QCOMPARE(inserting.last(), u"z"_s);

    // Identity, not equality.
    auto one = std::make_shared<QString>(u"same"_s);
    // Both pointers hold equal text in separate allocations, so a comparison of the strings would
    // find a match where none is wanted.
    auto other = std::make_shared<QString>(u"same"_s);
    QVERIFY(containsObjectIdenticalTo(QList<std::shared_ptr<QString>> { one }, one));
    QVERIFY(!containsObjectIdenticalTo(QList<std::shared_ptr<QString>> { one }, other));

    // A deep copy keeps exact types, nested.
    const QVariantList nested { QVariantMap { { u"k"_s, QVariantList { true, qint64(1) } } } };
    // Ordinary QVariant comparison converts between numeric types, so a copy that turned `true`
    // into 1 could pass it. The strict comparison also looks at the types.
    QVERIFY(HXPropertyList::strictEqual(deepCopy(nested), nested));
}

void TestCollectionCategories::dictionaryDefaults()
{
    using namespace HXDictionaryCategories;
    QVariantMap definition { { u"Name"_s, u"Phone"_s }, { u"Show"_s, false } };
    const QVariant shown = objectForKeyOrInt(definition, u"Missing"_s, 1);
    // The int default 1 comes back as a 64-bit integer, so callers should not test for
    // `QMetaType::Int`.
    QCOMPARE(shown.typeId(), QMetaType::LongLong);
    QCOMPARE(shown.toLongLong(), 1);
    // A stored `false` is a real value and must not be taken for a missing one, which would give
    // 1.
    QCOMPARE(objectForKeyOrInt(definition, u"Show"_s, 1), QVariant(false));
    QCOMPARE(objectForKeyOrBool(definition, u"Missing"_s, true).typeId(), QMetaType::Bool);
    // `std::as_const` keeps overload resolution away from the form that returns a writable
    // reference, because `definition` itself is not const.
    QCOMPARE(objectForKeyDefaultValue(std::as_const(definition), u"Missing"_s, u"x"_s), QVariant(u"x"_s));
    QCOMPARE(emptyStringOrObjectForKey(definition, u"Missing"_s), QVariant(u""_s));
    QCOMPARE(emptyStringOrObjectForKey(definition, u"Name"_s), QVariant(u"Phone"_s));

    // The reference form hands out the stored value itself.
    QVariant fallback(qint64(0));
    // `fallback` is a named variable because the returned reference may point to it. It has to
    // live as long as that reference is used.
    objectForKeyDefaultValue(definition, u"Name"_s, fallback) = u"Mobile"_s;
    QCOMPARE(definition.value(u"Name"_s), QVariant(u"Mobile"_s));
    // With the key missing, the assignment lands in `fallback`, which changes from 0 to 5, and the
    // dictionary gains no entry.
    objectForKeyDefaultValue(definition, u"Missing"_s, fallback) = qint64(5);
    QVERIFY(!definition.contains(u"Missing"_s));
    QCOMPARE(fallback, QVariant(qint64(5)));
}

void TestCollectionCategories::dictionarySetters_data()
{
    // Each row drives two setters with the same object: `afterRemoveIfNil` is the value expected
    // from the first and `afterDefault` from the second.
    QTest::addColumn<QVariant>("object");
    QTest::addColumn<bool>("removeIfNil");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("afterRemoveIfNil");
    QTest::addColumn<QVariant>("afterDefault");

    const QVariant none;
    QTest::newRow("value") << QVariant(u"new"_s) << false << QVariant(u"dflt"_s) << QVariant(u"new"_s)
                           << QVariant(u"new"_s);
    // With neither an object nor a default, both setters leave "old" in place.
    QTest::newRow("none kept") << none << false << none << QVariant(u"old"_s) << QVariant(u"old"_s);
    // The first setter removes the key, while the second stores the default in place of the absent
    // object.
    QTest::newRow("none removed") << none << true << QVariant(u"dflt"_s) << none << QVariant(u"dflt"_s);
}

void TestCollectionCategories::dictionarySetters()
{
    QFETCH(QVariant, object);
    QFETCH(bool, removeIfNil);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, afterRemoveIfNil);
    QFETCH(QVariant, afterDefault);
    const QVariantMap start { { u"Key"_s, u"old"_s } };
    QVariantMap a = start;
    HXDictionaryCategories::setObjectRemoveIfNil(a, object, u"Key"_s, removeIfNil);
    QCOMPARE(a.value(u"Key"_s), afterRemoveIfNil);
    // `value()` gives an invalid QVariant both for a missing key and for a stored invalid one.
    // Only `contains()` shows that the key is really gone.
    QCOMPARE(a.contains(u"Key"_s), afterRemoveIfNil.isValid());
    QVariantMap b = start;
    HXDictionaryCategories::setObjectDefaultValue(b, object, u"Key"_s, defaultValue);
    QCOMPARE(b.value(u"Key"_s), afterDefault);
}

void TestCollectionCategories::dictionaryOfDictionariesAndColours()
{
    using namespace HXDictionaryCategories;
    const QVariantMap first { { u"Id"_s, u"x"_s }, { u"n"_s, 1 } };
    const QVariantMap later { { u"Id"_s, u"x"_s }, { u"n"_s, 2 } };
    const QVariantMap other { { u"Id"_s, qint64(3) } };
    // The input mixes a repeated "x", an element that is no dictionary and one without the key.
    // The last two are left out of the result.
    const QVariantList array { first, u"stray"_s, QVariantMap { { u"n"_s, 9 } }, later, other };
    const QVariantMap byId = dictionaryWithArrayOfDictionaries(array, u"Id"_s);
    // The integer identifier 3 becomes the string key "3", and QMap sorts it before "x".
    QCOMPARE(byId.keys(), (QStringList { u"3"_s, u"x"_s }));
    // On a duplicate key the later dictionary wins, so `n` is 2 here.
    QCOMPARE(byId.value(u"x"_s), QVariant(later));
    QVERIFY(dictionaryWithArrayOfDictionaries(array, QString()).isEmpty());

    const QColor orange = QColor::fromRgbF(1.0f, 0.5f, 0.25f, 0.75f);
    const QVariantMap stored = dictionaryWithColor(orange);
    QCOMPARE(stored.value(u"Green"_s).typeId(), QMetaType::Double);
    QCOMPARE(color(stored), orange);
    // Absent colour parts count as 0, but an absent alpha counts as 1, so the colour is opaque.
    QCOMPARE(color({ { u"Red"_s, 1.0 } }), QColor::fromRgbF(1, 0, 0, 1));
    // Red 7.0 is limited to 1, and an alpha stored as the string "0.5" is still read as a number.
    QCOMPARE(color({ { u"Red"_s, 7.0 }, { u"Alpha"_s, u"0.5"_s } }), QColor::fromRgbF(1, 0, 0, 0.5f));
}

void TestCollectionCategories::settersAndDispatch()
{
    using namespace HXObjectFoundationCategories;
    QString name = u"kept"_s;
    set(name, QString(), false);
    // The last argument says whether an absent value may overwrite: with `false` the old string
    // stays, with `true` it becomes null.
    QCOMPARE(name, u"kept"_s);
    set(name, QString(), true);
    QVERIFY(name.isNull());
    auto shared = std::make_shared<int>(4);
    // `shared` is the only strong owner. Setting it to itself must not release the int before
    // taking it again, and the weak pointer would reveal that.
    std::weak_ptr<int> watch = shared;
    set(shared, shared);
    QVERIFY(!watch.expired());
    QCOMPARE(*shared, 4);
    QVariant value(1);
    set(value, QVariant(), false);
    QCOMPARE(value, QVariant(1));

    // A bool result is turned into an integer, so `true` gives 1.
    QCOMPARE(performIntegerSelector([](const QString &a, const QString &b) { return a < b; }, u"a"_s, u"b"_s), 1);
    QCOMPARE(performIntegerSelector([] { return qint64(-3); }), -3);
    // Calling an empty `std::function` directly would throw `std::bad_function_call`. The helper
    // returns 0 instead.
    QCOMPARE(performIntegerSelector(std::function<int(int)>(), 5), 0);

    QObject *seenSheet = nullptr;
    int seenCode = -1;
    QVariant seenContext;
    // The type is spelled out rather than `auto` so that `decltype(didEnd)()` below can make an
    // empty callback of the same type.
    std::function<void(QObject *, int, const QVariant &)> didEnd = [&](QObject *sheet, int code, const QVariant &c) {
        seenSheet = sheet;
        seenCode = code;
        seenContext = c;
    };
    QObject sheet;
    performSelector(didEnd, &sheet, 1, QVariant(u"context"_s));
    QCOMPARE(seenSheet, &sheet);
    QCOMPARE(seenCode, 1);
    QCOMPARE(seenContext, QVariant(u"context"_s));
    // The code passed is 0, so `seenCode` staying at 1 proves that the empty callback was skipped.
    performSelector(decltype(didEnd)(), &sheet, 0, QVariant());
    QCOMPARE(seenCode, 1);

    QStringList seen;
    auto collect = [&](const QString &s) { seen.append(s); };
    performSelectorWithEachObjectInArray(collect, QStringList { u"a"_s, u"b"_s });
    // Values are passed, not keys, and QMap iterates by ascending key: "c" for 1 comes before "d"
    // for 2, although it was listed second.
    performSelectorWithEachObjectInDictionary(collect, QMap<int, QString> { { 2, u"d"_s }, { 1, u"c"_s } });
    // One element only, because QSet has no defined order and the comparison below depends on
    // order.
    performSelectorWithEachObjectInSet(collect, QSet<QString> { u"e"_s });
    QCOMPARE(seen, (QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s }));

    QTimer timer;
    QObject plain;
    QVERIFY(isReallySubclassOfClass(&timer, QObject::staticMetaObject));
    // A class does not count as its own subclass, so a plain QObject fails where the timer passes.
    QVERIFY(!isReallySubclassOfClass(&plain, QObject::staticMetaObject));
    QVERIFY(!isReallySubclassOfClass(&plain, QTimer::staticMetaObject));
    QVERIFY(!isReallySubclassOfClass(nullptr, QObject::staticMetaObject));
}

QTEST_MAIN(TestCollectionCategories)
#include "tst_collectioncategories.moc"
