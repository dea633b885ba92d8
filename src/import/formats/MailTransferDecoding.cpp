/*
 * Undoes quoted-printable and Base64 in mail text. Quoted-printable is decoded in place: an
 * ordered table of escapes and replacements, built once on first use, is run over the whole text
 * pair by pair, so the order of entries matters. Soft line breaks have to be removed before
 * escapes are decoded, because "=3D" at a line end becomes "=" plus the break and would then pass
 * for a soft one. Base64 goes through a byte buffer and gives text only when the result is ASCII.
 */
#include "MailTransferDecoding.h"

#include <QList>
#include <QStringDecoder>

#include <array>
#include <utility>

namespace MailTransferDecoding {

namespace {

using Table = QList<std::pair<QString, QString>>;

// Upper-case, zero-padded hex: 0xE9 gives "=E9". The search is case-sensitive, so "=e9" stays in
// the text.
QString escape(int byte)
{
    return QStringLiteral("=%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

Table head()
{
    // The CR LF pair must come first, or the passes for "=0D" and "=0A" would turn one line break
    // into two.
    return Table { { QStringLiteral("=0D=0A"), QStringLiteral("\n") }, { QStringLiteral("=0D"), QStringLiteral("\n") },
        { QStringLiteral("=0A"), QStringLiteral("\n") }, { QStringLiteral("=20"), QStringLiteral(" ") },
        { QStringLiteral("=09"), QStringLiteral("\t") }, { QStringLiteral("=21"), QStringLiteral("!") },
        { QStringLiteral("=22"), QStringLiteral("\"") }, { QStringLiteral("=23"), QStringLiteral("#") },
        { QStringLiteral("=24"), QStringLiteral("$") }, { QStringLiteral("=2E"), QStringLiteral(".") },
        { QStringLiteral("=46"), QStringLiteral("F") }, { QStringLiteral("=66"), QStringLiteral("f") } };
}

// Maps a byte to the character of the same value, so "=C3=A9" becomes two characters, not one.
// "=F0" gets no pair and stays as written.
void appendByValue(Table &table, int from, int to)
{
    for (int byte = from; byte <= to; ++byte)
        if (byte != 0xF0)
            table.append({ escape(byte), QString(QChar(char16_t(byte))) });
}

const Table &simpleTable()
{
    static const Table table = [] {
        Table t = head();
        appendByValue(t, 0x80, 0xFF);
        // Comes last so that a decoded equals sign cannot start a new escape: "=3D20" ends as
        // "=20", not as a space.
        t.append({ QStringLiteral("=3D"), QStringLiteral("=") });
        return t;
    }();
    return table;
}

const Table &latinTable()
{
    static const Table table = [] {
        Table t = head();
        // From 0x80 to 0x9F only 0x84 and 0x93 are decoded, both to curly quotes; other escapes in
        // that range stay as written.
        t.append({ QStringLiteral("=84"), QString(QChar(char16_t(0x201E))) });
        t.append({ QStringLiteral("=93"), QString(QChar(char16_t(0x201C))) });
        appendByValue(t, 0xA0, 0xFF);
        t.append({ QStringLiteral("=3D"), QStringLiteral("=") });
        return t;
    }();
    return table;
}

const Table &macTable()
{
    static const Table table = [] {
        // The 98 escapes, each to what its byte stands for in the 8-bit Roman encoding (ICU's "macintosh").
        const std::pair<int, int> ranges[] = { { 0x80, 0xAA }, { 0xAD, 0xB9 }, { 0xBE, 0xC1 }, { 0xC7, 0xD6 },
            { 0xD8, 0xD9 }, { 0xDB, 0xDD }, { 0xE1, 0xE1 }, { 0xE3, 0xE3 }, { 0xE5, 0xEF }, { 0xF1, 0xF4 } };
        Table t = head();
        for (const auto &[from, to] : ranges) {
            for (int byte = from; byte <= to; ++byte) {
                QStringDecoder roman("macintosh");
                t.append({ escape(byte), roman.decode(QByteArray(1, char(byte))) });
            }
        }
        t.append({ QStringLiteral("=3D"), QStringLiteral("=") });
        return t;
    }();
    return table;
}

void apply(QString &text, const Table &table)
{
    // One whole-text pass per pair, in order: a pass never looks again at what it put in, but a later
    // pair sees what earlier ones made, as the tables intend.
    for (const auto &[from, to] : table)
        if (text.contains(from))
            text.replace(from, to);
}

const std::array<quint8, 256> &alphabet()
{
    static const std::array<quint8, 256> values = [] {
        std::array<quint8, 256> v {};
        // 64 is one above the highest digit value and marks characters outside the alphabet, "="
        // and line breaks included.
        v.fill(64);
        const char *chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            v[uchar(chars[i])] = quint8(i);
        return v;
    }();
    return values;
}

} // namespace

int removeSoftReturns(QString &text, int)
{
    int removed = 0;
    // CR LF is tried first; otherwise "=\r" would match its start and leave the line feed behind.
    for (const QString &soft : { QStringLiteral("=\r\n"), QStringLiteral("=\n"), QStringLiteral("=\r") }) {
        removed += int(text.count(soft));
        text.remove(soft);
    }
    return removed;
}

void convertQuotedPrintableSimple(QString &text)
{
    apply(text, simpleTable());
}

void convertQuotedPrintable(QString &text, bool isLatin1)
{
    apply(text, isLatin1 ? latinTable() : macTable());
}

// Decodes up to the first character outside the alphabet, so padding or a line break ends the
// input. `output` needs room for three bytes per four characters plus the closing zero, which the
// returned length leaves out.
int Base64decode(char *output, const char *input, int length)
{
    const std::array<quint8, 256> &values = alphabet();
    int count = 0;
    while (count < length && values[uchar(input[count])] < 64)
        ++count;
    const auto value = [&](int i) { return values[uchar(input[i])]; };
    int in = 0;
    int out = 0;
    while (count - in > 4) {
        output[out++] = char((value(in) << 2) | (value(in + 1) >> 4));
        output[out++] = char((value(in + 1) << 4) | (value(in + 2) >> 2));
        output[out++] = char((value(in + 2) << 6) | value(in + 3));
        in += 4;
    }
    // One to four characters remain unless the input was empty. A single one holds just 6 bits and
    // gives no byte; "TWE=" leaves three, which give the two bytes "Ma".
    const int rest = count - in;
    if (rest >= 2)
        output[out++] = char((value(in) << 2) | (value(in + 1) >> 4));
    if (rest >= 3)
        output[out++] = char((value(in + 1) << 4) | (value(in + 2) >> 2));
    if (rest >= 4)
        output[out++] = char((value(in + 2) << 6) | value(in + 3));
    output[out] = '\0';
    return out;
}

std::optional<QString> convertBase64(const QString &text)
{
    const QByteArray input = text.toLatin1();
    // Decoded data is never longer than its input, so one extra byte is enough for the closing
    // zero.
    QByteArray output(std::max<qsizetype>(1, input.size()) + 1, '\0');
    Base64decode(output.data(), input.constData(), int(input.size()));
    const QByteArray decoded(output.constData()); // up to the first zero byte
    for (char c : decoded)
        if (uchar(c) > 127)
            return std::nullopt;
    return QString::fromLatin1(decoded);
}

} // namespace MailTransferDecoding
