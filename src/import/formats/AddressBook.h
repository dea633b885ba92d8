#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

/// The address book of the desktop: a folder of vCard files (a vdir, as khard and vdirsyncer keep
/// it, or exports dropped into it), each ".vcf" directly in it a file of one or more people. Its
/// people answer property values by the names and in the shapes the address-book import expects:
/// single values (text, dates, numbers, data) and multi-values of labelled texts, dates or
/// address dictionaries, with the standard labels marked as "_$!<Home>!$_".
namespace AddressBook {

/// An address: its parts in order ("Street", "City", "State", "ZIP", "Country"), only those given.
struct Dictionary
{
    QList<std::pair<QString, QVariant>> entries;
};

/// The values of a property that can hold several, each with its label (possibly empty).
struct MultiValue
{
    struct Element
    {
        QString label;
        QVariant value; ///< a QString, a QDateTime or a Dictionary
    };
    QList<Element> elements;
};

class Person
{
public:
    /// The value of a property; invalid when the person has none.
    QVariant valueForProperty(const QString &property) const { return m_values.value(property); }
    void setValue(const QString &property, const QVariant &value) { m_values.insert(property, value); }
    /// Adds a labelled value to a multi-value property.
    void addValue(const QString &property, const QString &label, const QVariant &value);

private:
    QHash<QString, QVariant> m_values;
};

/// The property names a person may have, in the book's own order.
const QStringList &personProperties();

/// The folder of the book: the user default "AddressBookFolder" ("~" expanded), else "contacts" in
/// the XDG data folder.
QString folderPath();
/// The people of the book at `folder`, files by name (case-insensitively), cards in file order; a
/// missing or unreadable folder is an empty book.
QList<Person> people(const QString &folder);
/// The people of one vCard file's bytes.
QList<Person> peopleFromVCards(const QByteArray &bytes);

/// A date as the original platform describes one: "yyyy-MM-dd HH:mm:ss ±hhmm".
QString description(const QDateTime &date);

} // namespace AddressBook

Q_DECLARE_METATYPE(AddressBook::Dictionary)
Q_DECLARE_METATYPE(AddressBook::MultiValue)
