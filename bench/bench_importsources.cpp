// Times the imports of text folders, contacts exports, bookmarks and the address book on real windows
// (offscreen): 10,000 text files, 100,000 contact lines, 20,000 HTML bookmarks with 2 KB icons,
// 100,000 property-list bookmarks and 10,000 vCards, each into a new datafile, and the time per item
// at a fifth of each size. Exits non-zero when a goal is missed.
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "import/ImportAddressBookController.h"
#include "import/ImportBookmarksController.h"
#include "import/ImportEntourageContactsController.h"
#include "import/ImportTextFilesController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {
// True only when the file opened and took all the bytes. The QFile closes on return, so the data
// is on its way to the importer's read before the next step.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The count is part of the folder name, so the small and the full run of a case get separate
// folders and the second does not pick up files of the first. The other generators name their
// output the same way.
QString textFolder(const QTemporaryDir &dir, int files)
{
    const QString folder = dir.filePath(QStringLiteral("texts-%1").arg(files));
    QDir().mkpath(folder);
    // Each file ends in a word with an accented letter, written as the two UTF-8 bytes c3 a9, so
    // the text is not plain ASCII.
    for (int i = 0; i < files; ++i)
        writeBytes(folder + QStringLiteral("/note %1.txt").arg(i),
            "Note number " + QByteArray::number(i) + "\nwith a second line and caf\xc3\xa9\n");
    return folder;
}

// The first line holds the column names, so a file for 100,000 contacts has 100,001 lines, each
// with five tab-separated columns.
QString contacts(const QTemporaryDir &dir, int lines)
{
    QByteArray text = "First\tLast\tPhone\tCity\tNote\n";
    for (int i = 0; i < lines; ++i)
        text += "First " + QByteArray::number(i) + "\tLast\t555-" + QByteArray::number(i) + "\tCity\tA note\n";
    const QString path = dir.filePath(QStringLiteral("contacts-%1.txt").arg(lines));
    writeBytes(path, text);
    return path;
}

// Makes whole folders of 100 bookmarks, so the count should be a multiple of 100: 20,000 gives 200
// folders and its fifth, 4,000, gives 40, while 250 would give only 200 bookmarks.
QString htmlBookmarks(const QTemporaryDir &dir, int bookmarks)
{
    // The 2,048 characters are valid base64 but no real image. Over 20,000 bookmarks they add
    // about 41 MB, so most of the file is icon data that the import has to get past.
    const QByteArray icon = "data:image/png;base64," + QByteArray(2048, 'Q');
    QByteArray text
        = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n<DL><p>\n";
    for (int folder = 0; folder < bookmarks / 100; ++folder) {
        text += "    <DT><H3 ADD_DATE=\"1\">Folder " + QByteArray::number(folder) + "</H3>\n    <DL><p>\n";
        for (int i = 0; i < 100; ++i)
            text += "        <DT><A HREF=\"https://example.org/?f=" + QByteArray::number(folder)
                + "&amp;i=" + QByteArray::number(i) + "\" ADD_DATE=\"1\" ICON=\"" + icon + "\">Bookmark "
                + QByteArray::number(i) + "</A>\n";
        text += "    </DL><p>\n";
    }
    text += "</DL>\n";
    const QString path = dir.filePath(QStringLiteral("bookmarks-%1.html").arg(bookmarks));
    writeBytes(path, text);
    return path;
}

// Folders of 100 again, but nested as lists in a property list. A folder carries its name directly
// under Title, while a bookmark keeps its own one level deeper, in URIDictionary.
QString plistBookmarks(const QTemporaryDir &dir, int bookmarks)
{
    QVariantList folders;
    for (int folder = 0; folder < bookmarks / 100; ++folder) {
        QVariantList children;
        for (int i = 0; i < 100; ++i)
            children.append(
                QVariantMap { { QStringLiteral("URIDictionary"),
                                  QVariantMap { { QStringLiteral("title"), QStringLiteral("Bookmark %1").arg(i) } } },
                    { QStringLiteral("URLString"), QStringLiteral("https://example.org/%1/%2").arg(folder).arg(i) } });
        folders.append(QVariantMap { { QStringLiteral("Title"), QStringLiteral("Folder %1").arg(folder) },
            { QStringLiteral("Children"), children } });
    }
    const QString path = dir.filePath(QStringLiteral("Bookmarks-%1.plist").arg(bookmarks));
    HXPropertyList::writeFile(path, QVariantMap { { QStringLiteral("Children"), folders } });
    return path;
}

// Lines end in CR LF, as the vCard format asks, and the note's line break is the two characters
// backslash and n, its escape within a value. Names, phone numbers, mail addresses and UIDs carry
// the card number, so no two cards are alike.
QString vcards(const QTemporaryDir &dir, int cards)
{
    const QString folder = dir.filePath(QStringLiteral("contacts-%1").arg(cards));
    QDir().mkpath(folder);
    QByteArray text;
    for (int i = 0; i < cards; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Last " + n + ";First;;;\r\nFN:First Last " + n
            + "\r\nORG:Company;Unit\r\nTEL;TYPE=home:555-" + n + "\r\nTEL;TYPE=cell:556-" + n + "\r\nEMAIL;TYPE=work:p"
            + n + "@example.org\r\nADR;TYPE=home:;;Street " + n
            + ";City;;12345;Country\r\nBDAY:1970-01-01\r\nNOTE:A note\\nwith two lines\r\nUID:uid-" + n
            + "\r\nEND:VCARD\r\n";
        // Card 99 closes 0.vcf and card 199 closes 1.vcf; clearing the text keeps a card from
        // being written twice. The full 10,000 cards make 100 files.
        if (i % 100 == 99) { // a hundred cards a file
            writeBytes(folder + QStringLiteral("/%1.vcf").arg(i / 100), text);
            text.clear();
        }
    }
    // Takes the remainder when the count is no multiple of 100: 250 cards would leave 50 for this
    // file. The sizes used in main, 10,000 and 2,000, leave none.
    if (!text.isEmpty())
        writeBytes(folder + QStringLiteral("/last.vcf"), text);
    return folder;
}

/// Milliseconds from OK (or the command) to the first record shown; the records made in `*count`.
qint64 timed(const std::function<void()> &run, int *count)
{
    QElapsedTimer timer;
    timer.start();
    run();
    // The clock is read before the records are counted and the windows closed, so neither is part
    // of the result. A count of -1 means that no editor window was open.
    const qint64 ms = timer.elapsed();
    const QList<EditorWindowController *> all = EditorWindowController::allControllers();
    *count = all.isEmpty() ? -1 : all.last()->catalog()->count();
    // Each run ends with its documents closed, so that the last editor in the list belongs to the
    // run being measured and not to an earlier one.
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    return ms;
}

// Wraps the OK of a sheet that is already filled in. It holds only the pointer, so the sheet must
// still exist when the function is called.
template <typename Sheet> std::function<void()> okay(Sheet *sheet)
{
    return [sheet] { sheet->okay(); };
}
} // namespace

int main(int argc, char **argv)
{
    // Set before the QApplication is constructed, as that is when Qt chooses its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    HXDocumentController::setSavePanelHook([](const HXSavePanelRequest &) { return QString(); });
    QAction routed;
    HXActionRouter::sharedRouter().route(&routed);
    QTemporaryDir dir;
    bool ok = true;

    // The work has two stages: prepare(n) writes the input and returns a function, and only that
    // function is timed. What a case places in which stage therefore decides what its goal covers.
    struct Case
    {
        const char *what;
        int items;
        qint64 goal;
        std::function<std::function<void()>(int)> prepare; // readies the import of n items
    };
    // The preparing functions hold the temporary directory by reference, so they must not outlive
    // main's local variables.
    const QList<Case> cases {
        { "10,000 text files into a new datafile", 10000, 2000,
            [&](int n) {
                auto *sheet = HXSheetController::controller<ImportTextFilesController>();
                // The generated folder is handed to the sheet while preparing, so this case times
                // the OK alone, as does the contacts case below.
                sheet->importFolderOfTextFilesAtPath(nullptr, textFolder(dir, n), false);
                return okay(sheet);
            } },
        { "100,000 contact lines into a new datafile", 100000, 1500,
            [&](int n) {
                auto *sheet = HXSheetController::controller<ImportEntourageContactsController>();
                sheet->importEntourageContactsFileAtPath(nullptr, contacts(dir, n));
                return okay(sheet);
            } },
        { "20,000 HTML bookmarks with 2 KB icons", 20000, 300,
            [&](int n) {
                // The returned function runs after this one has ended, so it takes copies of the
                // path and the sheet pointer, not references.
                const QString path = htmlBookmarks(dir, n);
                auto *sheet = HXSheetController::controller<ImportBookmarksController>();
                // Reading the file is part of the import.
                return std::function<void()>([sheet, path] {
                    sheet->importBookmarksFileAtPath(nullptr, ImportBookmarksController::Firefox, path);
                    sheet->okay();
                });
            } },
        { "100,000 property-list bookmarks", 100000, 2000,
            [&](int n) {
                // Writing the property list stays outside the timing, while reading it is counted,
                // as with the HTML bookmarks.
                const QString path = plistBookmarks(dir, n);
                auto *sheet = HXSheetController::controller<ImportBookmarksController>();
                return std::function<void()>([sheet, path] {
                    sheet->importBookmarksFileAtPath(nullptr, ImportBookmarksController::Safari, path);
                    sheet->okay();
                });
            } },
        { "10,000 vCards from the address book", 10000, 4000,
            [&](int n) {
                // The import takes no path; the folder reaches it through the defaults. Each
                // prepare call points the setting at its own folder, so it has to be followed by
                // its own run before the next prepare. No sheet is confirmed here: the command
                // itself is timed.
                HXUserDefaults::standardUserDefaults().setObject(vcards(dir, n), QStringLiteral("AddressBookFolder"));
                return std::function<void()>(
                    [] { ImportAddressBookController::controller()->importAddressBookFile(nullptr); });
            } },
    };
    // An argument runs only the cases whose description contains it ("vCards").
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // A missed goal does not stop the loop, so the figures of the remaining cases are still
    // printed. The argument is compared with regard to case.
    for (const Case &c : cases) {
        if (!only.isEmpty() && !QString::fromLatin1(c.what).contains(only))
            continue;
        int smallCount = 0, largeCount = 0;
        // C++ evaluates arguments before the call, so the input is complete before timed starts
        // its clock. The fifth runs first and is closed again before the full size is prepared.
        const qint64 smallMs = timed(c.prepare(c.items / 5), &smallCount);
        const qint64 largeMs = timed(c.prepare(c.items), &largeCount);
        const bool met = largeMs < c.goal;
        std::printf("%-52s %6lld ms  (goal %lld ms%s)\n", c.what, static_cast<long long>(largeMs),
            static_cast<long long>(c.goal), met ? ", met" : ", ** MISSED");
        // For 10,000 files in 1,200 ms and 2,000 in 200 ms, this is 0.12 / 0.10 = 1.2, within the
        // limit of 1.3. The tiny lower bound prevents a division by zero when the small run takes
        // 0 ms; the ratio then becomes huge unless the full run also took 0 ms.
        const double ratio = (double(largeMs) / c.items) / std::max(1e-9, double(smallMs) / (c.items / 5));
        std::printf("%-52s %6.2f%s\n", "  time per item, full size against a fifth", ratio,
            ratio <= 1.3 ? "" : "  ** not linear");
        // Guards against an import that is fast because it dropped items. More records than items
        // are accepted, and the -1 for a missing window fails here too.
        if (largeCount < c.items || smallCount < c.items / 5) {
            std::printf("  ** made %d and %d records\n", largeCount, smallCount);
            ok = false;
        }
        // A case needs both its time goal and the linear growth; failing either one makes the exit
        // status 1.
        ok = ok && met && ratio <= 1.3;
    }
    return ok ? 0 : 1;
}
