#include "MailMessage.h"

#include "categories/HXTextReading.h"
#include "MailTransferDecoding.h"

#include "datafile/RecordData.h"

#include <QHash>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>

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
                = HXTextReading::decodeStrictly(QByteArray(1, char(byte)), "windows-1252");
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

bool isGb2312(const QByteArray &encoding)
{
    return equalsIgnoringCase(encoding, "GB2312");
}

/// Bytes of the named character set read as text, up to the first zero byte; windows-1252 when they are
/// not valid there. With `gbFallback`, GB 2312 text that is not valid is tried as HZ, GBK and GB 18030.
QString decodeCharset(QByteArray bytes, const QByteArray &encoding, bool gbFallback)
{
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);
    if (std::optional<QString> text = HXTextReading::decodeStrictly(bytes, encoding.constData()))
        return *text;
    if (gbFallback && isGb2312(encoding)) {
        for (const char *other : { "HZ-GB-2312", "GBK", "GB18030" })
            if (std::optional<QString> text = HXTextReading::decodeStrictly(bytes, other))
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

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// The ICU name a charset label is read with: windows-1252 for the ISO-8859-1 and US-ASCII labels (any
/// of their aliases), the label itself for other names ICU knows, empty for names it does not.
QByteArray encodingForLabel(const QByteArray &label)
{
    if (label.isEmpty() || label.size() > 64)
        return QByteArray();
    static thread_local QHash<QByteArray, QByteArray> known;
    if (const auto found = known.constFind(label); found != known.cend())
        return *found;
    QByteArray encoding;
    UErrorCode status = U_ZERO_ERROR;
    // An empty name would open ICU's default converter; the label is never empty here.
    std::unique_ptr<UConverter, void (*)(UConverter *)> converter(ucnv_open(label.constData(), &status), ucnv_close);
    if (U_SUCCESS(status) && converter) {
        const char *name = ucnv_getName(converter.get(), &status);
        const QByteArray canonical = U_SUCCESS(status) && name ? QByteArray(name) : QByteArray();
        encoding = canonical == "ISO-8859-1" || canonical == "US-ASCII" ? QByteArray("windows-1252") : label;
    }
    if (known.size() < 256)
        known.insert(label, encoding);
    return encoding;
}

bool isFoldingSpace(char c)
{
    return c == ' ' || c == '\t';
}

/// The value of a header line from `start` (just after its name) to the end of its last continuation
/// line, unfolded: every line break (CR LF, LF or CR) before a space or a tab is removed, the space or
/// tab kept. A line goes on when the client's line break is followed by a space or a tab (after a
/// carriage return, also by a line feed and then a space or a tab).
QByteArray unfoldedValue(QByteArrayView header, qsizetype start, char lineBreak)
{
    qsizetype end = start;
    for (;;) {
        end = header.indexOf(lineBreak, end);
        if (end < 0) {
            end = header.size();
            break;
        }
        qsizetype next = end + 1;
        if (lineBreak == '\r' && next < header.size() && header[next] == '\n')
            ++next;
        if (next >= header.size() || !isFoldingSpace(header[next]))
            break;
        end = next;
    }
    const QByteArrayView value = header.sliced(start, end - start);
    QByteArray unfolded;
    unfolded.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n') {
            qsizetype next = i + 1;
            if (c == '\r' && next < value.size() && value[next] == '\n')
                ++next;
            if (next < value.size() && isFoldingSpace(value[next])) {
                i = next - 1;
                continue;
            }
        }
        unfolded += c;
    }
    return unfolded;
}

/// The unfolded value of the header line `name` in `header`; none when the line is missing.
std::optional<QByteArray> foldedValue(QByteArrayView header, QByteArrayView name, char lineBreak)
{
    const qsizetype at = headerLine(header, name, lineBreak);
    if (at < 0)
        return std::nullopt;
    return unfoldedValue(header, at + name.size(), lineBreak);
}

/// The "charset" parameter of a Content-Type value, without its quotes; empty when it has none.
QByteArray charsetParameter(QByteArrayView value)
{
    const QByteArrayView name("charset");
    for (qsizetype at = indexOfIgnoringCase(value, name); at >= 0;
         at = indexOfIgnoringCase(value, name, at + name.size())) {
        // A parameter's name follows the type or a semicolon, not other letters ("xcharset").
        if (at > 0 && value[at - 1] != ';' && !isSpace(value[at - 1]))
            continue;
        qsizetype i = at + name.size();
        while (i < value.size() && isSpace(value[i]))
            ++i;
        if (i >= value.size() || value[i] != '=')
            continue;
        ++i;
        while (i < value.size() && isSpace(value[i]))
            ++i;
        qsizetype end = i;
        if (i < value.size() && value[i] == '"') {
            end = value.indexOf('"', ++i);
            if (end < 0)
                end = value.size();
        } else {
            while (end < value.size() && !isSpace(value[end]) && value[end] != ';' && value[end] != '"'
                && value[end] != '(')
                ++end;
        }
        return value.sliced(i, end - i).trimmed().toByteArray();
    }
    return QByteArray();
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

bool isTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u > ' ' && u < 127 && u != '?';
}

/// One encoded word at `at` ("=?charset?X?text?="): its character set (a language after "*" dropped),
/// its bytes and its end; none when no well-formed word starts there.
struct EncodedWord
{
    QByteArray charset;
    QByteArray bytes;
    qsizetype end = 0;
};

std::optional<EncodedWord> encodedWordAt(const QString &value, qsizetype at)
{
    if (!QStringView(value).sliced(at).startsWith(u"=?"))
        return std::nullopt;
    qsizetype i = at + 2;
    const qsizetype charsetStart = i;
    while (i < value.size() && isTokenCharacter(value[i]))
        ++i;
    if (i == charsetStart || i + 3 >= value.size() || value[i] != u'?' || value[i + 2] != u'?')
        return std::nullopt;
    EncodedWord word;
    word.charset = value.sliced(charsetStart, i - charsetStart).toLatin1();
    if (const qsizetype star = word.charset.indexOf('*'); star >= 0)
        word.charset.truncate(star);
    const char16_t kind = value[i + 1].toUpper().unicode();
    if (kind != 'B' && kind != 'Q')
        return std::nullopt;
    // The encoded text holds no "?" and no white space: its end is sought only up to the first
    // character that cannot be in it, so that a long header is read in time linear in its length.
    const qsizetype textStart = i + 3;
    qsizetype textEnd = textStart;
    while (textEnd < value.size() && isTokenCharacter(value[textEnd]))
        ++textEnd;
    if (textEnd + 1 >= value.size() || value[textEnd] != u'?' || value[textEnd + 1] != u'=')
        return std::nullopt;
    const QStringView text = QStringView(value).sliced(textStart, textEnd - textStart);
    if (kind == 'B') {
        QByteArray base64 = text.toLatin1();
        // Mail programs drop the padding now and then; the decoder wants it.
        while (base64.size() % 4 == 2 || base64.size() % 4 == 3)
            base64.append('=');
        QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
            base64, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        word.bytes = std::move(*decoded);
    } else {
        word.bytes.reserve(text.size());
        for (qsizetype k = 0; k < text.size(); ++k) {
            const QChar c = text[k];
            int high = -1;
            int low = -1;
            if (c == u'=' && k + 2 < text.size() && (high = hexDigit(text[k + 1])) >= 0
                && (low = hexDigit(text[k + 2])) >= 0) {
                word.bytes.append(char(high * 16 + low));
                k += 2;
            } else {
                word.bytes.append(c == u'_' ? ' ' : char(c.unicode()));
            }
        }
    }
    word.end = textEnd + 2;
    return word;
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

QByteArray detectCharset(QByteArrayView header, char lineBreak)
{
    const std::optional<QByteArray> contentType = foldedValue(header, "Content-Type:", lineBreak);
    return contentType ? encodingForLabel(charsetParameter(*contentType)) : QByteArray();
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
        return decodeEncodedWords(QString::fromLatin1(bytes));
    if (std::optional<QString> text = utf8Text(bytes))
        return decodeEncodedWords(*text);
    return decodeEncodedWords(windows1252Text(bytes));
}

QString decodeEncodedWords(const QString &value)
{
    if (!value.contains(QLatin1String("=?")))
        return value;
    QString decoded;
    decoded.reserve(value.size());
    // A run of encoded words in one character set is decoded as one: a character may be split
    // between two words.
    QByteArray runCharset;
    QByteArray runBytes;
    qsizetype runStart = -1;
    qsizetype runEnd = -1;
    const auto flush = [&] {
        if (runStart < 0)
            return;
        const QByteArray encoding = encodingForLabel(runCharset);
        if (encoding.isEmpty())
            decoded += QStringView(value).sliced(runStart, runEnd - runStart);
        else
            decoded += decodeCharset(runBytes, encoding, true);
        runStart = -1;
        runBytes.clear();
    };
    qsizetype copied = 0; // value[copied..] is not yet in `decoded` or the run
    for (qsizetype at = value.indexOf(QLatin1String("=?")); at >= 0; at = value.indexOf(QLatin1String("=?"), at)) {
        std::optional<EncodedWord> word = encodedWordAt(value, at);
        if (!word) {
            at += 2;
            continue;
        }
        const QStringView between = QStringView(value).sliced(copied, at - copied);
        const bool joined = runStart >= 0
            && std::all_of(between.begin(), between.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
        if (!joined) {
            flush();
            decoded += between;
        } else if (!equalsIgnoringCase(word->charset, runCharset)) {
            flush();
        }
        if (runStart < 0) {
            runStart = at;
            runCharset = word->charset;
        }
        runBytes += word->bytes;
        runEnd = word->end;
        copied = at = word->end;
    }
    flush();
    decoded += QStringView(value).sliced(copied);
    return decoded;
}

Values convert(QByteArrayView message, qsizetype size, int client, const QString &fileName)
{
    Values values;
    const QByteArrayView m = message.first(std::clamp<qsizetype>(size, 0, message.size()));
    const char L = lineBreak(client);
    const QByteArray blankLine(2, L);

    const bool quotedPrintable
        = indexOfIgnoringCase(m, withBreak(L, "Content-Transfer-Encoding: quoted-printable")) >= 0;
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
        QString value = headerText(unfoldedValue(header, at + name.size(), L));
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
    QByteArray partCharset;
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
                // The part's own header lines name its character set, not another part's.
                const qsizetype partHeader = hasDelimiter ? delimiterEnd : typeLine;
                partCharset = detectCharset(m.sliced(partHeader, partStart - partHeader), L);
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

    if (partStart >= 0) {
        const QByteArrayView part = m.sliced(partStart, partEnd - partStart);
        if (!partCharset.isEmpty()) {
            const QByteArray bytes = partBase64 ? base64Bytes(withoutLineBreaks(part))
                : quotedPrintable               ? quotedPrintableBytes(part)
                                                : part.toByteArray();
            values.text = decodeCharset(bytes, partCharset, true);
        } else if (partBase64) {
            values.text = base64Text(withoutLineBreaks(part)).value_or(QString::fromLatin1(part));
        } else {
            QString text = QString::fromLatin1(part);
            if (quotedPrintable) {
                MailTransferDecoding::removeSoftReturns(text, client);
                MailTransferDecoding::convertQuotedPrintable(text, false);
            }
            values.text = std::move(text);
        }
        return values;
    }

    // Attachments in base64 and no text part: nothing to read.
    if (base64Body)
        return values;
    const bool base64Plain = plainHeader && indexOfIgnoringCase(header, base64Marker) >= 0;
    // The whole body is the message's one part: its header block names the character set.
    const QByteArray charset = detectCharset(header, L);
    if (!charset.isEmpty()) {
        const QByteArray bytes = base64Plain ? base64Bytes(withoutLineBreaks(body))
            : quotedPrintable                ? quotedPrintableBytes(body)
                                             : body.toByteArray();
        values.text = decodeCharset(bytes, charset, false);
    } else if (base64Plain) {
        const QByteArray stripped = withoutLineBreaks(body);
        values.text = base64Text(stripped).value_or(QString::fromLatin1(stripped));
    } else {
        QString text = QString::fromLatin1(body);
        if (quotedPrintable) {
            MailTransferDecoding::removeSoftReturns(text, client);
            MailTransferDecoding::convertQuotedPrintable(text, false);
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
    const qsizetype count = std::min<qsizetype>(FieldCount, fieldInfoArray.size());
    for (qsizetype position = 0; position < count; ++position) {
        if (!values.fields[position])
            continue;
        record.setFieldText(fieldInfoArray.at(position).toMap().value(QStringLiteral("Identifier")).toString(),
            std::move(*values.fields[position]));
    }
    if (values.text)
        record.setTextString(*values.text);
}

} // namespace MailMessage
