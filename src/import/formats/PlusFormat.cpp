/*
 * Turns the field names, records and cards of older datafiles into strings. For names,
 * fieldNamesOfFile reads the forks, fieldNamesOfForks picks out the Pfld resource and fieldNames
 * cuts up its bytes. RecordReader keeps a position that each successful next moves past one
 * separator, so a caller loops until it returns false. CardDeck::split works alone, on its own
 * copy of the text.
 */
#include "PlusFormat.h"

#include "ResourceFork.h"

#include <QStringDecoder>

namespace PlusFormat {

QString fromMacRoman(const QByteArray &bytes)
{
    QStringDecoder decoder("macintosh");
    return decoder.decode(bytes);
}

QStringList fieldNames(const QByteArray &pfld)
{
    QStringList names;
    if (pfld.size() < 2)
        return names;
    const auto *data = reinterpret_cast<const quint8 *>(pfld.constData());
    const int count = data[0] << 8 | data[1];
    qsizetype at = 2;
    // Starting at 1 makes a count of 3 give at most two names, and a count of 0 or 1 none.
    for (int i = 1; i < count; ++i) {
        if (at >= pfld.size())
            break;
        const qsizetype length = data[at];
        if (length > pfld.size() - at - 1)
            break; // a partial name
        QByteArray name(pfld.constData() + at + 1, length);
        // Moves on by the stored length before the name is cut at a zero byte; otherwise the next
        // length byte would be read from inside this name.
        at += 1 + length;
        // The name is zero-terminated text: a zero byte inside it ends it.
        if (const qsizetype zero = name.indexOf('\0'); zero >= 0)
            name.truncate(zero);
        QStringDecoder decoder("macintosh");
        const QString converted = decoder.decode(name);
        // A skipped name leaves no gap: the names after it move up one position.
        if (decoder.hasError())
            continue;
        names.append(converted);
    }
    return names;
}

QStringList fieldNamesOfFile(const QString &path)
{
    return fieldNamesOfForks(ResourceFork::read(path));
}

QStringList fieldNamesOfForks(const ResourceFork::Forks &forks)
{
    if (!forks.resourceFork)
        return {};
    const std::optional<QByteArray> pfld
        = ResourceFork::firstResourceOfType(*forks.resourceFork, ResourceFork::fourCharCode("Pfld"));
    return pfld ? fieldNames(*pfld) : QStringList();
}

RecordReader::RecordReader(QString text, int fieldCount)
    : m_text(std::move(text))
    , m_fieldCount(fieldCount)
{
    m_text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_hasSeparator = m_text.contains(QChar(RecordSeparator));
}

bool RecordReader::next(Record *record)
{
    const qsizetype separator = m_text.indexOf(QChar(RecordSeparator), m_position);
    if (separator < 0)
        return false;
    record->values.clear();
    record->text.clear();
    QStringView rest = QStringView(m_text).mid(m_position, separator - m_position);
    // With two fields, "A\nB\nC" gives the values A and B and the text C, while "A\nB" gives only
    // the value A and the text B.
    for (int i = 0; i < m_fieldCount && !rest.isEmpty(); ++i) {
        const qsizetype lineEnd = rest.indexOf(QLatin1Char('\n'));
        if (lineEnd < 0)
            break; // no line break left: the rest is the free-form text
        record->values.append(rest.left(lineEnd).toString());
        rest = rest.mid(lineEnd + 1);
    }
    record->text = rest.toString();
    m_position = separator + 1;
    return true;
}

} // namespace PlusFormat

namespace CardDeck {

std::optional<QStringList> split(QString text)
{
    constexpr qsizetype HeaderLength = 6;
    static const QString separator = QStringLiteral("*\rN");
    const qsizetype length = text.size();
    if (length <= HeaderLength)
        return std::nullopt;
    // Rewriting P to N in place keeps the length unchanged, so one separator serves the searches
    // below.
    for (qsizetype at = text.indexOf(QLatin1String("*\r"), HeaderLength); at >= 0 && at + 2 < length;
         at = text.indexOf(QLatin1String("*\r"), at + 1)) {
        if (text.at(at + 2) == QLatin1Char('P') || text.at(at + 2) == QLatin1Char('p'))
            text[at + 2] = QLatin1Char('N');
    }
    if (text.indexOf(separator, HeaderLength) < 0)
        return std::nullopt;
    QStringList cards;
    const qsizetype end = length;
    qsizetype q = HeaderLength;
    // For a header followed by "A*\rNB", q goes from 6 to 10 and then to the end, giving A and B.
    // A separator that ends the text adds no empty card after it.
    while (q < end) {
        const qsizetype next = text.indexOf(separator, q);
        if (next < 0 || next + separator.size() > end) {
            cards.append(text.mid(q, end - q));
            q = end;
        } else {
            cards.append(text.mid(q, next - q));
            q = next + separator.size();
        }
    }
    return cards;
}

} // namespace CardDeck
