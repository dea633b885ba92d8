#pragma once

#include "formats/AddressBook.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class EditorWindowController;

/// Copies every person of the address book into a new datafile: one record per person, one field
/// per property (and per label of a property with several values), the note as the free-form text.
/// No panel, no dialog; made anew for each import.
class ImportAddressBookController
{
public:
    /// One value of one person: the field it goes to and its text.
    struct Entry
    {
        QString fieldName;
        QString fieldContent;
        bool operator==(const Entry &) const = default;
    };

    static std::unique_ptr<ImportAddressBookController> controller();

    /// Imports the book of the folder the user default names (`AddressBook::folderPath`).
    void importAddressBookFile(QObject *sender);
    /// Imports these people as the book's, in order; the new datafile's window controller, or none
    /// when nothing was made.
    EditorWindowController *importPeople(const QList<AddressBook::Person> &people);

    /// A person's entries in property order; new field names are appended to the list.
    QList<Entry> entriesForPerson(const AddressBook::Person &person);
    void addEntryToFieldNameList(const QString &name);
    void reorderFieldNameList();
    const QStringList &fieldNameList() const { return m_fieldNameList; }

    /// The field name of one value of a multi-value property: the label without its standard
    /// markers, a space and the property's name; the property's name alone for an empty label.
    static QString fieldNameForLabel(const QString &label, const QString &property);

private:
    QStringList m_fieldNameList;
};
