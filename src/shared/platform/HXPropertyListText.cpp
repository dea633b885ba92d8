// The old text form: { key = value; } dictionaries, ( a, b ) arrays, quoted and bare strings and
// <0fbe> data, with // and /* */ comments. Every value other than a container or data is a string.
// A document of bare "key = value;" pairs (a strings file) is a dictionary.
#include "HXPropertyListPrivate.h"

#include <QStringDecoder>

#include <algorithm>

namespace HXPropertyList::detail {

namespace {

/// The characters of a document in the encoding its byte-order mark names (UTF-8 without one), taken
/// from its bytes as they are read: a large document is never held again as UTF-16. The bytes have
/// been checked to decode (see readText), so every character found here is whole.
class Characters
{
public:
    // Only the end is kept, as the bound for each decode; callers pass the position themselves, so
    // this holds no reading state.
    Characters(const uchar *end, TextEncoding encoding)
        : m_end(end)
        , m_encoding(encoding)
        , m_width(codeUnitBytes(encoding))
    {
    }

    /// The character at `p` and the bytes it takes. A UTF-16 document gives its code units one by
    /// one, as a QString holds them; a UTF-32 value outside Unicode, which the check lets through, is
    /// given as it stands.
    char32_t at(const uchar *p, int &length) const
    {
        char32_t c = 0;
        length = decodeCharacter(m_encoding, p, m_end - p, c);
        if (length > 0)
            return c;
        // A negative length still leaves a value in `c`: it is given as it stands and takes one
        // code unit, so the reader moves on.
        if (length < 0) {
            length = m_width;
            return c;
        }
        // With a length of zero the remaining bytes count as one U+FFFD, which takes the reader to
        // the end instead of leaving it in place.
        length = int(m_end - p);
        return 0xFFFD;
    }
    /// The code unit before `p` (a line feed's carriage return, which is one unit in every encoding).
    char32_t unitBefore(const uchar *p) const
    {
        // In UTF-8 the byte before may belong to a longer character, but such a byte is 0x80 or
        // above and cannot be mistaken for a carriage return. `p` must lie past the first unit,
        // which newline() checks before it calls this.
        if (m_width == 1)
            return p[-1];
        int length = 0;
        return at(p - m_width, length);
    }
    int width() const { return m_width; }

private:
    const uchar *m_end;
    TextEncoding m_encoding;
    int m_width;
};

// Values from U+10000 on become two units: U+1F600 is appended as D83D DE00. The halves that a
// UTF-16 document gives one by one take the other branch and stand side by side again in the
// string.
void appendCharacter(QString &s, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        s.append(QChar(QChar::highSurrogate(c)));
        s.append(QChar(QChar::lowSurrogate(c)));
    } else {
        s.append(QChar(char16_t(c)));
    }
}

// A recursive-descent reader over one position, m_p. Each value method starts at the first
// character of its value and, on success, leaves m_p just past the last one. On failure it returns
// an invalid QVariant and sets m_failed, which callers test before they use the value.
class TextReader
{
public:
    TextReader(const uchar *begin, const uchar *end, TextEncoding encoding, ReadError *error)
        : m_p(begin)
        , m_begin(begin)
        , m_end(end)
        , m_chars(end, encoding)
        , m_error(error)
    {
    }

    QVariant document();

private:
    // Keeps the first error only, so a caller that fails as a consequence cannot replace the
    // message or its line. The constant false lets skipSpace() report and return in one statement.
    bool bad(const QString &message, int line = -1)
    {
        if (!m_failed) {
            m_failed = true;
            fail(m_error, message, line < 0 ? m_line : line);
        }
        return false;
    }
    // Call this once for each line break passed, with the position of the break itself. In "\r\n"
    // the carriage return is counted and the line feed after it is not, so both may be passed in
    // turn.
    void newline(const uchar *at)
    {
        // CRLF counts once.
        if (m_chars.at(at, m_length) == '\n' && at > m_begin && m_chars.unitBefore(at) == '\r')
            return;
        ++m_line;
    }
    /// The character at the reading position (which is not at the end) and the one after it.
    char32_t current() const
    {
        int length = 0;
        return m_chars.at(m_p, length);
    }
    // Gives 0 at the end, which matches none of the delimiters it is compared with. A NUL in the
    // text gives 0 too, so hasNext() is the test for the end.
    char32_t next() const
    {
        int length = 0;
        m_chars.at(m_p, length);
        if (m_p + length >= m_end)
            return 0;
        return m_chars.at(m_p + length, length);
    }
    bool hasNext() const
    {
        int length = 0;
        m_chars.at(m_p, length);
        return m_p + length < m_end;
    }
    void advance()
    {
        int length = 0;
        m_chars.at(m_p, length);
        m_p += length;
    }
    bool skipSpace();
    bool atEnd() const { return m_p >= m_end; }
    QVariant object(int depth);
    QVariant dictEntries(int depth, bool braced);
    QVariant array(int depth);
    QVariant quoted();
    QVariant bare();
    QVariant data();

    // ASCII only, which lets bare() store each character as one UTF-16 unit. The slash is
    // included, so a path needs no quotes; a plus sign, a comma or an accented letter does.
    static bool isBareChar(char32_t u)
    {
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$'
            || u == '/' || u == ':' || u == '.' || u == '-';
    }

    const uchar *m_p;
    const uchar *m_begin;
    const uchar *m_end;
    Characters m_chars;
    ReadError *m_error;
    int m_line = 1;
    int m_length = 0; // scratch for newline()
    bool m_failed = false;
};

// Skips white space and comments, and keeps m_line in step. False means an unterminated comment,
// already reported; reaching the end of the text is a success, so callers still test atEnd().
bool TextReader::skipSpace()
{
    while (m_p < m_end) {
        const char32_t c = current();
        if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) {
            newline(m_p);
            advance();
        } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            advance();
        } else if (c == '/' && next() == '/') {
            // Stops in front of the line break, so that the outer loop counts it.
            while (m_p < m_end && current() != '\n' && current() != '\r')
                advance();
        } else if (c == '/' && next() == '*') {
            // The error names the line where the comment opens, since by then m_line has moved on
            // to the end of the text.
            const int start = m_line;
            advance();
            advance();
            for (;; advance()) {
                if (!hasNext())
                    return bad(tr("Unterminated comment"), start);
                const char32_t u = current();
                if (u == '\n' || u == '\r')
                    newline(m_p);
                if (u == '*' && next() == '/') {
                    advance();
                    advance();
                    break;
                }
            }
        } else {
            break;
        }
    }
    return true;
}

QVariant TextReader::document()
{
    // A U+FEFF at the front of the bytes handed in is passed over. Later ones get no such
    // treatment: outside quotes and comments they are an unexpected character.
    if (m_p < m_end && current() == 0xFEFF)
        advance();
    if (!skipSpace())
        return {};
    if (atEnd())
        return fail(m_error, tr("The property list is empty"));
    const uchar *start = m_p;
    const int startLine = m_line;
    QVariant value = object(0);
    if (m_failed)
        return {};
    if (!skipSpace())
        return {};
    if (!atEnd()) {
        // A strings file shows itself only here: `a = b;` first reads as the lone string "a", and
        // the "=" after it gives it away. Position and line both go back to the start, so the
        // first key is read again as part of the dictionary and later errors name the right line.
        if (value.typeId() == QMetaType::QString && current() == '=') {
            m_p = start;
            m_line = startLine;
            value = dictEntries(0, false);
            if (m_failed)
                return {};
        } else {
            return fail(m_error, tr("Unexpected text after the property list"), m_line);
        }
    }
    return value;
}

// Chooses the kind of value by its first character. Comments are skipped before that choice, so a
// slash that gets here begins a bare string.
QVariant TextReader::object(int depth)
{
    if (!skipSpace())
        return {};
    if (atEnd()) {
        bad(tr("The property list ends where a value was expected"));
        return {};
    }
    const char32_t c = current();
    if (c == '{') {
        // The limit bounds the recursion through dictEntries() and array(). It applies to
        // containers only: a string or data at depth MaxDepth is still read.
        if (depth >= MaxDepth) {
            bad(tr("Containers are nested too deeply"));
            return {};
        }
        advance();
        return dictEntries(depth, true);
    }
    if (c == '(') {
        if (depth >= MaxDepth) {
            bad(tr("Containers are nested too deeply"));
            return {};
        }
        advance();
        return array(depth);
    }
    if (c == '<')
        return data();
    if (c == '"' || c == '\'')
        return quoted();
    if (isBareChar(c))
        return bare();
    bad(tr("Unexpected character \"%1\"").arg(QString::fromUcs4(&c, 1)));
    return {};
}

// With `braced` the opening brace has been passed and "}" ends the entries; without it the end of
// the text does, and a "}" is an error. Each entry needs its ";", the last one included.
QVariant TextReader::dictEntries(int depth, bool braced)
{
    QVariantMap map;
    const int startLine = m_line;
    for (;;) {
        if (!skipSpace())
            return {};
        if (atEnd()) {
            if (!braced)
                return map;
            bad(tr("Unterminated dictionary that begins on line %1").arg(startLine));
            return {};
        }
        if (braced && current() == '}') {
            advance();
            return map;
        }
        // The key goes through object() too, so it may be quoted or bare; a container or data is
        // read in full and then refused by its type.
        const QVariant key = object(depth + 1);
        if (m_failed)
            return {};
        if (key.typeId() != QMetaType::QString) {
            bad(tr("A dictionary key is not a string"));
            return {};
        }
        if (!skipSpace())
            return {};
        if (atEnd() || current() != '=') {
            bad(tr("Missing \"=\" after a dictionary key"));
            return {};
        }
        advance();
        if (!skipSpace())
            return {};
        // Caught here for a clearer message: object() would only call the ";" or "}" an unexpected
        // character.
        if (!atEnd() && (current() == ';' || current() == '}')) {
            bad(tr("Missing value after \"=\""));
            return {};
        }
        QVariant value = object(depth + 1);
        if (m_failed)
            return {};
        if (!skipSpace())
            return {};
        if (atEnd() || current() != ';') {
            bad(tr("Missing \";\" after a dictionary entry"));
            return {};
        }
        advance();
        // A repeated key replaces the earlier value, so the last one stands.
        map.insert(key.toString(), value);
    }
}

QVariant TextReader::array(int depth)
{
    QVariantList list;
    const int startLine = m_line;
    for (;;) {
        if (!skipSpace())
            return {};
        if (atEnd()) {
            bad(tr("Unterminated array that begins on line %1").arg(startLine));
            return {};
        }
        if (current() == ')') {
            advance();
            return list;
        }
        QVariant value = object(depth + 1);
        if (m_failed)
            return {};
        list.append(value);
        if (!skipSpace())
            return {};
        if (atEnd()) {
            bad(tr("Unterminated array that begins on line %1").arg(startLine));
            return {};
        }
        // After a comma the loop looks for ")" again, so `( a, )` gives one element. `( , )`
        // fails, because object() finds no value at the comma.
        if (current() == ',')
            advance();
        else if (current() != ')') {
            bad(tr("Missing \",\" between array elements"));
            return {};
        }
    }
}

// Ends at the same kind of quote that opened it, so the other kind may stand inside unescaped.
// Line breaks are kept in the string and counted.
QVariant TextReader::quoted()
{
    const char32_t quote = current();
    advance();
    const int startLine = m_line;
    QString s;
    auto hexValue = [](char32_t u) {
        if (u >= '0' && u <= '9')
            return int(u - '0');
        if (u >= 'a' && u <= 'f')
            return int(u - 'a' + 10);
        if (u >= 'A' && u <= 'F')
            return int(u - 'A' + 10);
        return -1;
    };
    while (m_p < m_end) {
        const char32_t c = current();
        if (c == quote) {
            advance();
            return s;
        }
        if (c == '\n' || c == '\r')
            newline(m_p);
        if (c != '\\') {
            appendCharacter(s, c);
            advance();
            continue;
        }
        advance();
        // A backslash as the last character leaves the loop for the unterminated-string error
        // below.
        if (m_p >= m_end)
            break;
        // Kept because m_p moves past the escaped character before the switch, while newline()
        // needs the position of the break.
        const uchar *escaped = m_p;
        const char32_t e = current();
        advance();
        switch (e) {
        case 'a':
            s.append(QChar(7));
            break;
        case 'b':
            s.append(QChar(8));
            break;
        case 'f':
            s.append(QChar(12));
            break;
        case 'n':
            s.append(QChar(10));
            break;
        case 'r':
            s.append(QChar(13));
            break;
        case 't':
            s.append(QChar(9));
            break;
        case 'v':
            s.append(QChar(11));
            break;
        // Exactly four hex digits give one UTF-16 unit: \U0041 is 4 * 16 + 1 = 65, "A". A
        // character beyond U+FFFF takes two such escapes, one for each surrogate.
        case 'U': {
            int v = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = m_p < m_end ? hexValue(current()) : -1;
                if (h < 0) {
                    bad(tr("Invalid \\U escape"));
                    return {};
                }
                v = v * 16 + h;
                advance();
            }
            s.append(QChar(char16_t(v)));
            break;
        }
        default:
            // One to three octal digits: \101 gives 1, then 8, then 65, which is "A". The largest,
            // \777, is 511 and fits one unit.
            if (e >= '0' && e <= '7') {
                int v = int(e - '0');
                for (int i = 0; i < 2 && m_p < m_end && current() >= '0' && current() <= '7'; ++i) {
                    v = v * 8 + int(current() - '0');
                    advance();
                }
                s.append(QChar(char16_t(v)));
            } else {
                // \\, \", \' and a backslash before a line break stand for the character itself.
                if (e == '\n' || e == '\r')
                    newline(escaped);
                appendCharacter(s, e);
            }
        }
    }
    bad(tr("Unterminated quoted string that begins on line %1").arg(startLine));
    return {};
}

QVariant TextReader::bare()
{
    QString s;
    while (m_p < m_end && isBareChar(current())) {
        s.append(QChar(char16_t(current())));
        advance();
    }
    return s;
}

QVariant TextReader::data()
{
    advance(); // '<'
    QByteArray bytes;
    // The first digit of a byte waiting for its second; -1 means none, as 0 is a digit itself. For
    // <0fbe>, 0 waits and f makes 15, then b waits and e makes 11 * 16 + 14 = 190.
    int high = -1;
    for (;;) {
        // White space and comments may stand between any two digits, even those of one byte.
        if (!skipSpace())
            return {};
        if (atEnd()) {
            bad(tr("Unterminated data"));
            return {};
        }
        const char32_t u = current();
        advance();
        if (u == '>')
            break;
        int v = -1;
        if (u >= '0' && u <= '9')
            v = int(u - '0');
        else if (u >= 'a' && u <= 'f')
            v = int(u - 'a' + 10);
        else if (u >= 'A' && u <= 'F')
            v = int(u - 'A' + 10);
        if (v < 0) {
            bad(tr("Invalid character in data"));
            return {};
        }
        if (high < 0) {
            high = v;
        } else {
            bytes.append(char(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) {
        bad(tr("Data with an odd number of hex digits"));
        return {};
    }
    return bytes;
}

} // namespace

QVariant readText(const QByteArray &data, ReadError *error)
{
    // UTF-16 or UTF-32 with its byte-order mark, else UTF-8; anything that does not decode is refused.
    qsizetype mark = 0;
    // `mark` is then the number of bytes to leave out at the front; offsets from here on count
    // from after them.
    const TextEncoding encoding = markedEncoding(data, mark);
    const QStringConverter::Encoding named = encoding == TextEncoding::Utf16LE ? QStringConverter::Utf16LE
        : encoding == TextEncoding::Utf16BE                                    ? QStringConverter::Utf16BE
        : encoding == TextEncoding::Utf32LE                                    ? QStringConverter::Utf32LE
        : encoding == TextEncoding::Utf32BE                                    ? QStringConverter::Utf32BE
                                                                               : QStringConverter::Utf8;
    // The whole document is checked first, in pieces that end between characters, so that one that
    // does not decode is refused as such wherever its fault lies; only a piece's decoding is held.
    const QByteArrayView bytes = QByteArrayView(data).sliced(mark);
    constexpr qsizetype Piece = 1024 * 1024;
    const int width = codeUnitBytes(encoding);
    QString decoded;
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype to = std::min(bytes.size(), from + Piece);
        if (to < bytes.size()) {
            // Keeps the cut between code units. Piece is a multiple of four, so this changes
            // nothing until that size is altered.
            to -= to % width;
            if (encoding == TextEncoding::Utf8) {
                // A continuation byte at `to` means the cut falls inside a character, so it moves
                // back to the lead byte: E2 82 AC cut before AC moves back two. Three steps cover
                // the longest character; a longer run is malformed and is left to the decoder. The
                // piece keeps at least one byte, so the loop advances.
                for (int back = 0; back < 3 && to > from + 1 && (uchar(bytes.at(to)) & 0xC0) == 0x80; ++back)
                    --to;
            } else if (width == 2) {
                // Nor between the two halves of a surrogate pair.
                const uchar high = uchar(bytes.at(encoding == TextEncoding::Utf16LE ? to - 1 : to - 2));
                // The last unit before the cut is a high surrogate (D800 to DBFF): it goes to the
                // next piece with its other half, as alone it would count as an error.
                if ((high & 0xFC) == 0xD8)
                    to -= 2;
            }
        }
        // Each piece gets a fresh, stateless decoder, so nothing carries over and an incomplete
        // character at the end is an error. That is why the cuts above must fall between
        // characters.
        QStringDecoder decoder(named, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        const QByteArrayView piece = bytes.sliced(from, to - from);
        // requiredSpace() is an upper bound, and appendToBuffer() does not check for room itself.
        // The decoded text is never used, only the decoder's error state.
        decoded.resize(decoder.requiredSpace(piece.size()));
        decoder.appendToBuffer(decoded.data(), piece);
        if (decoder.hasError())
            return fail(error, tr("The property list is not valid UTF-8 or UTF-16 text"));
        from = to;
    }
    // Frees the check's buffer before the values are built.
    decoded = QString();
    const uchar *begin = reinterpret_cast<const uchar *>(bytes.data());
    // The reader works on pointers into `data`, which must stay unchanged until document()
    // returns; the strings and data it returns are copies.
    return TextReader(begin, begin + bytes.size(), encoding, error).document();
}

} // namespace HXPropertyList::detail
