#pragma once

#include <QString>
#include <QTextCharFormat>
#include <QTextDocumentFragment>

/// Attributed strings: a piece of rich text, as a text view inserts and hands it out.
namespace HXAttributedStringCategories {

/// An empty attributed string.
QTextDocumentFragment attributedString();
/// @p string without attributes.
QTextDocumentFragment attributedStringWithString(const QString &string);
/// @p string with @p attributes throughout.
QTextDocumentFragment attributedStringWithString(const QString &string, const QTextCharFormat &attributes);

} // namespace HXAttributedStringCategories
