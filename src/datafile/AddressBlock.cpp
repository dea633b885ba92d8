/*
 * Turns a record into an address block in one of two ways, chosen by the settings. The free-form
 * way cuts a range of lines out of the record's text: a start line, given by number or found
 * through a marker, and an end set by a line count or the next blank line. The field way decodes a
 * stored layout of fixed text and tokens, fills the tokens from the record, and then removes the
 * gaps left by missing values. The same layout type also encodes itself back into the property
 * list that decoding accepts.
 */
#include "AddressBlock.h"

#include "DatafileSettingsData.h"
#include "RecordData.h"

#include "platform/HXPropertyList.h"
#include "platform/HXValue.h"

#include <QVariantMap>

#include <algorithm>

namespace {

const QString LayoutFormatKey = QStringLiteral("HXAddressBlockLayout");
const QString RunsKey = QStringLiteral("Runs");
const QString FieldIdentifierKey = QStringLiteral("FieldIdentifier");
const QString FieldNameKey = QStringLiteral("FieldName");
// Kept as a 64-bit integer because `decode` accepts the format number only as a LongLong.
constexpr qint64 LayoutFormat = 1;

bool isLineTerminator(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029)
        || c == QChar(0x0085);
}

/// The offset just after the line that starts at `start` (its terminator included; CRLF is one).
qsizetype endOfLine(const QString &text, qsizetype start)
{
    const qsizetype length = text.size();
    qsizetype i = start;
    while (i < length && !isLineTerminator(text.at(i)))
        ++i;
    if (i < length) {
        // Steps over the CR here and the LF below, so "a\r\nb" from 0 gives 3 rather than stopping
        // between the two.
        if (text.at(i) == QLatin1Char('\r') && i + 1 < length && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        ++i;
    }
    return i;
}

/// The offset where line `line` (from 1) starts; the text's length when it has fewer lines.
qsizetype startOfLine(const QString &text, int line)
{
    qsizetype start = 0;
    for (int n = 1; n < line && start < text.size(); ++n)
        start = endOfLine(text, start);
    return std::min(start, text.size());
}

} // namespace

void AddressBlockLayout::appendText(const QString &text)
{
    if (text.isEmpty())
        return;
    // `decode` appends through here as well, so neighbouring strings in stored data merge into one
    // run, and a layout read that way is encoded with fewer entries than it came with.
    if (!runs.isEmpty() && !runs.last().isToken)
        runs.last().text += text;
    else
        runs.append(Run::fixedText(text));
}

void AddressBlockLayout::appendToken(const QString &identifier, const QString &name)
{
    runs.append(Run::token(identifier, name));
}

std::optional<AddressBlockLayout> AddressBlockLayout::decode(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    const QVariant root = HXPropertyList::read(data);
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = root.toMap();
    const QVariant format = map.value(LayoutFormatKey);
    if (format.typeId() != QMetaType::LongLong || format.toLongLong() != LayoutFormat)
        return std::nullopt;
    const QVariant runs = map.value(RunsKey);
    if (runs.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    AddressBlockLayout layout;
    for (const QVariant &run : runs.toList()) {
        if (run.typeId() == QMetaType::QString) {
            layout.appendText(run.toString());
        } else if (run.typeId() == QMetaType::QVariantMap) {
            const QVariantMap token = run.toMap();
            layout.appendToken(HXValue::toString(token.value(FieldIdentifierKey)),
                HXValue::toString(token.value(FieldNameKey)));
        } else {
            // One run of an unknown type rejects the whole layout rather than yielding a partial
            // address.
            return std::nullopt;
        }
    }
    return layout;
}

QByteArray AddressBlockLayout::encode() const
{
    QVariantList list;
    for (const Run &run : runs) {
        if (run.isToken)
            list.append(QVariantMap { { FieldIdentifierKey, run.fieldIdentifier }, { FieldNameKey, run.fieldName } });
        else
            list.append(run.text);
    }
    return HXPropertyList::writeXml(QVariantMap { { LayoutFormatKey, LayoutFormat }, { RunsKey, list } });
}

namespace AddressBlock {

int lineFollowingLineWithString(const QString &marker, const QString &text)
{
    // An empty marker occurs nowhere (QString::indexOf would find it at 0).
    if (marker.isEmpty())
        return 0;
    const qsizetype position = text.indexOf(marker);
    if (position < 0)
        return 0;
    int line = 1;
    for (qsizetype start = 0; start < text.size(); start = endOfLine(text, start), ++line)
        if (position < start)
            return line;
    return 0;
}

QString freeformAddressBlock(const DatafileSettingsData &settings, const QString &original)
{
    if (original.size() < 2)
        return QString(QLatin1String(""));
    QString text = original;
    // CRLF has to go first: replacing single CRs before it would turn each CRLF into two line
    // feeds, which the search for a blank line below would take as the end of the block.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    int startLine = settings.addressStartsAtLineNumber()
        ? settings.addressBlockStartingLine()
        : lineFollowingLineWithString(settings.addressSpecialCharacter(), text);
    // A marker that isn't found gives 0, so the block then starts at the first line, as it does
    // for a zero or negative line number.
    startLine = std::max(startLine, 1);
    const qsizetype start = startOfLine(text, startLine);

    qsizetype end = text.size();
    if (settings.addressFixedLineCount()) {
        const int count = settings.addressBlockLineCount();
        if (count <= 0)
            return QString(QLatin1String(""));
        end = start;
        // Stops early when the text has fewer lines than asked for. In "A\nB\nC" from 0 with a
        // count of 2, `end` moves to 2 and then 4; the slice "A\nB\n" loses its last line feed
        // below.
        for (int n = 0; n < count && end < text.size(); ++n)
            end = endOfLine(text, end);
    } else {
        // The block ends before the first of the two line feeds; without a blank line it runs to
        // the end of the text.
        const qsizetype emptyLine = text.indexOf(QLatin1String("\n\n"), start);
        if (emptyLine >= 0)
            end = emptyLine;
    }
    QString block = text.mid(start, end - start);
    if (block.endsWith(QLatin1Char('\n')))
        block.chop(1);
    return block.isEmpty() ? QString(QLatin1String("")) : block;
}

std::optional<QString> contentOfField(const QVariantList &fields, const QString &name, const RecordData *record)
{
    if (!record)
        return std::nullopt;
    for (const QVariant &field : fields) {
        const QVariantMap definition = field.toMap();
        if (HXValue::toString(definition.value(QStringLiteral("Name"))) != name)
            continue;
        const QString value = record->fieldValue(HXValue::toString(definition.value(QStringLiteral("Identifier"))));
        // An empty value ends the search, so a later field of the same name isn't tried.
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

QString fieldBasedAddressBlock(const DatafileSettingsData &settings, const RecordData *record)
{
    const std::optional<AddressBlockLayout> layout = AddressBlockLayout::decode(settings.addressBlockLayout());
    if (!layout)
        return QString(QLatin1String(""));
    const QVariantList fields = settings.fields();
    QString text;
    for (const AddressBlockLayout::Run &run : layout->runs) {
        if (run.isToken) {
            // A token without a value adds nothing, but the fixed text around it stays, even when
            // there is no record at all; the cleanup below deals with what that leaves.
            if (const std::optional<QString> value = contentOfField(fields, run.fieldName, record))
                text += *value;
        } else {
            text += run.text;
        }
    }

    // Remove the lines that missing values left empty, one pattern at a time, until none is left.
    const QString emptyLine = QStringLiteral("\n\n");
    const QString spaceLine = QStringLiteral("\n \n");
    const QString commaStart = QStringLiteral("\n, ");
    const QString lineFeed = QStringLiteral("\n");
    // Each replacement can create another pattern, so the checks restart after every one; they end
    // because each replacement shortens the text. With company and city missing, "Ann\n\n, NY"
    // becomes "Ann\n, NY" and then "Ann\nNY". Blank lines inside fixed text or field values
    // collapse too.
    for (;;) {
        if (text.contains(emptyLine))
            text.replace(emptyLine, lineFeed);
        else if (text.contains(spaceLine))
            text.replace(spaceLine, lineFeed);
        else if (text.contains(commaStart))
            text.replace(commaStart, lineFeed);
        else
            break;
    }
    // At most one line feed can lead here, since the loop has already reduced doubled ones.
    if (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QString addressBlockForRecord(const DatafileSettingsData &settings, const RecordData *record)
{
    if (settings.addressInText())
        return record ? freeformAddressBlock(settings, record->textString()) : QString(QLatin1String(""));
    return fieldBasedAddressBlock(settings, record);
}

} // namespace AddressBlock
