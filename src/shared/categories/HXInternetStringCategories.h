#pragma once

#include <QString>

/// Utilities on strings that hold web addresses.
namespace HXInternetStringCategories {

/// Every percent escape replaced by the character it stands for (escapes read as UTF-8); the string
/// as it is when the escapes do not make valid UTF-8.
QString stringByReplacingPercentEscapes(const QString &string);
/// Characters that may not stand in a web address (spaces, quotes, angle brackets, non-ASCII ...)
/// replaced by percent escapes of their UTF-8 bytes; reserved characters and "%" stay.
QString stringByAddingPercentEscapes(const QString &string);
/// `stringByCleaningURLWithDefaultScheme` with no default scheme.
QString stringByCleaningURL(const QString &string);
/// A usable address from what a user typed: the scheme (up to and including "://", else
/// @p defaultScheme, else "http://"), the host (up to the first "/"; a host without "." becomes
/// "www.<host>.com" unless the scheme is "file://") and the path ("/" when there is none). The
/// empty string stays empty.
QString stringByCleaningURLWithDefaultScheme(const QString &string, const QString &defaultScheme);

} // namespace HXInternetStringCategories
