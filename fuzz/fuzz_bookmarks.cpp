// The bookmark readers: the input decoded as text and scanned as an HTML bookmarks file (both tag
// forms), its character references decoded, and, read as a property list, walked as Safari and as
// Camino or Demeter bookmarks.
#include "FuzzAbort.h"

#include "categories/HXTextReading.h"
#include "import/formats/BookmarkReaders.h"
#include "platform/HXPropertyList.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = HXTextReading::decode(bytes).value_or(QString::fromLatin1(bytes));
    for (bool omniWeb : { false, true }) {
        for (const BookmarkReaders::Bookmark &bookmark : BookmarkReaders::scanHtmlBookmarks(text, omniWeb))
            FUZZ_REQUIRE(bookmark.category.isEmpty() || bookmark.category.endsWith(u' '),
                "a category without its closing space");
    }
    const QString decoded = BookmarkReaders::decodeCharacterReferences(text);
    if (!text.contains(u'&'))
        FUZZ_REQUIRE(decoded == text, "text without references changed");
    BookmarkReaders::removeLastFolder(text);

    const QVariant root = HXPropertyList::read(bytes);
    if (root.typeId() == QMetaType::QVariantMap) {
        BookmarkReaders::processSafariBookmarks(root.toMap());
        BookmarkReaders::processCaminoDemeterBookmarks(root.toMap());
    }
    return 0;
}
