#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

class RecordData;
class QIODevice;

/// The widget-free writers of the exports: tab-delimited text, plain text, and the names proposed for
/// their files. Records are handed over in selection order.
namespace DatafileExport {

using Records = std::vector<std::shared_ptr<RecordData>>;

/// A value made one line: line feed, carriage return, tab, U+2028 and U+2029 each become a space.
QString cleaned(const QString &value);

struct TabDelimitedOptions
{
    QString lineEnd = QStringLiteral("\n");
    bool utf16 = false;
    bool includingFieldNames = true;
    bool fieldContentOnly = false;
};

/// Streams text into a device through an encoder, in pieces: UTF-16 little-endian with a byte-order
/// mark, or UTF-8 without one.
class EncodedWriter
{
public:
    EncodedWriter(QIODevice *device, bool utf16);
    void append(const QString &text);
    void append(QChar c);
    /// Writes what is left; false when the device refused a write.
    bool finish();

private:
    void flush();
    QIODevice *m_device;
    bool m_utf16;
    bool m_ok = true;
    QString m_buffer;
};

/// The tab-delimited text: the optional name line, then one line per record.
void writeTabDelimited(EncodedWriter &out, const QVariantList &fields, const QString &textName,
    const Records &records, const TabDelimitedOptions &options);
/// The plain text: "Name: value" lines and the free-form text per record, records separated by a line
/// of 20 underscores.
void writePlainText(EncodedWriter &out, const QVariantList &fields, const Records &records);

/// Writes `produce`'s text to `path` whole or not at all (an earlier file stays intact on failure);
/// false with the reason in `error`.
bool writeFile(const QString &path, bool utf16, const std::function<void(EncodedWriter &)> &produce, QString *error);

/// One record's text for a file named after a field: every other field as "Name:\tvalue", a blank line
/// when there is more than one field, then the free-form text; `fileName` receives the named field's value.
QString plainTextStringForRecord(const QVariantList &fields, const RecordData &record,
    const QString &fileNameFieldID, QString *fileName);

/// The window title without its path extension, then `suffix` (".tab.txt").
QString titleWithoutExtension(const QString &title, const QString &suffix);
/// The window title with every ".qmx" lying within its last six characters removed, then `suffix`.
QString titleWithoutQmx(const QString &title, const QString &suffix);

} // namespace DatafileExport
