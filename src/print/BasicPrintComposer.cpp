/*
 * Turns records into one plain text and notes, while appending, which character ranges are bold
 * and where one record gives way to the next. continuousText() calls appendRecord() for each
 * record that is not null; a single record can go to appendRecord() directly. Text is only added
 * at the end, so an offset taken from its size stays valid as more follows.
 */
#include "BasicPrintComposer.h"

#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"

#include <QCoreApplication>

BasicPrintComposer::BasicPrintComposer(const QVariantList &fields, const Options &options)
    : m_options(options)
{
    m_fields.reserve(fields.size());
    for (const QVariant &field : fields) {
        const QVariantMap definition = field.toMap();
        m_fields.push_back({ definition.value(QStringLiteral("Identifier")).toString(),
            definition.value(QStringLiteral("Name")).toString() });
    }
    if (m_fields.empty())
        m_options.printBoldFieldNames = false;
    m_recordNumberFormat = QCoreApplication::translate("Localizable", "Record number: %d\n\n");
    // The label is translated apart from the format, so this length fits the bold range only while
    // the translated format begins with the translated label; in English it is 14.
    m_recordNumberLabelLength = QCoreApplication::translate("Localizable", "Record number:").size();
}

BasicPrintComposer::Options BasicPrintComposer::optionsFromSettings(const DatafileSettingsData &settings)
{
    Options options;
    options.printRecordNumbers = settings.basicViewPrintRecordNumbers();
    options.dontPrintEmptyFields = settings.basicViewDontPrintEmptyFields();
    options.printBoldFieldNames = settings.basicViewPrintBoldFieldNames();
    options.textName = settings.textName();
    return options;
}

QString BasicPrintComposer::separator()
{
    return QStringLiteral("\n\n") + QString(50, QLatin1Char('-')) + QStringLiteral("\n\n");
}

void BasicPrintComposer::appendRecord(const RecordData &record, int number, ComposedText *out) const
{
    QString &text = out->text;
    const bool bold = m_options.printBoldFieldNames;
    if (m_options.printRecordNumbers) {
        if (bold)
            out->boldRanges.append({ text.size(), m_recordNumberLabelLength });
        QString line = m_recordNumberFormat;
        line.replace(QLatin1String("%d"), QString::number(number));
        text += line;
    }
    const QVariantMap &values = record.fields();
    for (const Field &field : m_fields) {
        const QString value = values.value(field.identifier).toString();
        if (value.isEmpty() && m_options.dontPrintEmptyFields)
            continue;
        // The extra 1 takes in the colon: for "City" at offset 20 the range starts at 20 and is 5
        // long.
        if (bold)
            out->boldRanges.append({ text.size(), field.name.size() + 1 });
        text += field.name;
        text += QLatin1String(": ");
        text += value;
        text += QLatin1Char('\n');
    }
    const QString &freeform = record.textString();
    if (freeform.isEmpty())
        return;
    if (!m_fields.empty()) {
        text += QLatin1Char('\n');
        if (bold)
            out->boldRanges.append({ text.size(), m_options.textName.size() + 1 });
        text += m_options.textName;
        text += QLatin1String(":\n");
    }
    text += freeform;
}

ComposedText BasicPrintComposer::continuousText(const std::vector<std::shared_ptr<RecordData>> &records) const
{
    ComposedText out;
    const QString rule = separator();
    int number = 0;
    bool first = true;
    for (const auto &record : records) {
        // Counted before the null check, so a null record leaves a gap: with the second of three
        // null, the others are numbered 1 and 3.
        ++number;
        if (!record)
            continue;
        if (!first) {
            // Marks the first line break of the rule about to be added; the rule's other three are
            // not recorded.
            out.recordBreaks.append(out.text.size());
            out.text += rule;
        }
        first = false;
        appendRecord(*record, number, &out);
    }
    return out;
}
