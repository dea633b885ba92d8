#pragma once

#include <QByteArray>
#include <QString>

/// Length-prefixed byte strings in the Mac Roman encoding, as older file formats store them.
namespace HXPascalStringCategories {

/// The text of @p pascalString: its first byte gives the length of the Mac Roman bytes that follow
/// (only the bytes actually present are read).
QString stringWithPascalString(const QByteArray &pascalString);
/// Writes @p string into @p buffer as a length byte followed by at most @p maxLength characters in
/// Mac Roman (a @p maxLength outside 1 to 255 means 255). False, leaving @p buffer alone, when a
/// character has no Mac Roman form.
bool getPascalString(const QString &string, QByteArray *buffer, int maxLength);

} // namespace HXPascalStringCategories
