#pragma once

#include <QString>

/// Utilities on strings (the string utility category of the shared library).
namespace HXStringCategories {

/// A new UUID in the standard textual form: 36 characters, upper-case hexadecimal digits in groups
/// of 8-4-4-4-12 joined by "-"; different on every call.
QString universallyUniqueIdentifier();

} // namespace HXStringCategories
