/*
 * Builds rich-text fragments from plain strings; the formatted version writes into a temporary
 * document and copies its content out.
 */
#include "HXAttributedStringCategories.h"

#include <QTextCursor>
#include <QTextDocument>

namespace HXAttributedStringCategories {

QTextDocumentFragment attributedString()
{
    return QTextDocumentFragment();
}

QTextDocumentFragment attributedStringWithString(const QString &string)
{
    return QTextDocumentFragment::fromPlainText(string);
}

QTextDocumentFragment attributedStringWithString(const QString &string, const QTextCharFormat &attributes)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(string, attributes);
    // Inserting leaves nothing selected, and selection() would then give an empty fragment.
    cursor.select(QTextCursor::Document);
    return cursor.selection();
}

} // namespace HXAttributedStringCategories
