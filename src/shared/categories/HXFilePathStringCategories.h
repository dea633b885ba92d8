#pragma once

#include <QString>

/// Utilities on strings that hold file paths and file names.
namespace HXFilePathStringCategories {

/// @p name made fit to be one file name: leading and trailing spaces removed, every "/" and ":"
/// (and NUL) replaced by "-". @p defaultName when nothing is left, or when what is left is "." or
/// "..", which would name a folder rather than a file in it.
QString stringByCleaningFilenameWithDefault(const QString &name, const QString &defaultName);
/// @p path with the cleaned form of @p name appended as its last component.
QString stringByAppendingPathComponent(const QString &path, const QString &name, const QString &defaultName);
/// The last component of @p path with its extension (the text from its last ".") removed; a leading
/// "." (as in ".profile") is not an extension.
QString lastPathComponentWithoutExtension(const QString &path);
/// @p path with "~" inserted before the extension of its last component ("name~.ext").
QString backupFilePath(const QString &path);
/// @p path standardised ("~" expanded, "." and ".." resolved), with every missing folder along it
/// created from the root down; returns the standardised path.
QString validatedDirectoryPath(const QString &path);
/// The folder part of @p path made valid as above, with the last component appended again.
QString validatedFilePath(const QString &path);

} // namespace HXFilePathStringCategories
