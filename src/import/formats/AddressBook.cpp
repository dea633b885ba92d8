/*
 * Reads the vCard files of a contacts folder into Person objects whose property names and labels
 * follow the Apple address book. Each file's bytes are split into cards by VCardReader, and each
 * card becomes one Person through a chain of property names. Single values are set directly, while
 * phones, addresses and the like gather in labelled lists. Dates become QDateTime where they can
 * be parsed and stay text otherwise. Files that cannot be read are passed over, so the result is
 * whatever could be had.
 */
#include "AddressBook.h"

#include "VCardReader.h"
#include "categories/HXFileManagerCategories.h"
#include "platform/HXUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <new>

namespace AddressBook {

namespace {

// Wraps a name in the address book's marking for built-in labels: "Home" becomes "_$!<Home>!$_".
// Labels a user typed are kept without it.
QString standardLabel(const char *name)
{
    return QStringLiteral("_$!<") + QLatin1String(name) + QStringLiteral(">!$_");
}

/// The label of a value without an "itemN.X-ABLabel": from its TYPE parameters.
QString labelFromTypes(const QStringList &types)
{
    // The comparisons are case-sensitive, so the types must arrive in lower case. The order
    // decides when several are present: "home,fax" gives HomeFAX and "work,cell" gives Mobile,
    // since home and work alone are tested later. No known type gives an empty label.
    const bool home = types.contains(QLatin1String("home"));
    const bool work = types.contains(QLatin1String("work"));
    if (types.contains(QLatin1String("fax")))
        return standardLabel(home ? "HomeFAX" : work ? "WorkFAX" : "Fax");
    if (types.contains(QLatin1String("cell")))
        return standardLabel("Mobile");
    if (types.contains(QLatin1String("pager")))
        return standardLabel("Pager");
    if (types.contains(QLatin1String("main")))
        return standardLabel("Main");
    if (home)
        return standardLabel("Home");
    if (work)
        return standardLabel("Work");
    if (types.contains(QLatin1String("other")))
        return standardLabel("Other");
    return QString();
}

/// A vCard date, time or date-time, in the forms of RFC 6350 (basic or extended): "19700412",
/// "1970-04-12", "1985-04", "1985", "--0412", "--04", "---12", a time after "T" ("T14", "T1430",
/// "T143000", "T-30", "T--05", seconds with a fraction), with a zone ("Z", "-05", "-0500", "-05:00")
/// or none (UTC), and a date and a time joined by "T" ("20090808T1430-0500", "1996-04-15T23:10:00Z").
/// What is not written counts as its first value: January, the first day, midnight; a missing year is
/// 1604, the year the original platform's address book gives a date without one. None when the text
/// is no such value.
std::optional<QDateTime> parseDate(const QString &text)
{
    // Groups 1 to 3 are year, month and day; 4 is the month of "1985-04"; 5 and 6 are month and
    // day without a year; 7 is a day alone. "198504" matches nothing, as a month without a day
    // needs its hyphen.
    static const QRegularExpression dateForm(
        QStringLiteral("^(?:(\\d{4})(?:-?(\\d{2})-?(\\d{2})|-(\\d{2}))?|--(\\d{2})(?:-?(\\d{2}))?|---(\\d{2}))$"));
    // Groups 1 to 3 are hour, minute and second; 4 and 5 are minute and second after "-"; 6 is the
    // second after "--"; 7 is the zone. A fraction of a second is matched but not captured, so it
    // is dropped.
    static const QRegularExpression timeForm(QStringLiteral("^(?:(\\d{2})(?::?(\\d{2})(?::?(\\d{2})(?:[.,]\\d+)?)?)?"
                                                            "|-(\\d{2})(?::?(\\d{2}))?|--(\\d{2}))"
                                                            "(Z|[+-]\\d{2}(?::?\\d{2})?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString value = text.trimmed();
    const qsizetype t = value.indexOf(QLatin1Char('T'), 0, Qt::CaseInsensitive);
    const QString datePart = t < 0 ? value : value.left(t);
    const QString timePart = t < 0 ? QString() : value.mid(t + 1);
    // Refuses empty text and a "T" with nothing after it; "T14" passes with an empty date part.
    if ((datePart.isEmpty() && timePart.isEmpty()) || (t >= 0 && timePart.isEmpty()))
        return std::nullopt;
    // A group that took no part in the match has length 0 and yields the value for what is absent.
    const auto number = [](const QRegularExpressionMatch &match, int group, int absent) {
        return match.capturedLength(group) > 0 ? match.captured(group).toInt() : absent;
    };

    // 1604 is a leap year, so a birthday of "--0229" stays a valid date. A time without a date
    // falls on the first of January of that year.
    QDate date(1604, 1, 1);
    if (!datePart.isEmpty()) {
        const QRegularExpressionMatch match = dateForm.match(datePart);
        if (!match.hasMatch())
            return std::nullopt;
        const int year = number(match, 1, 1604);
        // Whether a year was written decides which groups count. "1985-04" takes month 4 from
        // group 4 and day 1; "--0412" takes 4 and 12 from groups 5 and 6; "---12" has only group 7
        // and gives 12 January 1604.
        const int month = match.capturedLength(1) > 0 ? number(match, 2, number(match, 4, 1)) : number(match, 5, 1);
        const int day = match.capturedLength(1) > 0 ? number(match, 3, 1) : number(match, 6, number(match, 7, 1));
        date = QDate(year, month, day);
        // The pattern checks digits only; a day such as "19700231" is refused here.
        if (!date.isValid())
            return std::nullopt;
        if (timePart.isEmpty())
            return QDateTime(date, QTime(0, 0), Qt::UTC);
    }

    const QRegularExpressionMatch match = timeForm.match(timePart);
    if (!match.hasMatch())
        return std::nullopt;
    // "T-30" gives 00:30:00 through group 4 and "T--05" gives 00:00:05 through group 6. An hour of
    // 24 or a second of 60 is no valid QTime, so the whole value is refused.
    const QTime time(number(match, 1, 0), number(match, 2, number(match, 4, 0)),
        number(match, 3, number(match, 5, number(match, 6, 0))));
    if (!time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    // "Z" and a missing zone are at most one character long and leave the offset at 0, which is
    // UTC.
    if (const QString zone = match.captured(7); zone.size() > 1) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "-05:30" becomes the digits "0530", so 5 hours and 30 minutes, and the offset is -(18000
        // + 1800) = -19800 seconds.
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.at(0) == u'-' ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
}

/// A date property's value: the date, or the text as written when it is none or is marked as text
/// ("BDAY;VALUE=text:circa 1800").
QVariant dateValue(const VCardReader::Property &property)
{
    const QString text = VCardReader::unescaped(property.value);
    // The result holds either a QDateTime or a QString, so whoever reads a date property must
    // check which.
    if (property.parameter(u"VALUE").compare(QLatin1String("text"), Qt::CaseInsensitive) != 0)
        if (const std::optional<QDateTime> date = parseDate(text))
            return *date;
    return text;
}

/// A telephone number written as a URI ("TEL;VALUE=uri:tel:+1-555-0100") without its scheme.
QString phoneNumber(const VCardReader::Property &property)
{
    const QString text = VCardReader::unescaped(property.value).trimmed();
    // The scheme alone decides, whether or not the property says VALUE=uri. Percent escapes are
    // decoded only in this case; any other number is returned as written, outer spaces included.
    if (text.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        return QUrl::fromPercentEncoding(text.mid(4).toUtf8());
    return VCardReader::unescaped(property.value);
}

Person personFromCard(const VCardReader::Card &card)
{
    using VCardReader::components;
    using VCardReader::unescaped;
    // The labels Apple's exports give a grouped value ("item1.X-ABLabel:cottage").
    QHash<QString, QString> groupLabels;
    // A pass of its own, since a group's label may stand before or after the value it names. Group
    // names are compared in lower case, and a repeated label replaces the earlier one.
    for (const VCardReader::Property &property : card.properties)
        if (property.name == QLatin1String("X-ABLABEL") && !property.group.isEmpty())
            groupLabels.insert(property.group.toLower(), unescaped(property.value));
    const auto labelOf = [&](const VCardReader::Property &property) {
        if (!property.group.isEmpty()) {
            const auto found = groupLabels.constFind(property.group.toLower());
            // A group's label wins over the TYPE parameters, which serve only when the property
            // has no group or its group has no label.
            if (found != groupLabels.constEnd())
                return *found;
        }
        return labelFromTypes(property.types());
    };

    Person person;
    bool hasName = false;
    QString formattedName;
    for (const VCardReader::Property &property : card.properties) {
        const QString &name = property.name;
        if (name == QLatin1String("N")) {
            const QStringList parts = components(property.value);
            // In the order of the parts of "N": family, given, additional, prefix, suffix.
            // "N:;;;Dr;" sets only Title, which already counts as a name and keeps the formatted
            // name from being used.
            static const char *const keys[] = { "Last", "First", "Middle", "Title", "Suffix" };
            for (qsizetype i = 0; i < 5 && i < parts.size(); ++i) {
                if (!parts.at(i).isEmpty()) {
                    person.setValue(QLatin1String(keys[i]), parts.at(i));
                    hasName = true;
                }
            }
        } else if (name == QLatin1String("FN")) {
            formattedName = unescaped(property.value);
        } else if (name == QLatin1String("NICKNAME")) {
            person.setValue(QStringLiteral("Nickname"), unescaped(property.value));
        } else if (name == QLatin1String("ORG")) {
            const QStringList parts = components(property.value);
            person.setValue(QStringLiteral("Organization"), parts.value(0));
            // Only the first unit below the organization is kept; further parts are dropped.
            if (parts.size() > 1)
                person.setValue(QStringLiteral("ABDepartment"), parts.at(1));
        } else if (name == QLatin1String("TITLE")) {
            person.setValue(QStringLiteral("JobTitle"), unescaped(property.value));
        } else if (name == QLatin1String("TEL")) {
            person.addValue(QStringLiteral("Phone"), labelOf(property), phoneNumber(property));
        } else if (name == QLatin1String("EMAIL")) {
            person.addValue(QStringLiteral("Email"), labelOf(property), unescaped(property.value));
        } else if (name == QLatin1String("URL")) {
            person.addValue(QStringLiteral("URLs"), labelOf(property), unescaped(property.value));
        } else if (name == QLatin1String("IMPP")) {
            person.addValue(QStringLiteral("InstantMessage"), labelOf(property), unescaped(property.value));
        } else if (name == QLatin1String("ADR")) {
            // Post-office box and extended address lead the street, one line each.
            const QStringList parts = components(property.value);
            // "ADR:Box 7;;1 Main St;Town;;12345;" gives a Street of two lines, "Box 7" and "1 Main
            // St", then City and ZIP; the empty State and Country get no entry.
            QStringList street;
            for (qsizetype i = 0; i < 3 && i < parts.size(); ++i)
                if (!parts.at(i).isEmpty())
                    street.append(parts.at(i));
            Dictionary address;
            const auto add = [&](const char *key, const QString &value) {
                if (!value.isEmpty())
                    address.entries.append({ QLatin1String(key), value });
            };
            add("Street", street.join(QLatin1Char('\n')));
            add("City", parts.value(3));
            add("State", parts.value(4));
            add("ZIP", parts.value(5));
            add("Country", parts.value(6));
            person.addValue(QStringLiteral("Address"), labelOf(property), QVariant::fromValue(address));
        } else if (name == QLatin1String("BDAY")) {
            person.setValue(QStringLiteral("Birthday"), dateValue(property));
        } else if (name == QLatin1String("ANNIVERSARY") || name == QLatin1String("X-ANNIVERSARY")) {
            // An anniversary has its meaning in the property's name, so its label is fixed and any
            // group label is ignored.
            person.addValue(QStringLiteral("ABDate"), standardLabel("Anniversary"), dateValue(property));
        } else if (name == QLatin1String("X-ABDATE")) {
            person.addValue(QStringLiteral("ABDate"), labelOf(property), dateValue(property));
        } else if (name == QLatin1String("NOTE")) {
            person.setValue(QStringLiteral("Note"), unescaped(property.value));
        } else if (name == QLatin1String("REV")) {
            person.setValue(QStringLiteral("Modification"), dateValue(property));
        } else if (name == QLatin1String("UID")) {
            person.setValue(QStringLiteral("UID"), unescaped(property.value));
        } else if (name == QLatin1String("X-ABSHOWAS")) {
            // Stored as a number: 1 for a card shown as a company, 0 for any other value.
            person.setValue(QStringLiteral("ABPersonFlags"),
                qint64(property.value.trimmed().compare(QLatin1String("COMPANY"), Qt::CaseInsensitive) == 0 ? 1 : 0));
        } else if (name == QLatin1String("PHOTO")) {
            if (!property.data.isEmpty())
                person.setValue(QStringLiteral("Photo"), property.data);
            else if (!property.value.isEmpty())
                person.setValue(QStringLiteral("Photo"), property.value.toUtf8()); // a link: data all the same
        }
    }
    // A card without a structured name is named by its formatted name.
    if (!hasName && !formattedName.isEmpty())
        person.setValue(QStringLiteral("First"), formattedName);
    return person;
}

} // namespace

void Person::addValue(const QString &property, const QString &label, const QVariant &value)
{
    // The list is taken out as a copy, extended and put back. A missing property starts an empty
    // list, and so would a value of another type, which would then be lost: a property filled here
    // must not also be filled with setValue.
    MultiValue values = m_values.value(property).value<MultiValue>();
    values.elements.append({ label, value });
    m_values.insert(property, QVariant::fromValue(values));
}

const QStringList &personProperties()
{
    // These keys must be spelled as personFromCard writes them, or the values it stores will not
    // be found under them.
    static const QStringList properties {
        QStringLiteral("First"),
        QStringLiteral("Last"),
        QStringLiteral("Middle"),
        QStringLiteral("Title"),
        QStringLiteral("Suffix"),
        QStringLiteral("Nickname"),
        QStringLiteral("Organization"),
        QStringLiteral("ABDepartment"),
        QStringLiteral("JobTitle"),
        QStringLiteral("Birthday"),
        QStringLiteral("ABDate"),
        QStringLiteral("Phone"),
        QStringLiteral("Email"),
        QStringLiteral("Address"),
        QStringLiteral("URLs"),
        QStringLiteral("InstantMessage"),
        QStringLiteral("Note"),
        QStringLiteral("Photo"),
        QStringLiteral("ABPersonFlags"),
        QStringLiteral("Creation"),
        QStringLiteral("Modification"),
        QStringLiteral("UID"),
    };
    return properties;
}

QString folderPath()
{
    QString folder = HXUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("AddressBookFolder"));
    // Only the user's own "~" is expanded: "~/cards" becomes the home path plus "/cards", while
    // "~other" is left as it stands.
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    // Without a setting the "contacts" folder in the user's generic data location is used.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts");
    return folder;
}

QList<Person> people(const QString &folder)
{
    QList<Person> result;
    const QDir directory(folder);
    // Subfolders are not entered, and hidden files are included. Sorting by name without regard to
    // case fixes the order in which people arrive. A folder that does not exist lists nothing and
    // gives an empty result.
    const QFileInfoList entries = directory.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix().compare(QLatin1String("vcf"), Qt::CaseInsensitive) != 0)
            continue;
        // An unreadable file, one that is not a regular file, or one whose cards the memory left cannot
        // hold, holds nobody the import can see: it is passed over.
        try {
            // The try block surrounds a single file, so running out of memory on one does not end
            // the loop over the rest.
            if (const std::optional<QByteArray> bytes = HXFileManagerCategories::readRegularFile(entry.filePath()))
                result += peopleFromVCards(*bytes);
        } catch (const std::bad_alloc &) {
        }
    }
    return result;
}

QList<Person> peopleFromVCards(const QByteArray &bytes)
{
    QList<Person> result;
    // Each card gives one Person in the order of the file, even when no property in it was
    // recognized.
    for (const VCardReader::Card &card : VCardReader::read(bytes))
        result.append(personFromCard(card));
    return result;
}

// Writes the date in its own offset and appends that offset: 14:30 on 8 August 2009 at five hours
// behind UTC gives "2009-08-08 14:30:00 -0500".
QString description(const QDateTime &date)
{
    const int offset = date.offsetFromUtc();
    // The sign is written separately from the size: at -1800 seconds the hours are 0 and could not
    // carry it, yet the result is "-0030".
    const int minutes = std::abs(offset) / 60;
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + (offset < 0 ? u'-' : u'+')
        + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace AddressBook
