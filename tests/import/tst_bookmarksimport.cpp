// The browser bookmarks import: the property-list walks and the HTML scanner on their own (tables of
// the files' shapes), then on real windows with the files of Firefox and of plistlib/plistutil: new
// and front datafiles, the fit, bad and empty files, each datafile read back from its saved file.

#include "importwindow_helpers.h"

#include "controllers/HXDocumentController.h"
#include "controllers/HXSheetController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "import/ImportBookmarksController.h"
#include "import/formats/BookmarkReaders.h"
#include "platform/HXPropertyList.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

using namespace ImportWindowTest;
using namespace Qt::StringLiterals;
using BookmarkReaders::Bookmark;

namespace {
// Stands in for a field the record does not hold, so that a comparison can tell it from a field
// that holds the empty string.
const QString Absent = u"<absent>"_s;

QString fixture(const char *name)
{
    return QStringLiteral(QUARL_FIXTURES_DIR "/import/bookmarks/") + QLatin1String(name);
}

/// Bookmarks as "category|title|url", the category <absent> where the record gets none.
QStringList described(const QList<Bookmark> &bookmarks)
{
    QStringList lines;
    for (const Bookmark &b : bookmarks)
        lines.append((b.hasCategory ? b.category : Absent) + u'|' + b.title + u'|' + b.url);
    return lines;
}

/// The records of a bookmarks datafile in the same form.
QStringList describedRecords(EditorWindowController *window)
{
    // Values follow the order of the fields in the settings. In a datafile with Category, Title
    // and URL the lines can therefore be compared directly with those of described().
    QStringList lines;
    const QVariantList fields = window->settings()->fields();
    for (int i = 0; i < window->catalog()->countSelected(); ++i) {
        const std::shared_ptr<RecordData> record = window->recordAtIndex(i);
        QStringList values;
        for (const QVariant &field : fields) {
            const QString identifier = field.toMap().value(QStringLiteral("Identifier")).toString();
            // The record's own field map is asked first: a field that is not in it shows as
            // <absent>, while one that holds an empty string adds nothing between the separators.
            values.append(record->fields().contains(identifier) ? record->fieldValue(identifier) : Absent);
        }
        lines.append(values.join(u'|'));
    }
    return lines;
}

// A category is the folder names from the outermost inwards, each followed by one space, so the
// trailing space belongs to the expected value. "After Tech" checks that leaving the inner folder
// goes back to "News" only. In the "Café" address the %22 stays: character references are decoded,
// percent escapes are not.
QStringList firefoxBookmarks()
{
    return {
        u"<absent>|Top of the menu|https://www.example.org/"_s,
        u"Bookmarks Toolbar News |Daily <News>|https://news.example.org/daily"_s,
        // Folder names, titles and addresses have their references decoded.
        u"Bookmarks Toolbar News Tech & Science |Search & Find|https://search.example.org/?q=qt&lang=en"_s,
        u"Bookmarks Toolbar News |After Tech|https://news.example.org/after"_s,
        u"Bookmarks Toolbar |Café|https://xn--caf-dma.example.org/menu?x=%22y%22"_s,
        u"Other Bookmarks |Unfiled one|https://unfiled.example.org/"_s,
    };
}

// Here a bookmark outside all folders has an empty category rather than none, hence the line that
// begins with the separator and not with <absent>.
QStringList safariBookmarks()
{
    return {
        u"BookmarksBar News |Daily & Co|https://news.example.org/?a=1&b=2"_s,
        u"BookmarksBar |Bar top|https://bar.example.org/"_s,
        u"|Top level|https://top.example.org/"_s,
        u"BookmarksMenu Work Play |Slash folder|https://slash.example.org/"_s,
        // "Work/Play" is two folders on the path: leaving it drops only "Play".
        u"BookmarksMenu Work ||https://untitled.example.org/"_s,
    };
}

/// The bookmarks of the ASCII export with references, as Python's HTML reader reads them.
QStringList referencesBookmarks()
{
    // qFatal is used because QVERIFY expands to a plain return, which does not compile in a
    // function that returns a value.
    QFile file(fixture("references-expected.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing references-expected.json");
    QStringList lines;
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject bookmark = value.toObject();
        const QString category = bookmark.value(u"category"_s).toString();
        // An empty or missing category in the JSON means a bookmark outside any folder. The HTML
        // scanner gives such a bookmark no category at all, so the expected line must say
        // <absent>.
        lines.append((category.isEmpty() ? Absent : category) + u'|' + bookmark.value(u"title"_s).toString() + u'|'
            + bookmark.value(u"url"_s).toString());
    }
    return lines;
}

// The text still holds &amp; after the property list has been read. The walk hands titles, folder
// names and addresses on as they are and does not pass them through decodeCharacterReferences.
const QStringList ReferencesPropertyList { u"R&amp;D |AT&amp;T|https://att.example.com/?a=1&amp;b=2"_s };

// Wraps inner in folders F1 to F<depth>. Each closing tag gets its own line, which matters to the
// scanner: closes with nothing between them count differently, and the row that tests this
// replaces exactly this run of closing lines.
QString nested(int depth, const QString &inner)
{
    QString html;
    for (int i = 1; i <= depth; ++i)
        html += u"<DT><H3>F%1</H3>\n<DL><p>\n"_s.arg(i);
    html += inner;
    for (int i = 1; i <= depth; ++i)
        html += u"</DL><p>\n"_s;
    return html;
}

// Builds the category the scanner is expected to give for nested(): folders(1, 3) is "F1 F2 F3 ",
// with the space after the last name.
QString folders(int from, int to)
{
    QString category;
    for (int i = from; i <= to; ++i)
        category += u"F%1 "_s.arg(i);
    return category;
}
} // namespace

// Qt Test calls a slot's _data function first and then the slot once for each row, with init() and
// cleanup() around every row. Each row therefore starts with windows set up anew, and a _data
// function cannot rely on what init() prepares. The first slots call BookmarkReaders directly;
// those from dialogFit on go through the dialog.
class TestBookmarksImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Windows::initTestCase(this); }
    void init() { m_windows.init(); }
    void cleanup() { m_windows.cleanup(); }

    void removeLastFolder_data();
    void removeLastFolder();
    void propertyListWalks_data();
    void propertyListWalks();
    void deepPropertyList();
    void htmlScanner_data();
    void htmlScanner();
    void characterReferences_data();
    void characterReferences();

    void dialogFit_data();
    void dialogFit();
    void newDatafile_data();
    void newDatafile();
    void appendAndMerge();
    void omniWebRecordsKeepTheirStamps();
    void reportBeforeDialog_data();
    void reportBeforeDialog();
    void propertyListWithoutBookmarks();
    void htmlWithoutBookmarks();

private:
    ImportBookmarksController *openDialog(int tag, const QString &path);
    Windows m_windows;
};

// Returns null when the file was refused and the dialog did not come up, so callers test the
// pointer for both outcomes. The tag selects the reader: 5 to 7 are used here with property lists,
// 1 to 4 with HTML, of which 4 expects lower-case tags.
ImportBookmarksController *TestBookmarksImport::openDialog(int tag, const QString &path)
{
    auto *sheet = HXSheetController::controller<ImportBookmarksController>();
    sheet->importBookmarksFileAtPath(this, tag, path);
    return sheet->isVisible() ? sheet : nullptr;
}

// A path is a run of folder names, each ended by a slash. Removing the last folder cuts behind the
// slash before it, so "Bar/News/" becomes "Bar/".
void TestBookmarksImport::removeLastFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result");
    QTest::newRow("two folders") << u"Bar/News/"_s << u"Bar/"_s;
    QTest::newRow("one folder") << u"Bar/"_s << QString();
    QTest::newRow("empty stays empty") << QString() << QString();
    // "Bar//" is Bar with a folder of no name inside it. Only the nameless one goes, so entering
    // and leaving such a folder keeps the path in balance.
    QTest::newRow("empty folder name") << u"Bar//"_s << u"Bar/"_s;
    // The result is empty and not "/": a slash at the very start is not kept as a folder of its
    // own.
    QTest::newRow("leading empty name") << u"/News/"_s << QString();
}

void TestBookmarksImport::removeLastFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, result);
    QCOMPARE(BookmarkReaders::removeLastFolder(path), result);
}

// The tag column only chooses the walk: 5 takes processSafariBookmarks, any other value the walk
// shared by 6 and 7.
void TestBookmarksImport::propertyListWalks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QStringList>("bookmarks");
    QTest::newRow("Safari, XML") << fixture("safari.plist") << 5 << safariBookmarks();
    // The same expected list as for the XML file: the walk must not depend on how the property
    // list was encoded.
    QTest::newRow("Safari, binary by plistutil") << fixture("safari-binary.plist") << 5 << safariBookmarks();
    // The two kinds of empty category look alike here: "Loose" lies outside every folder and the
    // last one in a folder without a title. Both have a category, and it is the empty string.
    const QStringList camino {
        u"Bookmark Bar |Qt|https://www.qt.io/"_s,
        u"Bookmark Bar ||"_s, // a separator is a bookmark without title and address
        u"Bookmark Bar Tools |Debian|https://www.debian.org/"_s,
        u"|Loose|https://loose.example.org/"_s,
        u"|In untitled folder|https://untitled.example.org/"_s,
    };
    QTest::newRow("Camino") << fixture("camino.plist") << 6 << camino;
    QTest::newRow("Demeter reads as Camino") << fixture("camino.plist") << 7 << camino;
    QTest::newRow("Safari: references stay as written") << fixture("references.plist") << 5 << ReferencesPropertyList;
    // Reading with the wrong walk still yields entries. Folder names are found, but the addresses
    // come out empty, and so do the titles except "History", an entry the other walk leaves out of
    // its list of five.
    QTest::newRow("Camino walk of a Safari file")
        << fixture("safari.plist") << 6
        << QStringList { u"|History|"_s, u"BookmarksBar News ||"_s, u"BookmarksBar ||"_s, u"||"_s,
               u"BookmarksMenu Work Play ||"_s, u"BookmarksMenu Work ||"_s };
}

void TestBookmarksImport::propertyListWalks()
{
    QFETCH(QString, file);
    QFETCH(int, tag);
    QFETCH(QStringList, bookmarks);
    const QVariantMap root = HXPropertyList::readFile(file).toMap();
    // A file that cannot be read, or whose root is no dictionary, gives an empty map. The test
    // then stops here and not at a puzzling difference between two lists.
    QVERIFY(!root.isEmpty());
    QCOMPARE(described(tag == 5 ? BookmarkReaders::processSafariBookmarks(root)
                                : BookmarkReaders::processCaminoDemeterBookmarks(root)),
        bookmarks);
}

void TestBookmarksImport::deepPropertyList()
{
    // Nesting far deeper than any browser writes is walked without recursion.
    const int depth = 3000;
    // The innermost node is the bookmark itself. The loop below wraps it from the inside outwards.
    QVariantMap node { { u"URIDictionary"_s, QVariantMap { { u"title"_s, u"Deep"_s } } },
        { u"URLString"_s, u"https://deep.example.org/"_s } };
    QString category;
    // Counting down makes F3000 the parent of the bookmark and F1 the outermost folder. The
    // category is prepended in step, so it reads "F1 F2 ... F3000 " in the order the walk goes
    // down.
    for (int i = depth; i >= 1; --i) {
        node = QVariantMap { { u"Title"_s, u"F%1"_s.arg(i) }, { u"Children"_s, QVariantList { node } } };
        category.prepend(u"F%1 "_s.arg(i));
    }
    // The root has no title and adds nothing to the category. The second child stands after the
    // deep folder and must come out as "||", which shows that the path is empty again once all
    // 3000 folders have been left.
    const QVariantMap root { { u"Children"_s,
        QVariantList { node, QVariantMap { { u"URIDictionary"_s, QVariantMap() } } } } };
    QCOMPARE(described(BookmarkReaders::processSafariBookmarks(root)),
        QStringList({ category + u"|Deep|https://deep.example.org/"_s, u"||"_s }));
}

// The omniWeb column selects the tag case the scanner looks for, lower when true and upper when
// false. Expected lines use <absent> for a bookmark outside any folder.
void TestBookmarksImport::htmlScanner_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("omniWeb");
    QTest::addColumn<QStringList>("bookmarks");
    QTest::newRow("a folder of two, then one outside")
        << u"<DL><p>\n<DT><H3>Bar</H3>\n<DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n<DT><A HREF=\"http://b/\">B</A>\n"
           "</DL><p>\n<DT><A HREF=\"http://c/\">C</A>\n</DL>\n"_s
        << false << QStringList { u"Bar |A|http://a/"_s, u"Bar |B|http://b/"_s, u"<absent>|C|http://c/"_s };
    // The replacement joins the two closing tags that nested() writes on separate lines. "Out" is
    // then still in F1, while the next row, with the lines left apart, has it outside both
    // folders.
    QTest::newRow("two closes without a character between close one level")
        << nested(2, u"<DT><A HREF=\"http://in/\">In</A>\n"_s).replace(u"</DL><p>\n</DL><p>\n"_s, u"</DL></DL><p>\n"_s)
            + u"<DT><A HREF=\"http://out/\">Out</A>\n"_s
        << false << QStringList { u"F1 F2 |In|http://in/"_s, u"F1 |Out|http://out/"_s };
    QTest::newRow("two closes on their own lines close both")
        << nested(2, u"<DT><A HREF=\"http://in/\">In</A>\n"_s) + u"<DT><A HREF=\"http://out/\">Out</A>\n"_s << false
        << QStringList { u"F1 F2 |In|http://in/"_s, u"<absent>|Out|http://out/"_s };
    // Traced: Bar is pushed, the nameless header is not, so E is in Bar. The first close takes Bar
    // away, which leaves F without a category although it is written inside Bar. The second close
    // finds no folder, and G has none either.
    QTest::newRow("a header with an empty name pushes nothing; its close leaves the folder above")
        << u"<DT><H3>Bar</H3>\n<DL><p>\n<DT><H3></H3>\n<DL><p>\n<DT><A HREF=\"http://e/\">E</A>\n</DL><p>\n"
           "<DT><A HREF=\"http://f/\">F</A>\n</DL><p>\n</DL><p>\n<DT><A HREF=\"http://g/\">G</A>\n"_s
        << false << QStringList { u"Bar |E|http://e/"_s, u"<absent>|F|http://f/"_s, u"<absent>|G|http://g/"_s };
    // E must show <absent> and not an empty category: a folder without a name does not give its
    // bookmarks one.
    QTest::newRow("an empty name outside any folder sets the in-folder flag")
        << u"<DT><H3></H3>\n<DL><p>\n<DT><A HREF=\"http://e/\">E</A>\n</DL><p>\n</DL><p>\n"_s << false
        << QStringList { u"<absent>|E|http://e/"_s };
    QTest::newRow("list tags outside folders are passed over")
        << u"</DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n"_s << false << QStringList { u"<absent>|A|http://a/"_s };
    // D sits in F17, but its category ends with F15. After all seventeen closes O is outside
    // again.
    QTest::newRow("seventeen nested folders: the two beyond the stack are counted only")
        << nested(17, u"<DT><A HREF=\"http://d/\">D</A>\n"_s) + u"<DT><A HREF=\"http://o/\">O</A>\n"_s << false
        << QStringList { u"%1|D|http://d/"_s.arg(folders(1, 15)), u"<absent>|O|http://o/"_s };
    // The largest depth at which the category still names every folder.
    QTest::newRow("fifteen nested folders fit")
        << nested(15, u"<DT><A HREF=\"http://d/\">D</A>\n"_s) + u"<DT><A HREF=\"http://o/\">O</A>\n"_s << false
        << QStringList { u"%1|D|http://d/"_s.arg(folders(1, 15)), u"<absent>|O|http://o/"_s };
    QTest::newRow("upper-case file read as OmniWeb finds nothing")
        << u"<DL><p>\n<DT><H3>Bar</H3>\n<DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n</DL>\n"_s << true << QStringList();
    // The first tag after the header is an anchor with a name and no address. Its text becomes the
    // folder's name, and it must not appear as a bookmark.
    QTest::newRow("OmniWeb's lower-case file, the name in the tag after the header")
        << u"<dl>\n<dt><h3><a name=\"f1\">Work</a></h3>\n<dl>\n<dt><a href=\"http://w/\">W</a>\n</dl>\n"
           "<dt><a href=\"http://x/\">X</a>\n</dl>\n"_s
        << true << QStringList { u"Work |W|http://w/"_s, u"<absent>|X|http://x/"_s };
    QTest::newRow("lower-case file read as upper case finds nothing")
        << u"<dl>\n<dt><a href=\"http://x/\">X</a>\n</dl>\n"_s << false << QStringList();
    // In the address &amp; gives &, &#50; gives 2 and &#x33; gives 3, while the unknown &bogus;
    // stays. "Caf&eacute" stays as well, because its reference has no closing semicolon.
    QTest::newRow("character references decoded in folder names, titles and addresses")
        << u"<DT><H3>R&amp;D &#39;24&#x27;</H3>\n<DL><p>\n<DT><A HREF=\"http://q/?a=1&amp;b=&#50;&#x33;&bogus;\">"
           "Fish &amp; Chips &eacute;t&eacute;</A>\n</DL><p>\n<DT><A HREF=\"http://r/\">Caf&eacute</A>\n"_s
        << false
        << QStringList { u"R&D '24' |Fish & Chips été|http://q/?a=1&b=23&bogus;"_s,
               u"<absent>|Caf&eacute|http://r/"_s };
    QTest::newRow("OmniWeb: references decoded too")
        << u"<dl>\n<dt><h3><a name=\"f\">Q&amp;A</a></h3>\n<dl>\n<dt><a href=\"http://w/\">&lt;W&gt;</a>\n</dl>\n"_s
        << true << QStringList { u"Q&A |<W>|http://w/"_s };
    // A 2048-character attribute follows the address inside the same tag. The address must end at
    // its own quote, and the title must start after the end of the whole tag.
    QTest::newRow("Firefox's icon attributes")
        << u"<DT><A HREF=\"http://i/\" ICON=\"data:image/png;base64,%1\">I</A>\n"_s.arg(QString(2048, u'Q')) << false
        << QStringList { u"<absent>|I|http://i/"_s };
    // The second bookmark has no complete tag and is dropped, while the one finished before it is
    // kept.
    QTest::newRow("cut inside a bookmark's tag keeps what came before")
        << u"<DT><A HREF=\"http://a/\">A</A>\n<DT><A HREF=\"http://b/"_s << false
        << QStringList { u"<absent>|A|http://a/"_s };
    QTest::newRow("cut inside a folder header")
        << u"<DT><A HREF=\"http://a/\">A</A>\n<DT><H3 FOLDED"_s << false << QStringList { u"<absent>|A|http://a/"_s };
    QTest::newRow("cut inside an item tag")
        << u"<DT><A HREF=\"http://a/\">A</A>\n<D"_s << false << QStringList { u"<absent>|A|http://a/"_s };
    // The address is complete here, but a bookmark counts only once its title has ended, so the
    // list is empty.
    QTest::newRow("title without its end") << u"<DT><A HREF=\"http://a/\">A"_s << false << QStringList();
    QTest::newRow("nothing but text") << u"no tags at all"_s << false << QStringList();
    QTest::newRow("a single <") << u"<"_s << false << QStringList();
}

// Besides the comparison, each row scans the text cut at lengths 0, 7, 14 and so on. Those results
// are discarded, so a cut text can fail the row only by a crash or a failed assertion.
void TestBookmarksImport::htmlScanner()
{
    QFETCH(QString, html);
    QFETCH(bool, omniWeb);
    QFETCH(QStringList, bookmarks);
    QCOMPARE(described(BookmarkReaders::scanHtmlBookmarks(html, omniWeb)), bookmarks);
    // Every prefix of the text is scanned without reading past its end.
    for (qsizetype length = 0; length < html.size(); length += 7)
        BookmarkReaders::scanHtmlBookmarks(html.left(length), omniWeb);
}

void TestBookmarksImport::characterReferences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("named") << u"&amp;&lt;&gt;&quot;&apos;"_s << u"&<>\"'"_s;
    // Names that differ only in case are different characters: &Yuml; is Ÿ and &yuml; is ÿ. The
    // escapes in the expected text stand for characters that cannot be seen, the no-break space
    // and the zero-width non-joiner.
    QTest::newRow("HTML 4's names, first to last, case counts")
        << u"&AElig;&nbsp;&eacute;&Eacute;&sup1;&frac34;&euro;&thetasym;&hearts;&zwnj;&Yuml;&yuml;"_s
        << u"Æ\u00a0éÉ¹¾€ϑ♥\u200cŸÿ"_s;
    // 233 and hexadecimal E9 are the same number and both give é. The x may be upper case, and
    // leading zeros do not count, so &#0000039; is the apostrophe, character 39.
    QTest::newRow("numeric") << u"&#233;&#xE9;&#X1F600;&#39;&#x27;&#0000039;"_s << u"éé\U0001F600'''"_s;
    // The output is not scanned again: &amp;amp; becomes &amp; and not a bare &, and &amp;#39;
    // becomes &#39; and not an apostrophe.
    QTest::newRow("each decoded once") << u"&amp;amp; &amp;#39;"_s << u"&amp; &#39;"_s;
    // Text that is no valid reference passes through unchanged: names in the wrong case, numbers
    // without digits, zero, and references without a semicolon. The sign and the space in &#+39;
    // and &# 39; matter because number parsers such as QString::toInt accept both.
    QTest::newRow("unknown and malformed stay")
        << u"&Nbsp;&EACUTE;&bogus;&#;&#x;&#xZZ;&#0;&#+39;&# 39;&amp&eacute &#39 & ;"_s
        << u"&Nbsp;&EACUTE;&bogus;&#;&#x;&#xZZ;&#0;&#+39;&# 39;&amp&eacute &#39 & ;"_s;
    // &thetasyms; is a known name with one letter more. It must not be decoded by its beginning.
    QTest::newRow("a name longer than any stays") << u"&thetasyms;&verylongname;"_s << u"&thetasyms;&verylongname;"_s;
    // D800 to DFFF are surrogates and no characters of their own. Hexadecimal 110000, or 1114112,
    // is one past the last code point, and the twenty-digit number does not fit into 64 bits.
    QTest::newRow("numbers of no character stay")
        << u"&#xD800;&#xDFFF;&#x110000;&#1114112;&#99999999999999999999;"_s
        << u"&#xD800;&#xDFFF;&#x110000;&#1114112;&#99999999999999999999;"_s;
    // 1114111 is hexadecimal 10FFFF, the highest code point. In a QString it takes two code units,
    // a surrogate pair.
    QTest::newRow("the last character") << u"&#x10FFFF;&#1114111;"_s << u"\U0010FFFF\U0010FFFF"_s;
    QTest::newRow("no reference") << u"http://a/?b=c"_s << u"http://a/?b=c"_s;
}

void TestBookmarksImport::characterReferences()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(BookmarkReaders::decodeCharacterReferences(text), decoded);
}

// Append and merge are offered only when the front datafile has exactly three fields, one each for
// category, title and address. More fields rule it out just as fewer do.
void TestBookmarksImport::dialogFit_data()
{
    QTest::addColumn<int>("frontFields"); // -1: no datafile open
    QTest::addColumn<bool>("offered");
    QTest::newRow("no datafile") << -1 << false;
    QTest::newRow("three fields") << 3 << true;
    QTest::newRow("two fields") << 2 << false;
    QTest::newRow("four fields") << 4 << false;
}

void TestBookmarksImport::dialogFit()
{
    QFETCH(int, frontFields);
    QFETCH(bool, offered);
    if (frontFields >= 0) {
        QStringList names;
        for (int i = 0; i < frontFields; ++i)
            names.append(u"F%1"_s.arg(i));
        QVERIFY(m_windows.openDatafileWithFields(names));
    }
    // One property list and one HTML file, so that the fit is checked for both kinds of reader.
    for (int tag : { 5, 2 }) {
        ImportBookmarksController *sheet
            = openDialog(tag, fixture(tag == 5 ? "safari.plist" : "firefox-bookmarks.html"));
        QVERIFY(sheet);
        QCOMPARE(sheet->client(), tag);
        // Creating a new datafile is the choice the dialog opens with, also when the front
        // datafile would fit.
        QVERIFY(sheet->createNewIsOn());
        QCOMPARE(sheet->appendToCurrentButton()->isEnabled(), offered);
        QCOMPARE(sheet->mergeIntoCurrentButton()->isEnabled(), offered);
        QCOMPARE(
            sheet->currentDatafileNameField()->text(), offered ? u"front.qmx"_s : u"<No suitable datafile open>"_s);
        // Closed before the next round, which opens the dialog again with the other tag.
        sheet->cancel();
    }
}

void TestBookmarksImport::newDatafile_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("records");
    QTest::newRow("Firefox's bookmarks.html") << 2 << fixture("firefox-bookmarks.html") << firefoxBookmarks();
    QTest::newRow("Chromium reads the same HTML") << 3 << fixture("firefox-bookmarks.html") << firefoxBookmarks();
    QTest::newRow("Safari, binary") << 5 << fixture("safari-binary.plist") << safariBookmarks();
    QTest::newRow("an export with references in titles and folders")
        << 2 << fixture("references-bookmarks.html") << referencesBookmarks();
    QTest::newRow("a property list's references stay") << 5 << fixture("references.plist") << ReferencesPropertyList;
}

// Runs the whole way from the dialog's button to the saved file: the records are compared once in
// the new window and once more after the file has been read back.
void TestBookmarksImport::newDatafile()
{
    QFETCH(int, tag);
    QFETCH(QString, file);
    QFETCH(QStringList, records);
    ImportBookmarksController *sheet = openDialog(tag, file);
    QVERIFY(sheet);
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("okayButton")), Qt::LeftButton);

    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    const QStringList fieldNames { u"Category"_s, u"Title"_s, u"URL"_s };
    QCOMPARE(window->fieldNames(), fieldNames);
    // A property list's records hold all three fields, an empty category as the empty string.
    if (tag == 5)
        records.replaceInStrings(QRegularExpression(u"^<absent>"_s), QString());
    QCOMPARE(describedRecords(window), records);
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    // Imported records are marked for syncing. omniWebRecordsKeepTheirStamps checks the opposite
    // for tag 4.
    QVERIFY(window->currentRecord()->needsSync());

    // The new datafile was saved by the import itself, and exactly once. The path recorded here is
    // the one opened below.
    QCOMPARE(m_windows.savedTo().size(), 1);
    // Everything is closed first, so that the records compared next come from the file and not
    // from the window still open. The old window pointer is not used after this.
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    EditorWindowController *readBack
        = editor(HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
            m_windows.savedTo().first(), true));
    QVERIFY(readBack);
    QCOMPARE(readBack->fieldNames(), fieldNames);
    // Compares with the same list as before saving, so a field the record lacks must still be
    // lacking after the round trip and not come back as an empty string.
    QCOMPARE(describedRecords(readBack), records);
}

void TestBookmarksImport::appendAndMerge()
{
    // Three fields are enough for a fit although their names differ. Values go in by position: the
    // category into Name, the title into Phone, the address into Email.
    DatafileDocument *front = m_windows.openDatafile(); // Name, Phone, Email
    QVERIFY(front);
    EditorWindowController *window = editor(front);
    const QStringList before = describedRecords(window);

    ImportBookmarksController *sheet = openDialog(2, fixture("firefox-bookmarks.html"));
    QVERIFY(sheet);
    sheet->appendToCurrentButton()->setChecked(true);
    sheet->okay();
    QCOMPARE(describedRecords(window), before + firefoxBookmarks());
    QVERIFY(front->isDocumentEdited());
    // Importing into an open datafile marks it as edited but does not save it.
    QVERIFY(m_windows.savedTo().isEmpty());

    sheet = openDialog(2, fixture("firefox-bookmarks.html"));
    sheet->mergeIntoCurrentButton()->setChecked(true);
    sheet->okay();
    // The same six bookmarks were already appended, so merging must leave one copy of each. Both
    // lists are sorted because merging may change the order of the records.
    QStringList merged = describedRecords(window);
    QStringList expected = before + firefoxBookmarks();
    merged.sort();
    expected.sort();
    QCOMPARE(merged, expected);

    sheet = openDialog(5, fixture("safari.plist"));
    sheet->appendToCurrentButton()->setChecked(true);
    sheet->okay();
    // The cast is needed because QCOMPARE wants both sides of one type, and list sizes are
    // qsizetype.
    QCOMPARE(window->catalog()->count(), int(expected.size() + safariBookmarks().size()));

    QVERIFY(front->saveDocument());
    const QVariantMap root = HXPropertyList::readFile(front->fileName()).toMap();
    // Records is a dictionary in the saved file, so its size is the number of records written.
    QCOMPARE(root.value(u"Records"_s).toMap().size(), expected.size() + safariBookmarks().size());
}

// With tag 4 the imported records do not ask to be synced, unlike those newDatafile checks for the
// other tags. Both records are looked at, not only the shown one.
void TestBookmarksImport::omniWebRecordsKeepTheirStamps()
{
    const QString path = m_windows.writeFile(
        u"Bookmarks.html"_s, "<dl>\n<dt><a href=\"http://one/\">One</a>\n<dt><a href=\"http://two/\">Two</a>\n</dl>\n");
    ImportBookmarksController *sheet = openDialog(4, path);
    QVERIFY(sheet);
    sheet->okay();
    EditorWindowController *window = newestEditor();
    QCOMPARE(describedRecords(window), QStringList({ u"<absent>|One|http://one/"_s, u"<absent>|Two|http://two/"_s }));
    for (int i = 0; i < 2; ++i)
        QVERIFY(!window->recordAtIndex(i)->needsSync());
}

// Files that are refused before any dialog appears. The names "empty" and "binary" are
// placeholders: the test body writes those files, because the temporary folder is set up by
// init(), which runs after this function.
void TestBookmarksImport::reportBeforeDialog_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("file");
    QTest::newRow("truncated property list") << 5 << fixture("truncated.plist");
    QTest::newRow("root is an array") << 6 << fixture("root-array.plist");
    QTest::newRow("root has no keys") << 7 << fixture("empty-dictionary.plist");
    QTest::newRow("HTML file as a property list") << 5 << fixture("firefox-bookmarks.html");
    QTest::newRow("missing file") << 5 << fixture("missing.plist");
    QTest::newRow("empty HTML file") << 2 << u"empty"_s;
    QTest::newRow("HTML that is no text") << 1 << u"binary"_s;
}

void TestBookmarksImport::reportBeforeDialog()
{
    QFETCH(int, tag);
    QFETCH(QString, file);
    // The length 11 is passed because the bytes contain zeros, at which the constructor would
    // otherwise stop. The literal is split after \x7f since the E that follows is a hexadecimal
    // digit and would be read as part of the escape.
    if (file == u"empty"_s)
        file = m_windows.writeFile(u"empty.html"_s, QByteArray());
    else if (file == u"binary"_s)
        file = m_windows.writeFile(u"binary.html"_s,
            QByteArray("\x7f"
                       "ELF\0\0\0<DT>",
                11));
    QVERIFY(!openDialog(tag, file));
    // The alert is waited for, as it may come up only after control has returned to the event
    // loop.
    QTRY_VERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), u"No records were imported."_s);
    QCOMPARE(shownAlert()->informativeText(), u"Either the file was empty, or it had the wrong format."_s);
    QVERIFY(EditorWindowController::allControllers().isEmpty());
}

// The root of this file has keys, so it passes the check that stops empty-dictionary.plist, and
// the lack of bookmarks shows only after the dialog is confirmed.
void TestBookmarksImport::propertyListWithoutBookmarks()
{
    // The report follows the dialog, and nothing is made.
    ImportBookmarksController *sheet = openDialog(5, fixture("no-bookmarks.plist"));
    QVERIFY(sheet);
    sheet->okay();
    QTRY_VERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), u"No records were imported."_s);
    QVERIFY(EditorWindowController::allControllers().isEmpty());
    QVERIFY(m_windows.savedTo().isEmpty());
}

// The file has upper-case tags and tag 4 looks for lower-case ones, so the scan of a good file
// comes back empty. Unlike a property list without bookmarks, this leaves a window behind.
void TestBookmarksImport::htmlWithoutBookmarks()
{
    // The scan finds nothing: the report, and the new datafile stays open, unsaved, with one record.
    ImportBookmarksController *sheet = openDialog(4, fixture("firefox-bookmarks.html"));
    QVERIFY(sheet);
    sheet->okay();
    QTRY_VERIFY(shownAlert());
    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    QCOMPARE(window->catalog()->count(), 1);
    QVERIFY(window->datafileDocument()->fileName().isEmpty());
    QVERIFY(m_windows.savedTo().isEmpty());

    // Into a front datafile an empty record is added after the shown one.
    m_windows.cleanup();
    // Repeats by hand what the framework does between two rows, so the second half starts without
    // the window and the alert of the first. The framework's own cleanup() then ends this second
    // round.
    m_windows.init();
    DatafileDocument *front = m_windows.openDatafile();
    const int before = editor(front)->catalog()->count();
    sheet = openDialog(1, m_windows.writeFile(u"none.html"_s, "<HTML><BODY>Favorites</BODY></HTML>"));
    QVERIFY(sheet);
    sheet->appendToCurrentButton()->setChecked(true);
    sheet->okay();
    QTRY_VERIFY(shownAlert());
    // Exactly one record more, although no bookmark was found.
    QCOMPARE(editor(front)->catalog()->count(), before + 1);
}

// Supplies main() with a QApplication and runs the slots. The moc file is included below because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestBookmarksImport)
#include "tst_bookmarksimport.moc"
