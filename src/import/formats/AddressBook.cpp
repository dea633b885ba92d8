#include "AddressBook.h"

#include "VCardReader.h"
#include "platform/HXUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace AddressBook {

namespace {

QString standardLabel(const char *name)
{
    return QStringLiteral("_$!<") + QLatin1String(name) + QStringLiteral(">!$_");
}

/// The label of a value without an "itemN.X-ABLabel": from its TYPE parameters.
QString labelFromTypes(const QStringList &types)
{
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

/// A vCard date or date-time: "1970-04-12", "19700412", "1996-04-15T23:10:00Z", with or without
/// an offset. A bare date is midnight UTC. None when the text is no such date.
std::optional<QDateTime> parseDate(const QString &text)
{
    QString value = text.trimmed();
    QString datePart = value.section(QLatin1Char('T'), 0, 0);
    QString timePart = value.contains(QLatin1Char('T')) ? value.section(QLatin1Char('T'), 1) : QString();
    datePart.remove(QLatin1Char('-'));
    const QDate date = QDate::fromString(datePart, QStringLiteral("yyyyMMdd"));
    if (!date.isValid())
        return std::nullopt;
    if (timePart.isEmpty())
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    int offsetSeconds = 0;
    if (timePart.endsWith(QLatin1Char('Z'), Qt::CaseInsensitive)) {
        timePart.chop(1);
    } else if (const qsizetype sign = std::max(timePart.lastIndexOf(u'+'), timePart.lastIndexOf(u'-')); sign > 0) {
        QString offset = timePart.mid(sign + 1).remove(QLatin1Char(':'));
        if (offset.size() != 4 && offset.size() != 2)
            return std::nullopt;
        bool ok = false;
        const int hours = offset.left(2).toInt(&ok);
        const int minutes = offset.size() == 4 ? offset.mid(2).toInt() : 0;
        if (!ok)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (timePart.at(sign) == u'-' ? -1 : 1);
        timePart = timePart.left(sign);
    }
    timePart.remove(QLatin1Char(':'));
    const QTime time = QTime::fromString(timePart.left(6), QStringLiteral("HHmmss"));
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
}

/// A date property's value: the date, or the text as written when it is no date.
QVariant dateValue(const QString &text)
{
    if (const std::optional<QDateTime> date = parseDate(text))
        return *date;
    return text;
}

Person personFromCard(const VCardReader::Card &card)
{
    using VCardReader::components;
    using VCardReader::unescaped;
    // The labels Apple's exports give a grouped value ("item1.X-ABLabel:cottage").
    QHash<QString, QString> groupLabels;
    for (const VCardReader::Property &property : card.properties)
        if (property.name == QLatin1String("X-ABLABEL") && !property.group.isEmpty())
            groupLabels.insert(property.group.toLower(), unescaped(property.value));
    const auto labelOf = [&](const VCardReader::Property &property) {
        if (!property.group.isEmpty()) {
            const auto found = groupLabels.constFind(property.group.toLower());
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
            if (parts.size() > 1)
                person.setValue(QStringLiteral("ABDepartment"), parts.at(1));
        } else if (name == QLatin1String("TITLE")) {
            person.setValue(QStringLiteral("JobTitle"), unescaped(property.value));
        } else if (name == QLatin1String("TEL")) {
            person.addValue(QStringLiteral("Phone"), labelOf(property), unescaped(property.value));
        } else if (name == QLatin1String("EMAIL")) {
            person.addValue(QStringLiteral("Email"), labelOf(property), unescaped(property.value));
        } else if (name == QLatin1String("URL")) {
            person.addValue(QStringLiteral("URLs"), labelOf(property), unescaped(property.value));
        } else if (name == QLatin1String("IMPP")) {
            person.addValue(QStringLiteral("InstantMessage"), labelOf(property), unescaped(property.value));
        } else if (name == QLatin1String("ADR")) {
            // Post-office box and extended address lead the street, one line each.
            const QStringList parts = components(property.value);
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
            person.setValue(QStringLiteral("Birthday"), dateValue(unescaped(property.value)));
        } else if (name == QLatin1String("ANNIVERSARY") || name == QLatin1String("X-ANNIVERSARY")) {
            person.addValue(
                QStringLiteral("ABDate"), standardLabel("Anniversary"), dateValue(unescaped(property.value)));
        } else if (name == QLatin1String("X-ABDATE")) {
            person.addValue(QStringLiteral("ABDate"), labelOf(property), dateValue(unescaped(property.value)));
        } else if (name == QLatin1String("NOTE")) {
            person.setValue(QStringLiteral("Note"), unescaped(property.value));
        } else if (name == QLatin1String("REV")) {
            person.setValue(QStringLiteral("Modification"), dateValue(unescaped(property.value)));
        } else if (name == QLatin1String("UID")) {
            person.setValue(QStringLiteral("UID"), unescaped(property.value));
        } else if (name == QLatin1String("X-ABSHOWAS")) {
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
    MultiValue values = m_values.value(property).value<MultiValue>();
    values.elements.append({ label, value });
    m_values.insert(property, QVariant::fromValue(values));
}

const QStringList &personProperties()
{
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
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts");
    return folder;
}

QList<Person> people(const QString &folder)
{
    QList<Person> result;
    const QDir directory(folder);
    const QFileInfoList entries = directory.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix().compare(QLatin1String("vcf"), Qt::CaseInsensitive) != 0)
            continue;
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue; // an unreadable file holds nobody the import can see
        result += peopleFromVCards(file.readAll());
    }
    return result;
}

QList<Person> peopleFromVCards(const QByteArray &bytes)
{
    QList<Person> result;
    for (const VCardReader::Card &card : VCardReader::read(bytes))
        result.append(personFromCard(card));
    return result;
}

QString description(const QDateTime &date)
{
    const int offset = date.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + (offset < 0 ? u'-' : u'+')
        + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace AddressBook
