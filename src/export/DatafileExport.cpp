/*
 * Turns records into tab-delimited or plain text and writes the result to a file. writeFile()
 * opens the target, lets its callback fill an EncodedWriter, then calls finish() and only after
 * that commits. The two write functions serve as the content of such a callback; they do no error
 * handling themselves, because the writer remembers a failed write until finish() reports it. The
 * remaining functions build a single record's text and the proposed file names.
 */
#include "DatafileExport.h"

#include "datafile/RecordData.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

#include <functional>

namespace DatafileExport {

namespace {
// Counted in UTF-16 units, not bytes: a full piece of 65536 units makes 131072 bytes in UTF-16.
constexpr qsizetype FlushSize = 1 << 16;

bool needsCleaning(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\t' || u == 0x2028 || u == 0x2029;
}

// Looks for a character to replace first, so that a value without one is appended without making a
// changed copy.
void appendCleaned(EncodedWriter &out, const QString &value)
{
    bool clean = true;
    for (QChar c : value)
        if (needsCleaning(c)) {
            clean = false;
            break;
        }
    out.append(clean ? value : cleaned(value));
}

struct Field
{
    QString identifier;
    QString name;
};

// Keeps the order of the fields, which becomes the column order. A missing key gives an empty
// string.
std::vector<Field> fieldList(const QVariantList &fields)
{
    std::vector<Field> list;
    list.reserve(fields.size());
    for (const QVariant &field : fields) {
        const QVariantMap definition = field.toMap();
        list.push_back({ definition.value(QStringLiteral("Identifier")).toString(),
            definition.value(QStringLiteral("Name")).toString() });
    }
    return list;
}
} // namespace

QString cleaned(const QString &value)
{
    // Each character is replaced one for one, so the length stays the same and a CR LF pair
    // becomes two spaces.
    QString result = value;
    for (QChar &c : result)
        if (needsCleaning(c))
            c = QLatin1Char(' ');
    return result;
}

EncodedWriter::EncodedWriter(QIODevice *device, bool utf16)
    : m_device(device)
    , m_utf16(utf16)
{
    m_buffer.reserve(FlushSize + 1024);
    // The mark goes through the buffer like any text, so even an export without records starts
    // with the bytes FF FE.
    if (m_utf16)
        m_buffer.append(QChar(QChar::ByteOrderMark));
}

void EncodedWriter::append(const QString &text)
{
    m_buffer.append(text);
    if (m_buffer.size() >= FlushSize)
        flush();
}

void EncodedWriter::append(QChar c)
{
    m_buffer.append(c);
    if (m_buffer.size() >= FlushSize)
        flush();
}

void EncodedWriter::flush()
{
    if (m_buffer.isEmpty())
        return;
    // Never split a surrogate pair between two pieces.
    qsizetype length = m_buffer.size();
    // The held-back half stays in the buffer and is joined by its partner from the next append.
    if (m_buffer.at(length - 1).isHighSurrogate())
        --length;
    const QStringView piece(m_buffer.constData(), length);
    QByteArray bytes;
    if (m_utf16) {
        bytes.resize(piece.size() * 2);
        char *to = bytes.data();
        // Writes the low byte first whatever the machine's own order is: U+20AC becomes AC 20.
        for (QChar c : piece) {
            const char16_t u = c.unicode();
            *to++ = char(u & 0xff);
            *to++ = char(u >> 8);
        }
    } else {
        bytes = piece.toUtf8();
    }
    // After one failed write nothing more is sent to the device, but the buffer is still emptied,
    // so it does not grow during the rest of the export.
    if (m_ok && m_device->write(bytes) != bytes.size())
        m_ok = false;
    m_buffer.remove(0, length);
}

bool EncodedWriter::finish()
{
    flush();
    // flush() keeps back a trailing high surrogate, and no partner can follow now, so it is
    // written by itself.
    if (!m_buffer.isEmpty()) { // a lone high surrogate at the very end
        const QByteArray bytes = m_utf16 ? QByteArray(reinterpret_cast<const char *>(m_buffer.utf16()), 2)
                                         : m_buffer.toUtf8();
        if (m_ok && m_device->write(bytes) != bytes.size())
            m_ok = false;
        m_buffer.clear();
    }
    return m_ok;
}

void writeTabDelimited(EncodedWriter &out, const QVariantList &fields, const QString &textName,
    const Records &records, const TabDelimitedOptions &options)
{
    const std::vector<Field> list = fieldList(fields);
    const QChar tab(QLatin1Char('\t'));
    if (options.includingFieldNames) {
        // Names are cleaned as the values are: a tab in a name would shift every column after it.
        for (size_t i = 0; i < list.size(); ++i) {
            if (i > 0)
                out.append(tab);
            appendCleaned(out, list[i].name);
        }
        if (!options.fieldContentOnly) {
            out.append(tab);
            appendCleaned(out, textName);
        }
        out.append(options.lineEnd);
    }
    for (const auto &record : records) {
        // A null record gives no line at all, not an empty one.
        if (!record)
            continue;
        const QVariantMap &values = record->fields();
        for (size_t i = 0; i < list.size(); ++i) {
            if (i > 0)
                out.append(tab);
            // A value the record lacks leaves its cell empty, but the tabs are still written, so
            // later columns keep their place. With B missing, fields A, B and C give "a", two
            // tabs, then "c".
            const auto found = values.constFind(list[i].identifier);
            if (found != values.constEnd())
                appendCleaned(out, found->toString());
        }
        if (!options.fieldContentOnly) {
            out.append(tab);
            appendCleaned(out, record->textString());
        }
        out.append(options.lineEnd);
    }
}

void writePlainText(EncodedWriter &out, const QVariantList &fields, const Records &records)
{
    const std::vector<Field> list = fieldList(fields);
    // Starts with a line feed because a record's text need not end with one.
    const QString rule = QStringLiteral("\n") + QString(20, QLatin1Char('_')) + QStringLiteral("\n\n");
    bool first = true;
    for (const auto &record : records) {
        if (!record)
            continue;
        if (!first)
            out.append(rule);
        // Set only once a record is really written, so null records at the front do not cause a
        // rule before the first text. Values are not cleaned here and keep their line breaks.
        first = false;
        const QVariantMap &values = record->fields();
        for (const Field &field : list) {
            out.append(field.name);
            out.append(QStringLiteral(": "));
            out.append(values.value(field.identifier).toString());
            out.append(QChar(QLatin1Char('\n')));
        }
        out.append(record->textString());
    }
}

bool writeFile(const QString &path, bool utf16, const std::function<void(EncodedWriter &)> &produce, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target in commit(). Leaving before
    // that keeps the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    EncodedWriter writer(&file, utf16);
    produce(writer);
    // Must come before commit(), since the last piece is still in the writer's buffer. The reason
    // is read before the writing is cancelled.
    if (!writer.finish()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString plainTextStringForRecord(
    const QVariantList &fields, const RecordData &record, const QString &fileNameFieldID, QString *fileName)
{
    QString text;
    const QVariantMap &values = record.fields();
    if (fileName)
        *fileName = values.value(fileNameFieldID).toString();
    for (const Field &field : fieldList(fields)) {
        if (field.identifier == fileNameFieldID)
            continue;
        text += field.name + QStringLiteral(":\t") + values.value(field.identifier).toString() + QLatin1Char('\n');
    }
    // The count includes the field used as file name. With Name and City, and Name as the file
    // name, the text is the City line, a blank line and the free-form text; with Name alone it is
    // just the free-form text.
    if (fields.size() > 1)
        text += QLatin1Char('\n');
    text += record.textString();
    return text;
}

QString titleWithoutExtension(const QString &title, const QString &suffix)
{
    const QString extension = QFileInfo(title).suffix();
    QString base = title;
    // The size test keeps a title that is nothing but an extension: ".qmx" stays whole, while
    // "a.b.qmx" becomes "a.b".
    if (!extension.isEmpty() && title.size() > extension.size() + 1)
        base.chop(extension.size() + 1);
    return base + suffix;
}

QString titleWithoutQmx(const QString &title, const QString &suffix)
{
    // Six characters leave room for two beyond the four of ".qmx": "Notes.qmx *" becomes "Notes
    // *", while a ".qmx" further to the front stays. Shorter titles are searched from their start.
    const qsizetype start = std::max<qsizetype>(0, title.size() - 6);
    QString tail = title.mid(start);
    tail.remove(QLatin1String(".qmx"));
    return title.left(start) + tail + suffix;
}

} // namespace DatafileExport
