#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

/// Phone numbers found in free text by the user's templates (the user default "PhoneNumberTemplates",
/// one template a line, in which every digit stands for any digit). Used by the text-element
/// extraction and by dialing. Stateless: nothing is kept between calls and nothing is changed.
/// Positions are UTF-16 code units of the text.
namespace EditorPhoneNumbers {

inline const QString templatesKey = QStringLiteral("PhoneNumberTemplates");

/// The five built-in templates, one a line: the registered value of the templates key, and what the
/// dialing pane stores the first time it shows.
QString builtInTemplates();

/// A decimal digit of any script, or "(": the characters a number is built from.
bool isNumberCharacter(QChar c);

/// The templates made ready for matching: every ASCII digit becomes "n", split at every line feed.
/// An empty line gives an empty format, which nothing matches.
QStringList phoneNumberFormatsFromTemplates(const QString &templates);

/// The formats of the stored templates; empty when no templates are stored.
QStringList phoneNumberFormats();

/// The candidate cut from the start of `s`: a stretch of number characters in which at most two
/// other characters stand together, cut at a line feed that directly follows a number character,
/// with one trailing other character dropped. A prefix of `s`, possibly empty.
QStringView possibleNumberInString(QStringView s);

/// True when `candidate`, with its ASCII digits read as "n", equals one of `formats` exactly.
bool goodMatchForString(QStringView candidate, const QStringList &formats);

/// Where a phone number lies in a text; `location` is -1 when none was found.
struct PhoneNumberRange
{
    qsizetype location = -1;
    qsizetype length = 0;
    bool found() const { return location >= 0; }
    qsizetype end() const { return location + length; }
};

/// The first candidate at or after `from` that matches one of `formats`. The range is that of the
/// candidate itself, so a caller removing it never touches an earlier, longer number holding the
/// same digits.
PhoneNumberRange phoneNumberRangeInString(QStringView text, qsizetype from, const QStringList &formats);

/// The text of the first phone number at or after `from`, matched against the stored templates;
/// empty when there is none.
QString phoneNumberInString(QStringView text, qsizetype from = 0);

} // namespace EditorPhoneNumbers
