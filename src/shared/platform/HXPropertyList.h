#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>

/// Property lists as the datafile format, the update reply and the defaults file use them.
///
/// Values are QVariants of exact type: QVariantMap (dict), QVariantList (array), QString (string),
/// qint64 (integer), double (real), bool (true/false), QDateTime in UTC (date), QByteArray (data).
/// Reading is strict: a malformed document is an error with its line, never a silent guess.
namespace HXPropertyList {

enum class Format { Xml, Binary, OpenStep };

struct ReadError
{
    QString message; ///< human-readable, with the line where one is known
    int line = 0; ///< 1-based line of the fault in text forms; 0 when not known
    int systemError = 0; ///< ENOMEM when the document could not be held in the memory left; else 0
};

/// Reads any form (XML, binary "bplist00", the old text form). On failure returns an invalid
/// QVariant and fills `error` when given.
QVariant read(const QByteArray &data, ReadError *error = nullptr, Format *format = nullptr);

/// Reads any form from a buffer the caller hands over; the XML form is parsed in place, which
/// saves a copy of a large file.
QVariant readOwned(QByteArray &&data, ReadError *error = nullptr, Format *format = nullptr);

/// Reads a whole file in one go; a missing or unreadable file is an error too.
QVariant readFile(const QString &path, ReadError *error = nullptr, Format *format = nullptr);

/// Turns a value just read into the caller's own form, in place. Given the values inside the containers
/// that a root dictionary holds: each entry of such a dictionary with its key, each item of such an
/// array with a null key, and the root's key of the container. It may run on several threads at once,
/// each on values of its own, and need not be given every such value (the binary and text forms give
/// it none): the caller takes both forms. It may give `key` an equal string of its own (one the new
/// value holds), so that the two are held once.
using ValueTransform = std::function<void(const QString &containerKey, QString &key, QVariant &value)>;

/// As readFile() above, with the values of the root's containers given to `transform` as they are
/// read, so that a large document is never held in both forms at once.
QVariant readFile(const QString &path, const ValueTransform &transform, ReadError *error = nullptr);

/// Writes the XML form in the original platform's layout (declaration, DOCTYPE, tab indentation,
/// sorted keys, UTC dates, base64 data). Returns an empty array when a value cannot be written
/// (an invalid QVariant or a type a property list cannot hold).
QByteArray writeXml(const QVariant &root);
/// As above, with the reason for an empty result in `error`.
QByteArray writeXml(const QVariant &root, QString *error);

/// Writes the XML form to `path` atomically (QSaveFile): on failure the old file stays intact and
/// `error` gets the write's own error text.
bool writeFile(const QString &path, const QVariant &root, QString *error = nullptr);

/// Type-strict equality of property-list values: a bool never equals an integer, "1" never equals 1.
/// Integer types count as one kind, as do real types; dates compare as instants; containers deeply.
bool strictEqual(const QVariant &a, const QVariant &b);

/// Gives the file open at `fd`, which is to replace `original`, the owner, group and extended
/// attributes of `original`, as `writeFile` does (best effort); for writers of their own bytes.
void keepFileAttributesOf(const QString &original, int fd);

} // namespace HXPropertyList
