#pragma once

#include "formats/AddressBook.h"
#include "formats/RecordImports.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class ImportWindow;

/// Copies every person of the address book into a new datafile: one record per person, one field
/// per property (and per label of a property with several values), the note as the free-form text.
/// No panel, no dialog; made anew for each import.
class ImportAddressBookController : public RecordImports::AddressBookImport
{
public:
    static std::unique_ptr<ImportAddressBookController> controller();

    /// Imports the book of the folder the user default names (`AddressBook::folderPath`).
    void importAddressBookFile(QObject *sender);
    /// Imports these people as the book's, in order; the new datafile's window controller, or none
    /// when nothing was made.
    ImportWindow *importPeople(const QList<AddressBook::Person> &people);
};
