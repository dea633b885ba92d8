/*
 * Turns a vCard file's bytes into cards of properties. The bytes are first brought to UTF-8 where
 * needed, then cut into logical lines, and each line between BEGIN and END is split at its first
 * unquoted colon into name, parameters and value. That splitting works on bytes, and a value
 * becomes text last, because its own parameters may name the transfer encoding and the character
 * set. The remaining functions take a finished property's value apart once the caller knows its
 * structure.
 */
#include "VCardReader.h"

#include "categories/HXTextReading.h"

#include <QStringDecoder>

namespace VCardReader {

QStringList Property::types() const
{
    QStringList result;
    for (const auto &[parameterName, values] : parameters) {
        if (parameterName == QLatin1String("TYPE")) {
            // One entry can still hold commas: parseLine does not split inside quotes, so
            // TYPE="home,work" arrives as the single value "home,work" and is split here.
            for (const QString &value : values)
                for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    result.append(part.trimmed().toLower());
        } else if (values.isEmpty()) {
            result.append(parameterName.toLower()); // 2.1: "TEL;WORK;FAX:"
        }
    }
    return result;
}

QString Property::parameter(QStringView parameterName) const
{
    // The comparison is exact, so ask with an upper-case name, as parseLine stores them. A bare
    // parameter has no value and is passed over, and the search goes on to a later one of the same
    // name.
    for (const auto &[name, values] : parameters)
        if (name == parameterName && !values.isEmpty())
            return values.first();
    return QString();
}

QString unescaped(QStringView text)
{
    if (!text.contains(QLatin1Char('\\')))
        return text.toString();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has nothing to escape and is kept as text.
        if (c != u'\\' || i + 1 == text.size()) {
            result += c;
            continue;
        }
        const QChar next = text.at(++i);
        if (next == u'n' || next == u'N')
            result += u'\n';
        else if (next == u',' || next == u';' || next == u':' || next == u'\\')
            result += next;
        else {
            result += c; // an unknown escape stays as written
            result += next;
        }
    }
    return result;
}

QStringList components(QStringView value, QChar separator)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Stepping over the character after a backslash keeps an escaped separator in its part:
        // "a\;b;c" gives "a;b" and "c". Unescaping must follow the cutting, since afterwards the
        // two kinds of separator look alike. Empty parts are kept, so a part's position holds its
        // meaning, and an empty value gives one empty part.
        if (value.at(i) == u'\\') {
            ++i;
        } else if (value.at(i) == separator) {
            parts.append(unescaped(value.mid(start, i - start)));
            start = i + 1;
        }
    }
    parts.append(unescaped(value.mid(start)));
    return parts;
}

QByteArray decodeQuotedPrintable(const QByteArray &bytes)
{
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '=') {
            out += c;
            continue;
        }
        // Lines coming through read() have lost these breaks in logicalLines; this branch serves
        // bytes passed in directly.
        if (i + 1 < bytes.size() && (bytes.at(i + 1) == '\n' || bytes.at(i + 1) == '\r')) {
            ++i; // a soft line break
            if (bytes.at(i) == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                ++i;
            continue;
        }
        // A digit past the end counts as -1, so "=4" at the end is treated like "=ZZ": the "=" is
        // copied and the rest follows as ordinary bytes. For "=E9" the result is 14 * 16 + 9 =
        // 233.
        const int high = i + 1 < bytes.size() ? hex(bytes.at(i + 1)) : -1;
        const int low = i + 2 < bytes.size() ? hex(bytes.at(i + 2)) : -1;
        if (high < 0 || low < 0) {
            out += c;
            continue;
        }
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

namespace {

QString decodeText(const QByteArray &bytes, const QString &charset)
{
    // The named character set counts only if Qt knows it and the bytes decode without error;
    // otherwise the value is read as if none were named.
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid()) {
            QString text = decoder.decode(bytes);
            if (!decoder.hasError())
                return text;
        }
    }
    // No character set named: as any text of unknown encoding (UTF-8, else the 8-bit reading); a value
    // holding NUL bytes byte for byte.
    if (std::optional<QString> text = HXTextReading::decode(bytes))
        return *text;
    return QString::fromLatin1(bytes);
}

/// The bytes as UTF-8: a file in UTF-16 or UTF-32 (as some address books export) converted first.
QByteArray asUtf8(const QByteArray &bytes)
{
    // Left in place, the byte order mark would stick to the first line, "BEGIN:VCARD" would not
    // match, and the first card would be lost.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.mid(3);
    // A NUL near the start reveals UTF-16 or UTF-32 without a byte order mark, where ASCII letters
    // carry zero bytes. Other input is passed on unchanged, so that each value can still be
    // decoded by its own CHARSET.
    const bool wide = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.left(64).contains('\0');
    if (!wide)
        return bytes;
    const std::optional<QString> text = HXTextReading::decode(bytes);
    return text ? text->toUtf8() : bytes;
}

/// The position of the colon that ends the name and parameters; -1 for none. Colons inside a quoted
/// parameter value do not count.
qsizetype nameEnd(QByteArrayView line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted)
            return i;
    }
    // Also reached when a quote opened before the colon is never closed; parseLine then drops the
    // line.
    return -1;
}

// The parts are views into `text`, whose bytes must outlive them, and they keep their quotes.
// There is at least one part even for empty text, so first() on the result is valid.
QList<QByteArrayView> splitOutsideQuotes(QByteArrayView text, char separator)
{
    QList<QByteArrayView> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == separator && !quoted) {
            parts.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(text.sliced(start));
    return parts;
}

bool isQuotedPrintableLine(QByteArrayView line)
{
    // Only the part before the colon is searched, so the word inside a value does not count.
    const qsizetype colon = nameEnd(line);
    const QByteArrayView head = colon < 0 ? line : line.first(colon);
    return QByteArray(head.data(), head.size()).toUpper().contains("QUOTED-PRINTABLE");
}

/// The logical lines: folded lines joined, and a quoted-printable value's soft line breaks too.
QList<QByteArray> logicalLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    bool joinNext = false;
    const qsizetype size = bytes.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && bytes.at(end) != '\n' && bytes.at(end) != '\r')
            ++end;
        const QByteArrayView physical(bytes.constData() + start, end - start);
        if (end < size && bytes.at(end) == '\r' && end + 1 < size && bytes.at(end + 1) == '\n')
            ++end;
        start = end + 1;

        if (joinNext && !lines.isEmpty()) {
            // Appended whole, leading blanks included, because a blank here belongs to the value.
            // This test must therefore come before the one for folded lines.
            lines.last().append(physical);
        } else if (!lines.isEmpty() && !physical.isEmpty() && (physical.at(0) == ' ' || physical.at(0) == '\t')) {
            // Just one blank is the fold mark; further ones are text. "NOTE:ab" followed by "  cd"
            // gives "NOTE:ab cd".
            lines.last().append(physical.sliced(1));
        } else {
            lines.append(physical.toByteArray());
        }
        QByteArray &current = lines.last();
        // The head must be checked too: base64 padding also ends in "=", and joining there would
        // swallow the next property. Testing the joined line keeps the head in reach for a third
        // or later piece.
        joinNext = current.endsWith('=') && isQuotedPrintableLine(current);
        if (joinNext)
            current.chop(1);
    }
    return lines;
}

std::optional<Property> parseLine(const QByteArray &line)
{
    const qsizetype colon = nameEnd(line);
    // Zero means a colon with no name before it, -1 no colon at all; such lines yield no property.
    if (colon <= 0)
        return std::nullopt;
    const QList<QByteArrayView> head = splitOutsideQuotes(QByteArrayView(line).first(colon), ';');
    Property property;
    QByteArrayView name = head.first().trimmed();
    // The last dot divides, so "a.b.TEL" has the group "a.b" and the name "TEL".
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0) {
        property.group = QString::fromLatin1(name.first(dot));
        name = name.sliced(dot + 1);
    }
    property.name = QString::fromLatin1(name).toUpper();
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArrayView parameter = head.at(i).trimmed();
        if (parameter.isEmpty())
            continue;
        const qsizetype equals = parameter.indexOf('=');
        const QString parameterName
            = QString::fromLatin1(equals < 0 ? parameter : parameter.first(equals)).trimmed().toUpper();
        // A list left empty marks a parameter without "=", which types() relies on. "TYPE=" gives
        // a list with one empty string instead.
        QStringList values;
        if (equals >= 0) {
            for (QByteArrayView value : splitOutsideQuotes(parameter.sliced(equals + 1), ',')) {
                QString text = QString::fromUtf8(value).trimmed();
                // The quotes can go only now, as the splitting above needed them to protect
                // commas.
                if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
                    text = text.mid(1, text.size() - 2);
                values.append(text);
            }
        }
        property.parameters.append({ parameterName, values });
    }

    QByteArray value = line.mid(colon + 1);
    const QString encoding = property.parameter(u"ENCODING").toUpper();
    if (encoding == QLatin1String("B") || encoding == QLatin1String("BASE64")) {
        // simplified() reduces each run of white space to one space and replace() removes those,
        // so blanks left by folding do not matter.
        property.data = QByteArray::fromBase64(value.simplified().replace(' ', QByteArray()));
        return property;
    }
    // The escapes are undone before the character set applies, since one character may span
    // several: "=C3=A9" becomes two bytes, which UTF-8 reads as one letter.
    if (encoding == QLatin1String("QUOTED-PRINTABLE"))
        value = decodeQuotedPrintable(value);
    property.value = decodeText(value, property.parameter(u"CHARSET"));
    return property;
}

} // namespace

QList<Card> read(const QByteArray &bytes)
{
    QList<Card> cards;
    bool inCard = false;
    // The lines are copies of their bytes, so the converted buffer may be gone before the loop
    // runs.
    for (const QByteArray &line : logicalLines(asUtf8(bytes))) {
        // Trimming and upper case serve the comparison alone; parseLine gets the line as it was.
        const QByteArray upper = line.trimmed().toUpper();
        if (upper == "BEGIN:VCARD") {
            cards.append(Card());
            inCard = true;
            continue;
        }
        if (upper == "END:VCARD") {
            inCard = false;
            continue;
        }
        if (!inCard)
            continue;
        // inCard is set only after a card was appended, so last() has a card to return.
        if (std::optional<Property> property = parseLine(line))
            cards.last().properties.append(std::move(*property));
    }
    return cards;
}

} // namespace VCardReader
