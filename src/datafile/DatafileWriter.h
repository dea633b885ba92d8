#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class DatafileRecordsData;
class DatafileSettingsData;
class RecordData;
class SubsetSortedData;

/// Writes records into the model of one datafile (its settings, records and catalog) without any
/// window: the imports add and fill records and finish, Merge brings another datafile's records in,
/// and the exchange takes its merged records under the writer's hold. It also holds who writes now
/// (an import or a merge, an exchange over Wi-Fi or the online disk, or none), which the commands ask
/// before they start: no import or merge during an exchange, no exchange during an import or merge.
///
/// A datafile window observes it (`Observer`): it shows what the writer did to the records it shows,
/// and follows the hold. The writer links Qt Core and Gui only.
class DatafileWriter
{
public:
    /// Who writes the datafile's records now.
    enum class Writing { None, Import, Merge, WiFiExchange, OnlineDiskExchange };

    /// What a window showing the datafile does around the writer's changes. Each call comes from the
    /// main thread, in the writer's own step; the defaults do nothing.
    class Observer
    {
    public:
        virtual ~Observer() = default;
        /// Before the selection is reset to every record: the record being edited is stored.
        virtual void writerWillSelectAllRecords() { }
        /// After it: the shown record is loaded again.
        virtual void writerDidSelectAllRecords() { }
        /// Records left the datafile (duplicates): the tables reload; a shown record among them goes.
        virtual void writerDidRemoveRecords(const QStringList &identifiers) { Q_UNUSED(identifiers) }
        /// The hold changed from `previous` to the writer's `writing()`.
        virtual void writerDidChangeWriting(Writing previous) { Q_UNUSED(previous) }
    };

    /// Holds the writer for one operation while it lives; `held()` says whether it got it.
    class Hold
    {
    public:
        Hold(DatafileWriter *writer, Writing writing);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        bool held() const { return m_held; }

    private:
        DatafileWriter *m_writer;
        Writing m_writing;
        bool m_held = false;
    };

    DatafileWriter() = default;
    DatafileWriter(std::shared_ptr<DatafileSettingsData> settings, std::shared_ptr<DatafileRecordsData> records,
        std::shared_ptr<SubsetSortedData> catalog);

    /// The model written to; the document sets it anew whenever one of its three objects is replaced.
    void setModel(std::shared_ptr<DatafileSettingsData> settings, std::shared_ptr<DatafileRecordsData> records,
        std::shared_ptr<SubsetSortedData> catalog);
    DatafileSettingsData *settings() const { return m_settings.get(); }
    DatafileRecordsData *records() const { return m_records.get(); }
    SubsetSortedData *catalog() const { return m_catalog.get(); }

    // Who writes now.
    Writing writing() const { return m_writing; }
    /// Whether `writing` may start now: only while nobody writes.
    bool mayBegin(Writing writing) const { return writing != Writing::None && m_writing == Writing::None; }
    /// Takes the hold for `writing`; false (nothing changes) while somebody writes.
    bool begin(Writing writing);
    /// Gives the hold back; nothing when `writing` does not hold it.
    void end(Writing writing);
    void addObserver(Observer *observer);
    void removeObserver(Observer *observer);

    // Imports.
    /// A new record at the end of the catalog: stored under its identifier and appended to the catalog
    /// without rebuilding the selection. The caller fills it, then marks it modified.
    std::shared_ptr<RecordData> addImportedRecord();
    /// One new field definition per name: a new "Identifier", the "Name" and "Width" 150.0.
    static QVariantList fieldDefinitions(const QStringList &names);
    /// Stores `values` by position under the identifiers of `fields` (the datafile's field definitions).
    static void storeValues(RecordData &record, const QVariantList &fields, const QList<QStringView> &values);
    /// The import's model steps after at least one record: the selection rebuilt, every record selected
    /// (around `window`'s store and load), and the duplicates removed when merging. The window then
    /// shows the first record.
    void finishImport(bool merge, Observer *window = nullptr);

    /// Select All on the model: select-all criteria, stored in the settings, and a selection step with
    /// them; `window` stores its record before and loads it after.
    void selectAllRecords(Observer *window = nullptr);
    /// Removes records equal to an earlier one (catalog order, then the rest by identifier) in every
    /// field value and the free-form text; a record without text never matches. With removals the
    /// catalog keeps the others, all selected, in whole-record order; without, it keeps its entries and
    /// takes the whole-record criteria. Returns how many went; `window` learns which.
    int stripDuplicateRecords(Observer *window = nullptr);
    /// Sorts the catalog by the whole record.
    void sortByWholeRecord();

    // Merging another datafile.
    /// What a merge takes from the other datafile: its records in its catalog order (once each, then those
    /// its catalog does not name, by identifier) and its field identifiers.
    struct MergeSource
    {
        enum Refusal { None, IntoItself, CannotRead, FieldCountDiffers };
        Refusal refusal = None;
        QString error; // CannotRead: the system's or the reader's reason
        int sourceFieldCount = 0;
        int ownFieldCount = 0;
        QVariantMap root;
        QVariantMap records;
        QVariantList catalog;
        QVariantList fields;
        QStringList order;
    };
    /// Reads the datafile at `path` for a merge into this one, saved at `ownPath`; `refusal` says why it
    /// cannot be merged.
    MergeSource readMergeSource(const QString &path, const QString &ownPath) const;
    /// Adds a new record for each of the source's records: its text and the values of the fields at the
    /// same positions (strings, and numbers as text). Mode 1 puts them before every record here, in the
    /// source's order, mode 0 after. Rebuilds the selection; `progress` gets each record's share of 95.
    /// Returns how many were added. The source's tree is freed on a worker thread.
    int mergeRecords(MergeSource &&source, int mode, const std::function<void(double)> &progress = {});
    /// The whole merge without a window: reads, adds, and removes duplicates in mode 0. Returns the new
    /// records kept (added less removed), or the refusal.
    struct MergeResult
    {
        MergeSource::Refusal refusal = MergeSource::None;
        QString error;
        int added = 0;
        int removed = 0;
    };
    MergeResult mergeDatafile(const QString &path, int mode, const QString &ownPath = QString());

    // The exchange.
    /// Runs the exchange's merge of the phone's copy into the records: under the exchange's hold, or
    /// under one taken for the call when nobody writes. Refused (none) while an import or a merge holds
    /// the writer.
    template <class Merge> auto takeExchangeRecords(Merge &&merge) -> std::optional<decltype(merge())>
    {
        if (m_writing == Writing::WiFiExchange || m_writing == Writing::OnlineDiskExchange)
            return merge();
        const Hold hold(this, Writing::WiFiExchange);
        if (!hold.held())
            return std::nullopt;
        return merge();
    }

private:
    std::shared_ptr<DatafileSettingsData> m_settings;
    std::shared_ptr<DatafileRecordsData> m_records;
    std::shared_ptr<SubsetSortedData> m_catalog;
    Writing m_writing = Writing::None;
    QList<Observer *> m_observers;
};
