// Exporting a 100,000-record datafile: tab-delimited and plain text through the encoder to a file
// (goal 1.5 s each), the free-form export of every record with its write (goal 5 s), and the removal of
// leading blank lines from every record (goal 0.3 s).
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "export/DatafileExport.h"
#include "export/FreeformExport.h"

#include "categories/HXStringCategories.h"
#include "platform/HXPropertyList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
// Generates a datafile, opens it in an editor window and collects its selected records once, then
// runs four timed jobs in turn on that data. The tab-delimited and plain-text exports take the
// collected records and the field definitions directly, while the free-form export and the
// blank-line removal go through the window. A job that fails or is too slow marks the run as
// failed, but the later jobs still run and print their times.
constexpr int RecordCount = 100000;

// Besides writing the file, hands back the six field definitions, which main needs as the columns
// of the exports and for the identifiers in the free-form layout. They are appended, so the list
// has to start empty. Each record's notes begin with two line breaks, which gives the blank-line
// removal work in every record.
bool generate(const QString &path, QVariantList *definitions)
{
    QStringList identifiers;
    for (int f = 0; f < 6; ++f) {
        identifiers.append(HXStringCategories::universallyUniqueIdentifier());
        definitions->append(QVariantMap {
            { u"Identifier"_s, identifiers.last() }, { u"Name"_s, u"Field %1"_s.arg(f + 1) }, { u"Width"_s, 120.0 } });
    }
    const QDateTime stamp(QDate(2009, 3, 7), QTime(12, 30, 5), Qt::UTC);
    QVariantMap records;
    for (int i = 0; i < RecordCount; ++i) {
        const QString identifier = HXStringCategories::universallyUniqueIdentifier();
        QVariantMap fields;
        for (int f = 0; f < identifiers.size(); ++f)
            fields.insert(identifiers.at(f), u"Value %1 of record %2"_s.arg(f + 1).arg(i + 1));
        records.insert(identifier,
            QVariantMap { { u"RecordIdentifier"_s, identifier }, { u"RecordCreatedDate"_s, stamp },
                { u"RecordModifiedDate"_s, stamp }, { u"RecordViewedDate"_s, stamp }, { u"Fields"_s, fields },
                { u"TextString"_s, u"\n\nRecord %1: the first line of its notes.\nA second line."_s.arg(i + 1) } });
    }
    const QVariantMap root { { u"Settings"_s, QVariantMap { { u"Fields"_s, *definitions }, { u"Mode"_s, u"List"_s } } },
        { u"Records"_s, records } };
    return HXPropertyList::writeFile(path, root);
}

// The goal itself is already too slow: 1.5 s against a goal of 1.5 s returns false, even though
// the rounded figures printed may look equal.
bool report(const char *what, double seconds, double goal)
{
    std::printf("%s: %.2f s (goal %.1f s)\n", what, seconds, goal);
    return seconds < goal;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    QTemporaryDir dir;
    QVariantList fields;
    const QString path = dir.filePath(u"bench.qmx"_s);
    if (!generate(path, &fields))
        return 1;
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    auto *window = document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
    if (!window)
        return 1;
    // Collected before the timer starts, so looking the records up is not part of an export's
    // time. The shared pointers also keep the records alive for as long as this list exists.
    std::vector<std::shared_ptr<RecordData>> records;
    for (int i = 0; i < window->selectedRecordCount(); ++i)
        records.push_back(window->recordAtIndex(i));

    bool ok = true;
    QElapsedTimer timer;
    timer.start();
    DatafileExport::TabDelimitedOptions options;
    // &= evaluates its right side whatever ok holds, unlike &&, so an earlier failure does not
    // skip an export. The time is read after writeFile returns and therefore covers the writing as
    // well as the formatting.
    ok &= DatafileExport::writeFile(dir.filePath(u"out.tab.txt"_s), false, [&](DatafileExport::EncodedWriter &out) {
        DatafileExport::writeTabDelimited(out, fields, u"Notes"_s, records, options);
    }, &error);
    ok &= report("tab-delimited export of 100,000 records", timer.elapsed() / 1000.0, 1.5);

    timer.restart();
    ok &= DatafileExport::writeFile(dir.filePath(u"out.txt"_s), true, [&](DatafileExport::EncodedWriter &out) {
        DatafileExport::writePlainText(out, fields, records);
    }, &error);
    ok &= report("plain-text export of 100,000 records", timer.elapsed() / 1000.0, 1.5);

    // The layout has nine items: the six characters of "Name: ", a field, a line break and another
    // field. A literal item carries its character and a field item its name and identifier. For
    // record 1 it stands for "Name: Value 1 of record 1" and, on the next line, "Value 2 of record
    // 1".
    FreeformTemplate format;
    for (QChar c : u"Name: "_s)
        format.items.push_back({ false, c, QString(), QString() });
    format.items.push_back({ true, QChar(), u"Field 1"_s, fields[0].toMap().value(u"Identifier"_s).toString() });
    format.items.push_back({ false, QLatin1Char('\n'), QString(), QString() });
    format.items.push_back({ true, QChar(), u"Field 2"_s, fields[1].toMap().value(u"Identifier"_s).toString() });
    timer.restart();
    ok &= window->exportAsFreeformDatafile(dir.filePath(u"out FF.qmx"_s), format);
    ok &= report("free-form export of 100,000 records with its write and opening", timer.elapsed() / 1000.0, 5.0);

    // This job changes the notes, so it comes after the exports; run earlier, it would leave them
    // less text to write.
    timer.restart();
    window->removeBlankLines();
    ok &= report("leading blank lines removed from 100,000 records", timer.elapsed() / 1000.0, 0.3);
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    return ok ? 0 : 1;
}
