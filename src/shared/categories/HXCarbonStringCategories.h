#pragma once

#include <QString>

/// Strings and file references. A file reference here is the file's absolute path; an alias is a
/// symbolic link; a file's kind comes from the MIME database.
namespace HXCarbonStringCategories {

/// The path of @p fileReference; null when it is empty, no longer names an existing item, or takes
/// 1024 bytes or more in UTF-8.
QString stringWithFSRef(const QString &fileReference);
/// Fills @p fileReference (when given) with a reference to the file or folder at @p path; false when
/// @p path names no existing item.
bool getFSRef(const QString &path, QString *fileReference);
/// @p path with a symbolic link at its end resolved (through a chain of links): the final target's
/// path when it is a link, @p path itself when it is not; null when it cannot be resolved (a missing
/// item, a dangling link or a loop).
QString resolveAliasFile(const QString &path);
/// Fills @p fileSpecification (when given) for @p path. A missing file is first created when
/// @p createIfMissing, holding one space, readable and writable by its owner only. True on success.
bool getFSSpec(const QString &path, QString *fileSpecification, bool createIfMissing);
/// The kind of the file as a file manager shows it ("plain text document", "folder"): "unknown"
/// when nothing is known about its type, "???" when it cannot be looked at (missing).
QString pathFileKind(const QString &path);

} // namespace HXCarbonStringCategories
