#pragma once

#include "AddressBook.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DatafileWriter;

/// The record-making of the imports, on a datafile's writer and without any window: each loop adds
/// its records at the end of the catalog, fills and marks them. The window that runs an import keeps
/// itself painted and shows progress through the steps, then finishes the import (the writer's
/// `finishImport` and its own navigation).
namespace RecordImports {

/// What a loop tells whoever runs it; each may be left empty.
struct Steps
{
    /// Before each record.
    std::function<void()> poll;
    /// After each record is added and marked modified, before it is filled: how many so far.
    std::function<void(int count)> recordAdded;
    /// After each record is filled: true stops the loop after it.
    std::function<bool()> stop;
};

/// One record per message of the mailbox's bytes (split at `client`'s separator), its values by
/// position under the writer's fields. Returns the number of records made.
int importMailbox(DatafileWriter &writer, QByteArrayView bytes, int client, const Steps &steps = {});

/// One record per line of tab-delimited `content` (the first skipped when it names the fields), its
/// values by position; `malformed` is set when a line has more values than there are fields (the
/// rest is dropped). Returns the number of records made.
int importTabDelimited(
    DatafileWriter &writer, const QString &content, bool namesInFirstLine, bool *malformed, const Steps &steps = {});

/// The address book's people as records: one field per property (and per label of a property with
/// several values), the note as the free-form text.
class AddressBookImport
{
public:
    /// One value of one person: the field it goes to and its text.
    struct Entry
    {
        QString fieldName;
        QString fieldContent;
        bool operator==(const Entry &) const = default;
    };

    /// A person's entries in property order; new field names are appended to the list.
    QList<Entry> entriesForPerson(const AddressBook::Person &person);
    void addEntryToFieldNameList(const QString &name);
    void reorderFieldNameList();
    const QStringList &fieldNameList() const { return m_fieldNameList; }
    void clearFieldNameList() { m_fieldNameList.clear(); }

    /// The field name of one value of a multi-value property: the label without its standard
    /// markers, a space and the property's name; the property's name alone for an empty label.
    static QString fieldNameForLabel(const QString &label, const QString &property);

    /// Each person's entries, and the field names collected (a placeholder first, then reordered as
    /// the import orders them). None when `stop` answers true on the way.
    std::optional<QList<QList<Entry>>> collect(const QList<AddressBook::Person> &people,
        const std::function<bool()> &stop = {});
    /// Fills a datafile whose fields are `fieldNameList()` (placeholder first): one record per person,
    /// an empty one taken again for the next; each value in the first field of its name still empty.
    /// The placeholder's field definition is removed after. Returns the number of records made.
    int fillRecords(DatafileWriter &writer, const QList<QList<Entry>> &personEntries,
        const std::function<bool()> &stop = {});

private:
    QStringList m_fieldNameList;
};

} // namespace RecordImports
