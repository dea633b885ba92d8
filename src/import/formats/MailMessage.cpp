#include "MailMessage.h"

#include "ImportTextReader.h"
#include "MailTransferDecoding.h"

#include "datafile/RecordData.h"

#include <QStringDecoder>

#include <algorithm>

namespace MailMessage {

namespace {

constexpr char fold(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

/// The first occurrence of `needle` in `haystack` at or after `from`, ignoring ASCII case (a
/// Horspool search: a message's few markers are sought in every message of a large mailbox).
qsizetype indexOfIgnoringCase(QByteArrayView haystack, QByteArrayView needle, qsizetype from = 0)
{
    const qsizetype n = needle.size();
    if (n == 0 || from < 0 || haystack.size() - from < n)
        return -1;
    std::array<qsizetype, 256> shift;
    shift.fill(n);
    for (qsizetype i = 0; i < n - 1; ++i) {
        const char c = fold(needle[i]);
        shift[uchar(c)] = n - 1 - i;
        if (c >= 'a' && c <= 'z')
            shift[uchar(c - 'a' + 'A')] = n - 1 - i;
    }
    const char *data = haystack.data();
    const char *pattern = needle.data();
    for (qsizetype at = from; at <= haystack.size() - n;) {
        const char last = data[at + n - 1];
        if (fold(last) == fold(pattern[n - 1])) {
            qsizetype i = n - 2;
            while (i >= 0 && fold(data[at + i]) == fold(pattern[i]))
                --i;
            if (i < 0)
                return at;
        }
        at += shift[uchar(last)];
    }
    return -1;
}

QByteArray withBreak(char lineBreak, const char *text)
{
    return QByteArray(1, lineBreak) + text;
}

/// Where the header line `name` begins in the header block: after a line break, or at the very start
/// (a message file without a length line begins with a header line).
qsizetype headerLine(QByteArrayView header, QByteArrayView name, char lineBreak)
{
    if (header.size() >= name.size() && equalsIgnoringCase(header.first(name.size()), name))
        return 0;
    const qsizetype found = indexOfIgnoringCase(header, withBreak(lineBreak, name.data()));
    return found < 0 ? -1 : found + 1;
}

/// The bytes each byte of windows-1252 stands for; the five it leaves undefined keep their own value.
const std::array<char16_t, 256> &windows1252()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t {};
        for (int byte = 0; byte < 256; ++byte) {
            const std::optional<QString> one
                = ImportTextReader::decodeStrictly(QByteArray(1, char(byte)), "windows-1252");
            t[byte] = one && one->size() == 1 ? one->at(0).unicode() : char16_t(byte);
        }
        return t;
    }();
    return table;
}

QString windows1252Text(QByteArrayView bytes)
{
    const std::array<char16_t, 256> &table = windows1252();
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(table[uchar(bytes[i])]);
    return text;
}

std::optional<QString> utf8Text(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QByteArray withoutLineBreaks(QByteArrayView bytes)
{
    QByteArray stripped = bytes.toByteArray();
    stripped.replace("\r\n", "");
    stripped.replace("\n", "");
    stripped.replace("\r", "");
    return stripped;
}

QByteArray base64Bytes(const QByteArray &stripped)
{
    QByteArray decoded(stripped.size() + 1, '\0');
    const int length = MailTransferDecoding::Base64decode(decoded.data(), stripped.constData(), int(stripped.size()));
    decoded.truncate(length);
    return decoded;
}

bool isUpperHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

/// Quoted-printable undone to the bytes the escapes stand for: soft line breaks removed, every "=XX"
/// of upper-case digits one byte; any other equals sign stays.
QByteArray quotedPrintableBytes(QByteArrayView bytes)
{
    QByteArray text = bytes.toByteArray();
    text.replace("=\r\n", "");
    text.replace("=\n", "");
    text.replace("=\r", "");
    QByteArray decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && isUpperHexDigit(text[i + 1]) && isUpperHexDigit(text[i + 2])) {
            decoded.append(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            decoded.append(text[i]);
        }
    }
    return decoded;
}

/// Bytes of the named character set read as text, up to the first zero byte; windows-1252 when they are
/// not valid there. With `gbFallback`, GB 2312 text that is not valid is tried as HZ, GBK and GB 18030.
QString decodeCharset(QByteArray bytes, const QByteArray &encoding, bool gbFallback)
{
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);
    if (std::optional<QString> text = ImportTextReader::decodeStrictly(bytes, encoding.constData()))
        return *text;
    if (gbFallback && encoding == "GB2312") {
        for (const char *other : { "HZ-GB-2312", "GBK", "GB18030" })
            if (std::optional<QString> text = ImportTextReader::decodeStrictly(bytes, other))
                return *text;
    }
    return windows1252Text(bytes);
}

/// Base64 text as the import takes it without a named character set: ASCII as decoded, other bytes as
/// UTF-8 when valid; none when neither.
std::optional<QString> base64Text(const QByteArray &stripped)
{
    if (std::optional<QString> text = MailTransferDecoding::convertBase64(QString::fromLatin1(stripped)))
        return text;
    QByteArray decoded = base64Bytes(stripped);
    if (const qsizetype zero = decoded.indexOf('\0'); zero >= 0)
        decoded.truncate(zero);
    return utf8Text(decoded);
}

void applyTable(QString &text, Charset::Table table)
{
    if (table == Charset::Simple)
        MailTransferDecoding::convertQuotedPrintableSimple(text);
    else
        MailTransferDecoding::convertQuotedPrintable(text, table == Charset::Latin);
}

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.' || c == ':' || c == '+';
}

} // namespace

char lineBreak(int client)
{
    switch (client) {
    case Entourage:
    case Eudora:
    case Netscape:
    case PowerMail:
        return '\r';
    default:
        return '\n';
    }
}

QByteArray separator(int client)
{
    switch (client) {
    case Entourage:
        return QByteArrayLiteral("\r\rFrom ???@??? ");
    case Eudora:
    case PowerMail:
        return QByteArrayLiteral("\rFrom ???@??? ");
    case Mailsmith:
        return QByteArrayLiteral("\n\nFrom ???@??? ");
    case Mozilla:
        return QByteArrayLiteral("\nFrom - ");
    case Netscape:
        return QByteArrayLiteral("\rFrom -");
    default:
        return QByteArrayLiteral("\n\nFrom ");
    }
}

QList<Span> splitMailbox(QByteArrayView text, int client)
{
    QList<Span> spans;
    const qsizetype first = text.indexOf(QByteArrayView("From "));
    if (first < 0)
        return spans;
    const QByteArray next = separator(client);
    qsizetype start = first + 5;
    for (;;) {
        const qsizetype end = text.indexOf(next, start);
        if (end < 0) {
            spans.append({ start, text.size() - start });
            return spans;
        }
        spans.append({ start, end - start });
        start = end + next.size();
    }
}

std::optional<qsizetype> messageFileLimit(QByteArrayView text)
{
    const qsizetype lineFeed = text.indexOf('\n');
    if (lineFeed < 0)
        return std::nullopt;
    qsizetype i = 0;
    while (i < lineFeed && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i == lineFeed || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    qsizetype length = 0;
    for (; i < lineFeed && text[i] >= '0' && text[i] <= '9'; ++i) {
        length = length * 10 + (text[i] - '0');
        if (length > text.size())
            break; // past the end whatever follows
    }
    // A length past the end of the file would read beyond it.
    return std::min(text.size(), length + lineFeed + 1);
}

Charset detectCharset(QByteArrayView message)
{
    enum Forms { Quoted = 1, Unquoted = 2 };
    struct Test
    {
        const char *name;
        int forms;
        const char *encoding;
        Charset::Table table;
    };
    static const Test tests[] = {
        { "ISO-8859-1", Quoted | Unquoted, "ISO-8859-1", Charset::Latin },
        { "WINDOWS-1252", Unquoted, "windows-1252", Charset::Latin },
        { "big5", Quoted | Unquoted, "Big5", Charset::Simple },
        { "iso-2022-jp", Quoted, "ISO-2022-JP", Charset::Latin },
        { "UTF-8", Quoted | Unquoted, "UTF-8", Charset::Mac },
        { "GB2312", Unquoted | Quoted, "GB2312", Charset::Simple },
        { "HZ-GB-2312", Quoted, "HZ-GB-2312", Charset::Simple },
    };
    const QByteArrayView marker("charset=");
    QList<qsizetype> names;
    for (qsizetype at = indexOfIgnoringCase(message, marker); at >= 0;
         at = indexOfIgnoringCase(message, marker, at + marker.size()))
        names.append(at + marker.size());

    for (const Test &test : tests) {
        const QByteArrayView name(test.name);
        for (const qsizetype at : names) {
            const QByteArrayView rest = message.sliced(at);
            const bool quoted = (test.forms & Quoted) && rest.size() >= name.size() + 2 && rest[0] == '"'
                && equalsIgnoringCase(rest.sliced(1, name.size()), name) && rest[name.size() + 1] == '"';
            // Unquoted, the name must end there: ISO-8859-1 is not ISO-8859-15.
            const bool bare = (test.forms & Unquoted) && rest.size() >= name.size()
                && equalsIgnoringCase(rest.first(name.size()), name)
                && (rest.size() == name.size() || !isNameCharacter(rest[name.size()]));
            if (quoted || bare)
                return Charset { test.encoding, test.table };
        }
    }
    return Charset {};
}

QByteArray declaredBoundary(QByteArrayView header, char lineBreak)
{
    const QByteArrayView marker("boundary=");
    const qsizetype at = indexOfIgnoringCase(header, marker);
    if (at < 0)
        return QByteArray();
    const qsizetype start = at + marker.size();
    const qsizetype end = header.indexOf(lineBreak, start);
    if (end < 0)
        return QByteArray();
    QByteArrayView value = header.sliced(start, end - start);
    if (value.startsWith('"'))
        value = value.sliced(1);
    for (qsizetype i = 0; i < value.size(); ++i)
        if (value[i] == '"' || value[i] == ';')
            return value.first(i).toByteArray();
    return value.toByteArray();
}

QString headerText(QByteArrayView bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 128; }))
        return QString::fromLatin1(bytes);
    if (std::optional<QString> text = utf8Text(bytes))
        return *text;
    return windows1252Text(bytes);
}

Values convert(QByteArrayView message, qsizetype size, int client, const QString &fileName)
{
    Values values;
    const QByteArrayView m = message.first(std::clamp<qsizetype>(size, 0, message.size()));
    const char L = lineBreak(client);
    const QByteArray blankLine(2, L);

    const bool quotedPrintable
        = indexOfIgnoringCase(m, withBreak(L, "Content-Transfer-Encoding: quoted-printable")) >= 0;
    const Charset charset = detectCharset(m);
    const qsizetype blank = m.indexOf(blankLine);
    const bool hasBody = blank >= 0;
    const qsizetype bodyStart = hasBody ? blank + 2 : m.size();
    const QByteArrayView header = m.first(bodyStart);
    const bool plainHeader = indexOfIgnoringCase(header, withBreak(L, "Content-Type: text/plain")) >= 0;
    const QByteArray boundary = declaredBoundary(header, L);

    static const char *const names[FieldCount]
        = { "Subject:", "Date:", "From:", "Reply to:", "To:", "cc:", nullptr, "References:" };
    for (int position = 0; position < FieldCount; ++position) {
        if (!names[position]) {
            values.fields[position] = fileName;
            continue;
        }
        QByteArrayView name(names[position]);
        qsizetype at = headerLine(header, name, L);
        if (position == 3) {
            // The header's own spelling, which no mail program writes with a space.
            const QByteArrayView hyphened("Reply-To:");
            const qsizetype other = headerLine(header, hyphened, L);
            if (other >= 0 && (at < 0 || other < at)) {
                at = other;
                name = hyphened;
            }
        }
        if (at < 0)
            continue;
        const qsizetype start = at + name.size();
        qsizetype end = header.indexOf(L, start);
        if (end < 0)
            end = header.size();
        QString value = headerText(header.sliced(start, end - start));
        if (!value.isEmpty())
            values.fields[position] = std::move(value);
    }

    if (!hasBody || bodyStart >= m.size())
        return values;
    const QByteArrayView body = m.sliced(bodyStart);
    const QByteArrayView base64Marker("Content-Transfer-Encoding: base64");
    const bool base64Body = indexOfIgnoringCase(body, base64Marker) >= 0;

    // The first text/plain part of a multipart body.
    qsizetype partStart = -1;
    qsizetype partEnd = -1;
    bool partBase64 = false;
    if (!plainHeader) {
        const qsizetype found = indexOfIgnoringCase(body, withBreak(L, "Content-Type: text/plain"));
        if (found >= 0) {
            const qsizetype typeLine = bodyStart + found;
            const qsizetype lowest = bodyStart - 2;
            const qsizetype delimiter = m.first(typeLine).lastIndexOf(withBreak(L, "--"));
            const bool hasDelimiter = delimiter >= lowest;
            // Without a delimiter line the part's headers are sought from the body's start.
            const qsizetype delimiterEnd = hasDelimiter ? delimiter + 3 : bodyStart;
            const qsizetype partBlank = m.indexOf(blankLine, typeLine);
            if (partBlank >= 0) {
                partStart = partBlank + 2;
                partBase64 = indexOfIgnoringCase(m.sliced(delimiterEnd, partStart - delimiterEnd), base64Marker) >= 0;
                partEnd = m.size();
                if (!boundary.isEmpty()) {
                    QByteArray sought = boundary;
                    if (hasDelimiter) {
                        const qsizetype lineEnd = m.indexOf(L, delimiterEnd);
                        if (lineEnd > delimiterEnd)
                            sought = m.sliced(delimiterEnd, lineEnd - delimiterEnd).toByteArray();
                    }
                    const qsizetype next = m.indexOf(sought, partStart);
                    if (next >= 0)
                        partEnd = next - 2;
                } else if (const qsizetype end = m.indexOf(blankLine, partStart); end >= 0) {
                    partEnd = end + 1;
                }
                if (partEnd <= partStart)
                    partStart = -1;
            }
        }
    }

    const bool named = !charset.encoding.isEmpty();
    if (partStart >= 0) {
        const QByteArrayView part = m.sliced(partStart, partEnd - partStart);
        if (named) {
            const QByteArray bytes = partBase64 ? base64Bytes(withoutLineBreaks(part))
                : quotedPrintable               ? quotedPrintableBytes(part)
                                                : part.toByteArray();
            values.text = decodeCharset(bytes, charset.encoding, true);
        } else if (partBase64) {
            values.text = base64Text(withoutLineBreaks(part)).value_or(QString::fromLatin1(part));
        } else {
            QString text = QString::fromLatin1(part);
            if (quotedPrintable) {
                MailTransferDecoding::removeSoftReturns(text, client);
                applyTable(text, charset.table);
            }
            values.text = std::move(text);
        }
        return values;
    }

    // Attachments in base64 and no text part: nothing to read.
    if (base64Body)
        return values;
    const bool base64Plain = plainHeader && indexOfIgnoringCase(header, base64Marker) >= 0;
    if (named) {
        const QByteArray bytes = base64Plain ? base64Bytes(withoutLineBreaks(body))
            : quotedPrintable                ? quotedPrintableBytes(body)
                                             : body.toByteArray();
        values.text = decodeCharset(bytes, charset.encoding, false);
    } else if (base64Plain) {
        const QByteArray stripped = withoutLineBreaks(body);
        values.text = base64Text(stripped).value_or(QString::fromLatin1(stripped));
    } else {
        QString text = QString::fromLatin1(body);
        if (quotedPrintable) {
            MailTransferDecoding::removeSoftReturns(text, client);
            applyTable(text, charset.table);
        }
        values.text = std::move(text);
    }
    return values;
}

void createRecordFromMessage(QByteArrayView message, qsizetype size, RecordData &record, int client,
    const QVariantList &fieldInfoArray, const QString &fileName, int msgIndex)
{
    Q_UNUSED(msgIndex);
    Values values = convert(message, size, client, fileName);
    QVariantMap &fields = record.fields();
    const qsizetype count = std::min<qsizetype>(FieldCount, fieldInfoArray.size());
    for (qsizetype position = 0; position < count; ++position) {
        if (!values.fields[position])
            continue;
        fields.insert(fieldInfoArray.at(position).toMap().value(QStringLiteral("Identifier")).toString(),
            std::move(*values.fields[position]));
    }
    if (values.text)
        record.setTextString(*values.text);
}

} // namespace MailMessage
