/*
 * Finds phone numbers in free text by cutting candidate stretches out of it and comparing them
 * with formats in which n stands for an ASCII digit. phoneNumberInString turns the stored
 * templates into formats and passes them to phoneNumberRangeInString, which takes a candidate from
 * possibleNumberInString, asks goodMatchForString about it and moves on until one matches. A
 * candidate matches as a whole or not at all.
 */
#include "editor/EditorPhoneNumbers.h"

#include "platform/HXUserDefaults.h"

namespace EditorPhoneNumbers {

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

bool isNumberCharacter(QChar c)
{
    return c.isDigit() || c == u'(';
}

QStringList phoneNumberFormatsFromTemplates(const QString &templates)
{
    QString formats = templates;
    for (QChar &c : formats) {
        if (isAsciiDigit(c))
            c = u'n';
    }
    return formats.split(u'\n');
}

QString builtInTemplates()
{
    return QStringLiteral("nnn-nnnn\nnnn-nnn-nnnn\nnnn nnn-nnnn\n(nnn)nnn-nnnn\n(nnn) nnn-nnnn");
}

QStringList phoneNumberFormats()
{
    const HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    const QVariant stored = defaults.objectForKey(templatesKey);
    if (!stored.isValid() || stored.typeId() != QMetaType::QString)
        return {};
    return phoneNumberFormatsFromTemplates(stored.toString());
}

QStringView possibleNumberInString(QStringView s)
{
    qsizetype end = s.size();
    int run = 0; // consecutive characters that are not number characters
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (isNumberCharacter(c)) {
            run = 0;
            continue;
        }
        if (c == u'\n' && run == 0) {
            end = i;
            break;
        }
        if (++run == 3) {
            // The run began two characters back, so the cut falls right before it: in "555-1234
            // or" the third character of the run is at index 10 and the candidate ends at 8.
            end = i - 2;
            break;
        }
    }
    QStringView candidate = s.first(end);
    if (!candidate.isEmpty() && !isNumberCharacter(candidate.back()))
        candidate.chop(1);
    return candidate;
}

bool goodMatchForString(QStringView candidate, const QStringList &formats)
{
    for (const QString &format : formats) {
        if (format.size() != candidate.size() || format.isEmpty())
            continue;
        qsizetype i = 0;
        for (; i < candidate.size(); ++i) {
            // Digits of other scripts count as number characters too, but they stay as they are
            // here, so n does not match them.
            const QChar c = isAsciiDigit(candidate[i]) ? QChar(u'n') : candidate[i];
            if (c != format[i])
                break;
        }
        if (i == candidate.size())
            return true;
    }
    return false;
}

PhoneNumberRange phoneNumberRangeInString(QStringView text, qsizetype from, const QStringList &formats)
{
    qsizetype position = qBound(qsizetype(0), from, text.size());
    while (position < text.size()) {
        while (position < text.size() && !isNumberCharacter(text[position]))
            ++position;
        if (position == text.size())
            break;
        const QStringView candidate = possibleNumberInString(text.sliced(position));
        if (candidate.isEmpty())
            break;
        if (goodMatchForString(candidate, formats))
            return { position, candidate.size() };
        // The candidate is not empty here, so the loop always advances. It is skipped whole: "12
        // 555-1234" is one candidate and gives no match for nnn-nnnn.
        position += candidate.size();
    }
    return {};
}

QString phoneNumberInString(QStringView text, qsizetype from)
{
    const PhoneNumberRange range = phoneNumberRangeInString(text, from, phoneNumberFormats());
    return range.found() ? text.sliced(range.location, range.length).toString() : QString();
}

} // namespace EditorPhoneNumbers
