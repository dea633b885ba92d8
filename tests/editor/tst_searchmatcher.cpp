/*
 * Checks the text search behind the editor from the bottom up: splitting what the user typed into
 * keys, finding and replacing a key in one string, case folding, then the index of folded record
 * copies. The string functions run from tables of rows. The index tests compare its answers with a
 * plain search, because the index may pass a record that lacks a key but must not reject one that
 * has it. An index search calls beginSearch(), then resolve() with the selection, before records
 * are read through recordAt().
 */
#include "datafile/DatafileRecordsData.h"
#include "datafile/RecordData.h"
#include "editor/EditorSearchEngine.h"
#include "editor/EditorSearchMatcher.h"

#include <QThreadPool>

#include <algorithm>

#include <QRandomGenerator>
#include <QtTest>

using namespace EditorSearchMatcher;

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot with the same name before the ending, which then runs once per row.
class TestSearchMatcher : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void forward_data();
    void forward();
    void backward_data();
    void backward();
    void replacing_data();
    void replacing();
    void foldingMatchesCaseInsensitiveSearch();
    void indexNoticesChangedRecords();
    void indexNeverMissesAnOccurrence();
    void preparedIndexAnswersAsOneMadeRecordByRecord_data();
    void preparedIndexAnswersAsOneMadeRecordByRecord();
    void backgroundIndexFindsWhatChangedMeanwhile_data();
    void backgroundIndexFindsWhatChangedMeanwhile();
};

// The separator is the three characters '&'. A separator at the end closes the key before it and
// adds no empty key, while two in a row enclose an empty one.
void TestSearchMatcher::keys_data()
{
    QTest::addColumn<QString>("findText");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one") << QStringLiteral("red") << QStringList { QStringLiteral("red") };
    QTest::newRow("two, trailing separator")
        << QStringLiteral("red'&'blue'&'") << QStringList { QStringLiteral("red"), QStringLiteral("blue") };
    // With nothing before the separator, the key it closes is the empty string, so the result is a
    // list of one empty key. Empty input gives an empty list instead.
    QTest::newRow("separator alone") << QStringLiteral("'&'") << QStringList { QString() };
    QTest::newRow("a then separator") << QStringLiteral("a'&'") << QStringList { QStringLiteral("a") };
    QTest::newRow("two in a row") << QStringLiteral("a'&''&'b")
                                  << QStringList { QStringLiteral("a"), QString(), QStringLiteral("b") };
    QTest::newRow("not a separator") << QStringLiteral("a'&b") << QStringList { QStringLiteral("a'&b") };
}

void TestSearchMatcher::keys()
{
    QFETCH(QString, findText);
    QFETCH(QStringList, expected);
    QCOMPARE(targetStringList(findText), expected);
}

// The expected column is the index of the first match at or after from, or -1. In the row "from",
// the match at 0 is skipped because the search starts at 1, and the second cat at 4 is found.
void TestSearchMatcher::forward_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "abc cat"
                           << "cat" << 0 << false << false << 4;
    QTest::newRow("ignoring case") << "abc CAT"
                                   << "cat" << 0 << false << false << 4;
    QTest::newRow("case sensitive") << "abc CAT"
                                    << "cat" << 0 << true << false << -1;
    QTest::newRow("from") << "cat cat"
                          << "cat" << 1 << false << false << 4;
    // The match at index 1 is rejected because the x before it is a letter, so the search has to
    // go on after a rejected match and reach the one at 5.
    QTest::newRow("whole word skips xcat") << "xcat cat"
                                           << "cat" << 0 << false << true << 5;
    // The matches at 0 and 1 overlap, and each has another a beside it. The two letters at 4 stand
    // between a space and the end of the text.
    QTest::newRow("whole word, overlapping") << "aaa aa"
                                             << "aa" << 0 << false << true << 4;
    QTest::newRow("whole word at ends") << "cat"
                                        << "cat" << 0 << false << true << 0;
    // The accented letter counts as part of a word, so the cat at 1 is rejected and the one at 5
    // is found. A test for ASCII letters alone would wrongly accept 1.
    QTest::newRow("accented letter joins") << QStringLiteral("\u00e9cat cat") << "cat" << 0 << false << true << 5;
    QTest::newRow("punctuation separates") << "(cat)"
                                           << "cat" << 0 << false << true << 1;
    // An empty key counts as not found, whereas QString::indexOf would report a match at the
    // start.
    QTest::newRow("empty key") << "abc"
                               << "" << 0 << false << false << -1;
    QTest::newRow("key longer than value") << "ab"
                                           << "abc" << 0 << false << false << -1;
}

void TestSearchMatcher::forward()
{
    QFETCH(QString, value);
    QFETCH(QString, key);
    QFETCH(int, from);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(int, expected);
    QCOMPARE(findForward(value, key, from, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive, wholeWord),
        qsizetype(expected));
}

// The end column bounds the whole match, not its first character: a match at p counts when p plus
// the key length is at most end. An end beyond the text is allowed.
void TestSearchMatcher::backward_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("expected");
    QTest::newRow("last") << "cat cat"
                          << "cat" << 7 << 4;
    // The last cat covers 4 up to 7, which passes the end of 6, so the one at 0 is the answer.
    QTest::newRow("within end") << "cat cat"
                                << "cat" << 6 << 0;
    QTest::newRow("nothing before 0") << "cat"
                                      << "cat" << 0 << -1;
    QTest::newRow("end past value") << "cat"
                                    << "CAT" << 99 << 0;
    QTest::newRow("empty key") << "cat"
                               << "" << 3 << -1;
}

void TestSearchMatcher::backward()
{
    QFETCH(QString, value);
    QFETCH(QString, key);
    QFETCH(int, end);
    QFETCH(int, expected);
    QCOMPARE(findBackward(value, key, end, Qt::CaseInsensitive), qsizetype(expected));
}

// The changes column is the number of replacements returned, and expected is the text left in
// value. Replaced text must not be searched again, or a replacement that holds the key would be
// replaced without end.
void TestSearchMatcher::replacing_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<int>("changes");
    QTest::addColumn<QString>("expected");
    // Three single letters become two letters each, so the count is 3 and the text grows to six.
    QTest::newRow("grows, never searched again") << "aaa"
                                                 << "a"
                                                 << "aa" << false << 3 << "aaaaaa";
    QTest::newRow("replacement holds the key") << "cat"
                                               << "cat"
                                               << "cats cat" << false << 1 << "cats cat";
    QTest::newRow("ignores case") << "Cat cAT"
                                  << "cat"
                                  << "dog" << false << 2 << "dog dog";
    // The middle word contains the key but has an x before it, so it stays and the count is 2.
    QTest::newRow("whole words only") << "cat xcat cat"
                                      << "cat"
                                      << "dog" << true << 2 << "dog xcat dog";
    QTest::newRow("nothing found") << "abc"
                                   << "x"
                                   << "y" << false << 0 << "abc";
    QTest::newRow("empty key changes nothing") << "abc"
                                               << ""
                                               << "y" << false << 0 << "abc";
    QTest::newRow("to nothing") << "a-b-c"
                                << "-"
                                << "" << false << 2 << "abc";
}

void TestSearchMatcher::replacing()
{
    QFETCH(QString, value);
    QFETCH(QString, key);
    QFETCH(QString, replacement);
    QFETCH(bool, wholeWord);
    QFETCH(int, changes);
    QFETCH(QString, expected);
    // replaceAll() edits value in place and returns the count, so both are compared. The rows with
    // no match also prove that the text is left as it was.
    QCOMPARE(replaceAll(value, key, replacement, Qt::CaseInsensitive, wholeWord), changes);
    QCOMPARE(value, expected);
}

void TestSearchMatcher::foldingMatchesCaseInsensitiveSearch()
{
    // Whatever Qt finds case-insensitively must be found exactly in the folded text.
    const QStringList samples = { QStringLiteral("Stra\u00dfe"), QStringLiteral("\u0130stanbul"),
        QStringLiteral("\u03a3\u03bf\u03c6\u03af\u03b1"), QStringLiteral("\U00010400x"), QStringLiteral("K\u212a"),
        QStringLiteral("\u00c9COLE") };
    for (const QString &value : samples) {
        // Takes every substring of the sample as a key, in upper case. The upper-case form can be
        // longer than the piece it came from, as the German sharp s becomes SS.
        for (qsizetype start = 0; start < value.size(); ++start) {
            for (qsizetype len = 1; start + len <= value.size(); ++len) {
                const QString key = value.mid(start, len).toUpper();
                if (key.front().isLowSurrogate() || key.back().isHighSurrogate())
                    continue; // half a character: the index leaves such keys to the exact search
                const bool qtFinds = value.contains(key, Qt::CaseInsensitive);
                const bool foldedFinds = foldCase(value).contains(foldCase(key));
                // The check goes one way: folded text may match where Qt does not, which costs an
                // extra exact search, but a match by Qt that folding misses would hide a record
                // from the user.
                QVERIFY2(!qtFinds || foldedFinds, qPrintable(value + QLatin1Char('/') + key));
            }
        }
    }
}

// The record is changed directly and nobody tells the index. It has to notice by itself, on the
// next question about the same position, that its folded copy is out of date.
void TestSearchMatcher::indexNoticesChangedRecords()
{
    auto record = RecordData::record();
    record->fields().insert(QStringLiteral("F1"), QStringLiteral("Red apple"));
    record->setTextString(QStringLiteral("a green pear"));
    EditorSearchIndex index;
    // Position 0 is used throughout, so later calls meet the copy made by earlier ones. The keys
    // are passed together and must all be in the record, though they may lie in different places.
    const auto check = [&](const QStringList &keys) {
        return index.mayContainAll(0, record, EditorSearchIndex::Query(keys, Qt::CaseInsensitive));
    };
    // RED is in the field and pear in the text, so a record passes when its parts together hold
    // the keys.
    QVERIFY(check({ QStringLiteral("RED"), QStringLiteral("pear") }));
    QVERIFY(!check({ QStringLiteral("blue") }));

    // Writes through the reference returned by fields(), without a setter that could report the
    // change.
    record->fields()[QStringLiteral("F1")] = QStringLiteral("Blue apple");
    QVERIFY(check({ QStringLiteral("blue") }));
    QVERIFY(!check({ QStringLiteral("red") }));

    record->setTextString(QStringLiteral("plum"));
    QVERIFY(check({ QStringLiteral("PLUM") }));
    QVERIFY(!check({ QStringLiteral("pear") }));
    // An empty key matches no record, in agreement with the string functions, which report -1 for
    // it.
    QVERIFY(!check({ QString() }));
}

void TestSearchMatcher::indexNeverMissesAnOccurrence()
{
    // Random texts over a small alphabet, so that keys often occur near the ends of the scanned blocks;
    // the index may let a record through that lacks a key, but never hold one back that has it.
    QRandomGenerator random(7);
    const QString alphabet = QStringLiteral("abAB c\u00e9\u0416");
    const auto text = [&](int length) {
        QString result;
        for (int i = 0; i < length; ++i)
            result.append(alphabet.at(int(random.bounded(quint32(alphabet.size())))));
        return result;
    };
    EditorSearchIndex index;
    int checked = 0;
    // Texts are 0 to 79 characters long and keys 1 to 18, since bounded() excludes its upper
    // limit. Each round uses a new position in the index, and every third record also has a field.
    for (int round = 0; round < 400; ++round) {
        auto record = RecordData::record();
        record->setTextString(text(int(random.bounded(80u))));
        if (round % 3 == 0)
            record->fields().insert(QStringLiteral("F"), text(int(random.bounded(20u))));
        for (int k = 0; k < 20; ++k) {
            const QString key = text(1 + int(random.bounded(18u)));
            const bool present = record->textString().contains(key, Qt::CaseInsensitive)
                || record->fieldValue(QStringLiteral("F")).contains(key, Qt::CaseInsensitive);
            // A key the record lacks proves nothing here, because the index is free to answer yes
            // for it.
            if (!present)
                continue;
            ++checked;
            QVERIFY2(index.mayContainAll(round, record, EditorSearchIndex::Query({ key }, Qt::CaseInsensitive)),
                qPrintable(key + QLatin1Char('/') + record->textString()));
        }
    }
    // Guards against a test that passes because hardly any of the 8000 drawn keys occurred in
    // their records.
    QVERIFY(checked > 500);
}

void TestSearchMatcher::preparedIndexAnswersAsOneMadeRecordByRecord_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("eight threads") << 8;
}

void TestSearchMatcher::preparedIndexAnswersAsOneMadeRecordByRecord()
{
    // The folded copies of a long selection are made in pieces on several threads before a search: every
    // record must get the answers that its copy made alone gives, wide and narrow text alike.
    QFETCH(int, threads);
    // The global thread pool is shared by the whole process, so its limit is saved here and put
    // back at the end.
    const int saved = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    QRandomGenerator random(11);
    const QString alphabet = QStringLiteral("abAB c\u00e9\u0416");
    const auto text = [&](int length) {
        QString result;
        for (int i = 0; i < length; ++i)
            result.append(alphabet.at(int(random.bounded(quint32(alphabet.size())))));
        return result;
    };
    DatafileRecordsData records;
    QStringList selection;
    for (int i = 0; i < 3000; ++i) {
        auto record = RecordData::record();
        QString body = text(30);
        if (i % 2 == 0)
            body.remove(QChar(0x0416)); // half the records fold to Latin-1 text
        record->setTextString(body);
        // The field is drawn from the full alphabet, so a record with a narrow text can still have
        // a wide field.
        record->fields().insert(QStringLiteral("F"), text(8));
        records.setRecord(record, record->identifier());
        selection.append(record->identifier());
    }
    // One index prepares its copies in bulk, while the other is never prepared and makes them as
    // it is asked. Their answers must agree even where both let through a record that lacks the
    // key.
    EditorSearchIndex prepared, alone;
    prepared.beginSearch(records);
    prepared.resolve(selection, records);
    // The return type has to be spelled out. Without it the lambda would return a copy, and the
    // reference handed on by std::function would refer to an object already destroyed.
    const std::function<const std::shared_ptr<RecordData> &(int)> recordAt
        = [&](int i) -> const std::shared_ptr<RecordData> & { return prepared.recordAt(i, selection.at(i), records); };
    // The accented key is in upper case and the Cyrillic one in lower case, while the alphabet
    // holds the opposite forms, so these two match through folding alone.
    const QStringList keys { QStringLiteral("ab"), QStringLiteral("\u00c9a"), QStringLiteral("\u0436b"),
        QStringLiteral("c a") };
    // Prepares with the first key, yet the loop below asks for all four: the copies must serve
    // other keys than the one they were prepared for.
    prepared.prepare(int(selection.size()), recordAt, EditorSearchIndex::Query({ keys.first() }, Qt::CaseInsensitive));
    for (const QString &key : keys) {
        const EditorSearchIndex::Query query({ key }, Qt::CaseInsensitive);
        for (int i = 0; i < selection.size(); ++i) {
            const auto record = records.recordForIdentifier(selection.at(i));
            QVERIFY(recordAt(i) == record);
            QCOMPARE(prepared.mayContainAll(i, record, query), alone.mayContainAll(i, record, query));
        }
    }
    // A record changed afterwards is folded anew.
    const auto changed = records.recordForIdentifier(selection.at(1777));
    // No drawn text contains a z, so a copy left from before the change would answer no to the
    // question below.
    changed->setTextString(QStringLiteral("zebra"));
    prepared.prepare(int(selection.size()), recordAt, EditorSearchIndex::Query({ keys.first() }, Qt::CaseInsensitive));
    QVERIFY(prepared.mayContainAll(
        1777, changed, EditorSearchIndex::Query({ QStringLiteral("ZEBRA") }, Qt::CaseInsensitive)));
    QThreadPool::globalInstance()->setMaxThreadCount(saved);
}

namespace {

// A search's answer as text, so that two searches can be compared whole.
QString describe(const std::optional<EditorSearchEngine::RecordMatch> &match, int position)
{
    // The position is included even when nothing was found, so two searches that both fail must
    // still leave the same position in their contexts.
    if (!match)
        return QStringLiteral("none, position %1").arg(position);
    QString result = QStringLiteral("record %1, shown %2/%3, position %4:")
                         .arg(match->recordIndex)
                         .arg(match->shownFieldHit)
                         .arg(match->shownTextHit)
                         .arg(position);
    for (const EditorSearchEngine::KeyHit &hit : match->hits)
        result += QStringLiteral(" [%1 %2+%3 %4 %5]")
                      .arg(hit.field)
                      .arg(hit.location)
                      .arg(hit.length)
                      .arg(hit.inFreeform)
                      .arg(hit.showInListView);
    return result;
}

} // namespace

void TestSearchMatcher::backgroundIndexFindsWhatChangedMeanwhile_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("waitForFolding"); // the changes come once the folding is done, not while it runs
    QTest::newRow("one thread, changed while folding") << 1 << false;
    QTest::newRow("one thread, changed before the takeover") << 1 << true;
    QTest::newRow("eight threads, changed while folding") << 8 << false;
    QTest::newRow("eight threads, changed before the takeover") << 8 << true;
}

void TestSearchMatcher::backgroundIndexFindsWhatChangedMeanwhile()
{
    // The folded copies are made on worker threads from the records as they were when the datafile
    // opened; the searches after changes must answer exactly as searches without any index do.
    using namespace EditorSearchEngine;
    QFETCH(int, threads);
    QFETCH(bool, waitForFolding);
    const int saved = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    const QString f1 = QStringLiteral("F1"), f2 = QStringLiteral("F2");
    DatafileRecordsData records;
    QStringList selection;
    // Every third record has the sharp s in its second field and every seventh a Cyrillic letter
    // in its text, so narrow and wide copies are mixed throughout the selection.
    for (int i = 0; i < 2600; ++i) {
        auto record = RecordData::record();
        record->fields().insert(f1, QStringLiteral("name %1").arg(i));
        record->fields().insert(f2, i % 3 ? QStringLiteral("road %1").arg(i) : QStringLiteral("Stra\u00dfe %1").arg(i));
        record->setTextString(QStringLiteral("plain text %1").arg(i) + (i % 7 ? QString() : QStringLiteral(" \u0416")));
        records.setRecord(record, record->identifier());
        selection.append(record->identifier());
    }
    selection.append(selection.at(5)); // a record can stand twice in a selection
    EditorSearchIndex index;
    // The build must start before the changes below, so that its copies can go stale.
    index.buildInBackground(selection, records);
    QVERIFY(index.hasPendingBuild());
    if (waitForFolding)
        QTRY_VERIFY(index.pendingBuildDone());

    // A field changed in place, a text, a record replaced under its identifier, one removed, one added.
    records.recordForIdentifier(selection.at(10))->fields()[f1] = QStringLiteral("zebra");
    records.recordForIdentifier(selection.at(1500))->setTextString(QStringLiteral("a Zebra crossing \u0416"));
    // The new record is stored under the old identifier, so the selection still names position 700
    // but a different object now stands there.
    auto replacement = RecordData::record();
    replacement->fields().insert(f1, QStringLiteral("quagga"));
    records.setRecord(replacement, selection.at(700));
    // The identifier stays in the selection, so both searches have to cope with a position whose
    // record is gone.
    records.removeRecordForIdentifier(selection.at(20));
    auto added = RecordData::record();
    added->setTextString(QStringLiteral("okapi"));
    records.setRecord(added, added->identifier());
    selection.append(added->identifier());
    // Folding that has finished still counts as pending until it is taken over, so the changes
    // come before the takeover in both variants.
    QVERIFY(index.hasPendingBuild());

    SearchContext context;
    context.fieldIdentifiers = { f1, f2 };
    context.fieldShown = { true, false };
    const std::shared_ptr<RecordData> none;
    std::shared_ptr<RecordData> held;
    // The callback returns a reference, so the record is kept in held, which outlives the call.
    // The next call overwrites it.
    const RecordAt plain = [&](int i) -> const std::shared_ptr<RecordData> & {
        held = i >= 0 && i < selection.size() ? records.recordForIdentifier(selection.at(i)) : nullptr;
        return held;
    };
    const RecordAt indexed = [&](int i) -> const std::shared_ptr<RecordData> & {
        return i >= 0 && i < selection.size() ? index.recordAt(i, selection.at(i), records) : none;
    };
    // Covers changed, replaced, removed and added records, the sharp s, and two keys that must
    // both match. The key "name 20" no longer has record 20 but still occurs in 200 to 209 and
    // 2000 to 2099.
    const QList<QStringList> keyLists = { { QStringLiteral("ZEBRA") }, { QStringLiteral("quagga") },
        { QStringLiteral("name 700") }, { QStringLiteral("name 20") }, { QStringLiteral("okapi") },
        { QStringLiteral("STRA\u00dfE 9") }, { QStringLiteral("plain"), QStringLiteral("\u0436") },
        { QStringLiteral("text 1999"), QStringLiteral("name 1999") }, { QStringLiteral("name 5") } };
    int found = 0;
    const auto compareAll = [&] {
        for (const QStringList &keys : keyLists) {
            // Position 5 and position 2600 hold the same record, so the search also starts on
            // either copy of the doubled entry.
            for (const int start : { 0, 5, 1999, 2600 }) {
                for (const bool forward : { true, false }) {
                    SearchRequest request;
                    request.keys = keys;
                    request.recordCount = int(selection.size());
                    request.currentIndex = start;
                    // Each search gets its own copy of the context because it writes its position
                    // there; sharing one would let the first search influence the second.
                    SearchContext withIndex = context, without = context;
                    // Both calls come before each indexed search. After the selection is reversed,
                    // resolve() is what tells the index which record now stands where.
                    index.beginSearch(records);
                    index.resolve(selection, records);
                    const auto a = forward ? searchForward(request, indexed, withIndex, &index)
                                           : searchBackward(request, indexed, withIndex, &index);
                    const auto b
                        = forward ? searchForward(request, plain, without) : searchBackward(request, plain, without);
                    QCOMPARE(describe(a, withIndex.position), describe(b, without.position));
                    found += a.has_value();
                }
            }
        }
    };
    compareAll();
    // And once the selection's order changed, so that the folded copies follow their records.
    std::reverse(selection.begin(), selection.end());
    compareAll();
    std::reverse(selection.begin(), selection.end());
    // Two searches that find nothing also agree, so this makes sure that many of the 144
    // comparisons had a match.
    QVERIFY(found > 40);
    // The changes themselves, from the first record on.
    const auto first = [&](const QString &key) {
        SearchRequest request;
        request.keys = { key };
        request.recordCount = int(selection.size());
        request.currentIndex = 1;
        SearchContext ctx = context;
        index.beginSearch(records);
        index.resolve(selection, records);
        const auto match = searchForward(request, indexed, ctx, &index);
        return match ? match->recordIndex : -1;
    };
    QCOMPARE(first(QStringLiteral("zebra")), 10);
    QCOMPARE(first(QStringLiteral("crossing")), 1500);
    QCOMPARE(first(QStringLiteral("quagga")), 700);
    // Numbers stop at 2599, so record 700 was the only one with this text, and its replacement has
    // no such field. A stale copy must not bring it back.
    QCOMPARE(first(QStringLiteral("name 700")), -1);
    // The original records take positions 0 to 2599 and the doubled entry 2600, which puts the
    // added record at 2601.
    QCOMPARE(first(QStringLiteral("okapi")), 2601);
    QThreadPool::globalInstance()->setMaxThreadCount(saved);
}

// Needs an event loop for QTRY_VERIFY but no windows, so a core application without a display is
// enough.
QTEST_GUILESS_MAIN(TestSearchMatcher)
#include "tst_searchmatcher.moc"
