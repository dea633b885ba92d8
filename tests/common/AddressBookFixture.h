/*
 * Hard-codes, as plain strings, the result expected from importing one address book, so a test can
 * compare an import with it field by field. One function gives the field names as an ordered list
 * and the other gives the people as maps keyed by those same names, so a name changed in one must
 * be changed in the other. Both build a new value at each call and share no state, so a caller may
 * alter what it gets.
 */
#pragma once

// The fixture address book (tests/fixtures/import/addressbook/book): the fields an import of it makes,
// in order, and each person's non-empty values by field name, the note under "(text)".
#include <QMap>
#include <QString>
#include <QStringList>

namespace AddressBookFixture {

using namespace Qt::StringLiterals;
using Values = QMap<QString, QString>;

// Order counts here, unlike in the maps of fixtureRecords(), since QMap sorts its keys. The note's
// key "(text)" is not listed, so code that walks these names has to check the note separately.
inline QStringList fixtureFieldNames()
{
    // Each name has a value in at least one record: there is a "Home Address: State" but no "Work
    // Address: State", as no record holds one. From "cottage Phone" to "Email" the names follow
    // the records that first use them. "UID" stays last although the third record already has one.
    return { u"Title"_s, u"First"_s, u"Middle"_s, u"Last"_s, u"Nickname"_s, u"JobTitle"_s, u"ABDepartment"_s,
        u"Organization"_s, u"Suffix"_s, u"Birthday"_s, u"cottage Phone"_s, u"Work Phone"_s, u"Mobile Phone"_s,
        u"Other Email"_s, u"Home Address: Street"_s, u"Home Address: City"_s, u"Home Address: State"_s,
        u"Home Address: ZIP"_s, u"Home Address: Country"_s, u"HomePage URLs"_s, u"Home Phone"_s, u"Home Email"_s,
        u"Work Address: Street"_s, u"Work Address: City"_s, u"Work Address: ZIP"_s, u"Work Address: Country"_s,
        u"URLs"_s, u"WorkFAX Phone"_s, u"Fax Phone"_s, u"Email"_s, u"Modification"_s, u"UID"_s };
}

// A field a person lacks has no key at all, so QMap::value() gives an empty string for it, while
// operator[] on a non-const map would add the key and change the record.
inline QList<Values> fixtureRecords()
{
    // Values are exact text: the fourth note keeps its "\r\n" where the others have "\n", and
    // birthdays carry a midnight time and an offset. In the last note the two adjacent literals
    // join into one line, so its only line break is the "\n" written in it.
    return {
        { { u"First"_s, u"Alan"_s }, { u"Last"_s, u"Turing"_s }, { u"Middle"_s, u"Mathison"_s },
            { u"Suffix"_s, u"OBE"_s }, { u"Organization"_s, u"University of Manchester"_s },
            { u"ABDepartment"_s, u"Computing Machine Laboratory"_s }, { u"JobTitle"_s, u"Reader"_s },
            { u"Birthday"_s, u"1912-06-23 00:00:00 +0000"_s }, { u"cottage Phone"_s, u"555-0301"_s },
            { u"Work Phone"_s, u"555-0302"_s }, { u"Mobile Phone"_s, u"555-0303"_s },
            { u"Other Email"_s, u"alan@example.org"_s }, { u"Home Address: Street"_s, u"Hollymeade, Adlington Road"_s },
            { u"Home Address: City"_s, u"Wilmslow"_s }, { u"Home Address: State"_s, u"Cheshire"_s },
            { u"Home Address: ZIP"_s, u"SK9 4LZ"_s }, { u"Home Address: Country"_s, u"United Kingdom"_s },
            { u"HomePage URLs"_s, u"https://turing.example.org/"_s },
            { u"(text)"_s, u"Computable numbers.\nMorphogenesis."_s } },
        // A company card without a structured name: its formatted name is the first name.
        { { u"First"_s, u"Bletchley Park"_s }, { u"Organization"_s, u"Bletchley Park"_s },
            { u"Work Phone"_s, u"555-0400"_s } },
        { { u"Title"_s, u"Countess"_s }, { u"First"_s, u"Ada"_s }, { u"Middle"_s, u"Augusta"_s },
            { u"Last"_s, u"Lovelace"_s }, { u"Nickname"_s, u"Enchantress"_s }, { u"JobTitle"_s, u"Analyst"_s },
            { u"Organization"_s, u"Analytical Society"_s }, { u"ABDepartment"_s, u"Engines"_s },
            { u"Birthday"_s, u"1815-12-10 00:00:00 +0000"_s }, { u"Home Phone"_s, u"555-0101"_s },
            { u"Work Phone"_s, u"555-0102"_s }, { u"Mobile Phone"_s, u"555-0103"_s },
            { u"Home Email"_s, u"ada@example.org"_s }, { u"Work Address: Street"_s, u"12 St James's Square"_s },
            { u"Work Address: City"_s, u"London"_s }, { u"Work Address: ZIP"_s, u"SW1Y 4JH"_s },
            { u"Work Address: Country"_s, u"United Kingdom"_s }, { u"URLs"_s, u"https://ada.example.org/"_s },
            { u"UID"_s, u"tp04m5bde1p3qnldwq37ihz6njb622fxol43"_s },
            { u"(text)"_s, u"Wrote the first program.\nSecond line of the note."_s } },
        { { u"First"_s, u"Jürgen"_s }, { u"Last"_s, u"Müller"_s }, { u"Home Phone"_s, u"555-0501"_s },
            { u"WorkFAX Phone"_s, u"555-0502"_s }, { u"(text)"_s, u"Straße 1\r\nzweite Zeile"_s } },
        { { u"First"_s, u"Acme Widgets"_s } },
        // The second home number has no field left to go to.
        { { u"First"_s, u"Grace"_s }, { u"Last"_s, u"Hopper"_s }, { u"Middle"_s, u"Brewster Murray"_s },
            { u"Organization"_s, u"US Navy"_s }, { u"ABDepartment"_s, u"Programming Languages"_s },
            { u"Home Phone"_s, u"555-0201"_s }, { u"Fax Phone"_s, u"555-0203"_s },
            { u"Email"_s, u"grace@example.org"_s }, { u"Modification"_s, u"2026-12-19 08:30:00 +0000"_s },
            { u"UID"_s, u"grace-hopper-uid"_s },
            { u"(text)"_s,
                u"Found a moth; kept it, too: \"first actual bug\".\nA second line, long enough that vobject folds it "
                "across more than one physical line of the file."_s } },
    };
}
} // namespace AddressBookFixture
