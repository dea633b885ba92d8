/*
 * Checks a keyed accessor that wraps a QVariantMap: its format stamp, typed reads with defaults,
 * setters, and accessors nested in one another. `mutableDictionary()` shows the contents as they
 * are, while `dictionary()` also puts the `DataFormat` entry in, so the order of these calls
 * matters in the tests. `strictEqual` is used where the stored type counts and not just the
 * number. Each test builds its own accessors and needs no files or shared state.
 */
#include "data/HXKeyedAccessorData.h"
#include "platform/HXPropertyList.h"

#include <QtTest>

class TestKeyedAccessor : public QObject
{
    Q_OBJECT

private slots:
    void dictionaryIsStampedAndShared();
    void formatCheck_data();
    void formatCheck();
    void typedReads_data();
    void typedReads();
    void settersAndNone();
    void storedObjectIsLiveButArraysAreCopies();
    void nestedAccessorReachesTheOuterOnlyWhenStored();
};

void TestKeyedAccessor::dictionaryIsStampedAndShared()
{
    HXKeyedAccessorData accessor;
    // This has to come before the first call of `dictionary()`, which adds the stamp.
    QVERIFY(accessor.mutableDictionary().isEmpty());
    // Format and version read as 1 although nothing is stored yet.
    QCOMPARE(accessor.dataFormat(), 1);
    QCOMPARE(accessor.dataVersion(), 1);
    QVariantMap &own = accessor.dictionary();
    QCOMPARE(own, (QVariantMap { { QStringLiteral("DataFormat"), qint64(1) } }));
    // The dictionary handed out is the accessor's own, and keeps the stamp.
    own.insert(QStringLiteral("Key"), QStringLiteral("v"));
    // The value was inserted through the reference, not through a setter, and the accessor still
    // finds it.
    QCOMPARE(accessor.stringForKey(QStringLiteral("Key"), QString()), QStringLiteral("v"));
    QVERIFY(accessor.mutableDictionary().contains(QStringLiteral("DataFormat")));

    const HXKeyedAccessorData copy = accessor;
    accessor.setBool(true, QStringLiteral("Other"));
    // The copy was taken before "Other" was set, and later changes to the original do not reach
    // it.
    QVERIFY(!copy.settingExistsForKey(QStringLiteral("Other")));
}

void TestKeyedAccessor::formatCheck_data()
{
    QTest::addColumn<QVariantMap>("dictionary");
    QTest::addColumn<bool>("accepted");
    // A dictionary without a format entry is accepted. A format of 2 is refused.
    QTest::newRow("no format") << QVariantMap { { QStringLiteral("a"), 1 } } << true;
    QTest::newRow("format 1") << QVariantMap { { QStringLiteral("DataFormat"), qint64(1) } } << true;
    QTest::newRow("format 2") << QVariantMap { { QStringLiteral("DataFormat"), qint64(2) } } << false;
}

void TestKeyedAccessor::formatCheck()
{
    QFETCH(QVariantMap, dictionary);
    QFETCH(bool, accepted);
    const auto accessor = HXKeyedAccessorData::makeWithDictionary<HXKeyedAccessorData>(dictionary);
    QCOMPARE(bool(accessor), accepted);
    // Loading does not add a stamp, so the contents still equal the input even in the row without
    // a format.
    if (accessor)
        QCOMPARE(accessor->mutableDictionary(), dictionary);
}

void TestKeyedAccessor::typedReads_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<int>("asInteger");
    QTest::addColumn<float>("asFloat");
    QTest::addColumn<QString>("asString");
    // Setting an invalid value stores nothing, so each read returns its own default.
    QTest::newRow("missing") << QVariant() << true << -5 << 0.5f << QStringLiteral("default");
    // A string without leading digits reads as the number 0, not as the default, because a value
    // is present.
    QTest::newRow("YES") << QVariant(QStringLiteral("YES")) << true << 0 << 0.0f << QStringLiteral("YES");
    QTest::newRow("no") << QVariant(QStringLiteral("no")) << false << 0 << 0.0f << QStringLiteral("no");
    // Leading spaces are skipped and parsing stops at the first character that does not fit: 12 as
    // an integer, 12.75 as a float.
    QTest::newRow("numeric string") << QVariant(QStringLiteral("  12.75abc")) << true << 12 << 12.75f
                                    << QStringLiteral("  12.75abc");
    // A number in a string stops at the largest 32-bit integer, 2147483647.
    QTest::newRow("string beyond 32 bits") << QVariant(QStringLiteral("99999999999")) << true << 2147483647
                                           << 99999999999.0f << QStringLiteral("99999999999");
    // A stored integer is cut to its low 32 bits instead: 0x100000002 is 4294967296 + 2, so 2
    // remains. The float and string reads keep the full value.
    QTest::newRow("integer beyond 32 bits")
        << QVariant(qint64(0x100000002LL)) << true << 2 << 4294967298.0f << QStringLiteral("4294967298");
    // As a string, a stored `false` reads "0", not "false" or "NO".
    QTest::newRow("false") << QVariant(false) << false << 0 << 0.0f << QStringLiteral("0");
    QTest::newRow("real") << QVariant(2.5) << true << 2 << 2.5f << QStringLiteral("2.5");
    // A dictionary converts to none of these types, so it is treated like a missing value.
    QTest::newRow("dictionary") << QVariant(QVariantMap()) << true << -5 << 0.5f << QStringLiteral("default");
}

void TestKeyedAccessor::typedReads()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, asBool);
    QFETCH(int, asInteger);
    QFETCH(float, asFloat);
    QFETCH(QString, asString);
    HXKeyedAccessorData accessor;
    accessor.setObject(stored, QStringLiteral("k"));
    const QString k = QStringLiteral("k");
    // The defaults (true, -5, 0.5) differ from what a failed number conversion gives (0), so each
    // row shows which of the two happened.
    QCOMPARE(accessor.boolForKey(k, true), asBool);
    QCOMPARE(accessor.integerForKey(k, -5), asInteger);
    QCOMPARE(accessor.floatForKey(k, 0.5f), asFloat);
    QCOMPARE(accessor.stringForKey(k, QStringLiteral("default")), asString);
}

void TestKeyedAccessor::settersAndNone()
{
    HXKeyedAccessorData accessor;
    // Setters called with a null key store nothing.
    accessor.setBool(true, QString());
    accessor.setInteger(1, QString());
    accessor.setString(QStringLiteral("x"), QString());
    QVERIFY(accessor.mutableDictionary().isEmpty());

    accessor.setString(QStringLiteral("x"), QStringLiteral("s"));
    accessor.setFloat(0.1f, QStringLiteral("f"));
    accessor.setInteger(-7, QStringLiteral("i"));
    // The float is widened to double, so the stored value is that of 0.1f, about 0.1000000015, and
    // not the double 0.1.
    QVERIFY(HXPropertyList::strictEqual(accessor.mutableDictionary().value(QStringLiteral("f")), double(0.1f)));
    // An int is stored as a 64-bit integer.
    QVERIFY(HXPropertyList::strictEqual(accessor.mutableDictionary().value(QStringLiteral("i")), qint64(-7)));
    // A null value removes the key. The type of setter does not matter: `setObject` drops the
    // float and `setData` drops the integer.
    accessor.setString(QString(), QStringLiteral("s"));
    accessor.setObject(QVariant(), QStringLiteral("f"));
    accessor.setData(QByteArray(), QStringLiteral("i"));
    QVERIFY(accessor.mutableDictionary().isEmpty());
}

void TestKeyedAccessor::storedObjectIsLiveButArraysAreCopies()
{
    HXKeyedAccessorData accessor;
    accessor.setObject(QVariantMap { { QStringLiteral("a"), 1 } }, QStringLiteral("obj"));
    accessor.setArray({ QStringLiteral("one") }, QStringLiteral("list"));

    // The returned reference is the stored value itself, so assigning to it replaces the entry
    // without a setter.
    QVariant &stored = accessor.objectForKey(QStringLiteral("obj"), QVariant());
    stored = QVariantMap { { QStringLiteral("a"), 2 } };
    QCOMPARE(accessor.dictionaryForKey(QStringLiteral("obj"), {}).value(QStringLiteral("a")), QVariant(2));

    // A default handed out is not stored, however it is changed.
    QVariant &missing = accessor.objectForKey(QStringLiteral("none"), QStringLiteral("default"));
    QCOMPARE(missing, QVariant(QStringLiteral("default")));
    missing = QStringLiteral("changed");
    QVERIFY(!accessor.settingExistsForKey(QStringLiteral("none")));

    // Changes to this list stay local. To keep them, the list would have to be passed to
    // `setArray` again.
    QVariantList list = accessor.arrayForKey(QStringLiteral("list"), {});
    list.append(QStringLiteral("two"));
    QCOMPARE(accessor.arrayForKey(QStringLiteral("list"), {}).size(), 1);
    QVariantMap map = accessor.dictionaryForKey(QStringLiteral("obj"), {});
    map.insert(QStringLiteral("b"), 3);
    QCOMPARE(accessor.dictionaryForKey(QStringLiteral("obj"), {}).size(), 1);
}

void TestKeyedAccessor::nestedAccessorReachesTheOuterOnlyWhenStored()
{
    HXKeyedAccessorData outer;
    outer.setDictionary(QVariantMap { { QStringLiteral("x"), true } }, QStringLiteral("Nested"));
    const auto nested = outer.keyedAccessorForKey<HXKeyedAccessorData>(QStringLiteral("Nested"));
    QVERIFY(nested);
    nested->setBool(false, QStringLiteral("x"));
    // The nested accessor works on its own copy, so the outer one still holds `true` after
    // `setBool`.
    QCOMPARE(outer.dictionaryForKey(QStringLiteral("Nested"), {}), (QVariantMap { { QStringLiteral("x"), true } }));
    // Storing it back writes the change and adds the format stamp, which the original dictionary
    // did not have.
    outer.setKeyedAccessor(nested.get(), QStringLiteral("Nested"));
    QVERIFY(HXPropertyList::strictEqual(outer.dictionaryForKey(QStringLiteral("Nested"), {}),
        QVariantMap { { QStringLiteral("x"), false }, { QStringLiteral("DataFormat"), qint64(1) } }));
    // A null accessor removes the key.
    outer.setKeyedAccessor(nullptr, QStringLiteral("Nested"));
    QVERIFY(!outer.settingExistsForKey(QStringLiteral("Nested")));

    outer.setDictionary(QVariantMap { { QStringLiteral("DataFormat"), qint64(2) } }, QStringLiteral("Newer"));
    // Null means that the stored dictionary was refused because of its format.
    QVERIFY(!outer.keyedAccessorForKey<HXKeyedAccessorData>(QStringLiteral("Newer")));
    // A missing key still gives a usable accessor, so a null result cannot be used to test whether
    // the key exists.
    QVERIFY(outer.keyedAccessorForKey<HXKeyedAccessorData>(QStringLiteral("Missing")));
}

// This variant of the macro runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestKeyedAccessor)
#include "tst_keyedaccessor.moc"
