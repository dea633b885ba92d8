#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

class RecordData;
class DatafileSettingsData;

/// A record text as the Basic layout prints it: plain text with the ranges set in the bold face.
struct ComposedText
{
    struct Range
    {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Range &other) const { return start == other.start && length == other.length; }
    };
    QString text;
    QList<Range> boldRanges;
    /// Positions of the line breaks between records, in order: the print view keeps a paragraph from
    /// one to the next and lays every other line break out as a line separator.
    QList<qsizetype> recordBreaks;
};

/// Composes the Basic layout's text of records: an optional number line, one "Name: value" line per
/// field and the free-form text under its label.
class BasicPrintComposer
{
public:
    struct Options
    {
        bool printRecordNumbers = false;
        bool dontPrintEmptyFields = false;
        bool printBoldFieldNames = false;
        /// The free-form text's label ("TextName").
        QString textName;
    };

    /// Field definitions in order (every field, shown or hidden). Bold is off without fields.
    BasicPrintComposer(const QVariantList &fields, const Options &options);
    /// The options of a datafile's settings.
    static Options optionsFromSettings(const DatafileSettingsData &settings);

    /// Appends the text of `record`, numbered `number` (its selection position + 1), to `out`; its bold
    /// ranges are placed at the record's offset in the whole text.
    void appendRecord(const RecordData &record, int number, ComposedText *out) const;
    /// The text of several records in order, separated by the rule of hyphens; numbered from 1.
    ComposedText continuousText(const std::vector<std::shared_ptr<RecordData>> &records) const;

    /// "\n\n", 50 hyphens, "\n\n".
    static QString separator();
    bool hasFields() const { return !m_fields.empty(); }

private:
    struct Field
    {
        QString identifier;
        QString name;
    };
    std::vector<Field> m_fields;
    Options m_options;
    QString m_recordNumberFormat;
    qsizetype m_recordNumberLabelLength = 0;
};
