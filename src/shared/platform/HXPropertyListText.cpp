// The old text form: { key = value; } dictionaries, ( a, b ) arrays, quoted and bare strings and
// <0fbe> data, with // and /* */ comments. Every value other than a container or data is a string.
// A document of bare "key = value;" pairs (a strings file) is a dictionary.
#include "HXPropertyListPrivate.h"

#include <QStringDecoder>

namespace HXPropertyList::detail {

namespace {

class TextReader
{
public:
    TextReader(const QString &text, ReadError *error)
        : m_p(text.constData())
        , m_begin(m_p)
        , m_end(m_p + text.size())
        , m_error(error)
    {
    }

    QVariant document();

private:
    bool bad(const QString &message, int line = -1)
    {
        if (!m_failed) {
            m_failed = true;
            fail(m_error, message, line < 0 ? m_line : line);
        }
        return false;
    }
    void newline(const QChar *at)
    {
        // CRLF counts once.
        if (*at == QLatin1Char('\n') && at > m_begin && at[-1] == QLatin1Char('\r'))
            return;
        ++m_line;
    }
    bool skipSpace();
    bool atEnd() const { return m_p >= m_end; }
    QVariant object(int depth);
    QVariant dictEntries(int depth, bool braced);
    QVariant array(int depth);
    QVariant quoted();
    QVariant bare();
    QVariant data();

    static bool isBareChar(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$'
            || u == '/' || u == ':' || u == '.' || u == '-';
    }

    const QChar *m_p;
    const QChar *m_begin;
    const QChar *m_end;
    ReadError *m_error;
    int m_line = 1;
    bool m_failed = false;
};

bool TextReader::skipSpace()
{
    while (m_p < m_end) {
        const char16_t c = m_p->unicode();
        if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) {
            newline(m_p);
            ++m_p;
        } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            ++m_p;
        } else if (c == '/' && m_p + 1 < m_end && m_p[1] == QLatin1Char('/')) {
            while (m_p < m_end && *m_p != QLatin1Char('\n') && *m_p != QLatin1Char('\r'))
                ++m_p;
        } else if (c == '/' && m_p + 1 < m_end && m_p[1] == QLatin1Char('*')) {
            const int start = m_line;
            for (m_p += 2;; ++m_p) {
                if (m_p + 1 >= m_end)
                    return bad(tr("Unterminated comment"), start);
                if (*m_p == QLatin1Char('\n') || *m_p == QLatin1Char('\r'))
                    newline(m_p);
                if (*m_p == QLatin1Char('*') && m_p[1] == QLatin1Char('/')) {
                    m_p += 2;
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
    if (m_p < m_end && m_p->unicode() == 0xFEFF)
        ++m_p;
    if (!skipSpace())
        return {};
    if (atEnd())
        return fail(m_error, tr("The property list is empty"));
    const QChar *start = m_p;
    const int startLine = m_line;
    QVariant value = object(0);
    if (m_failed)
        return {};
    if (!skipSpace())
        return {};
    if (!atEnd()) {
        if (value.typeId() == QMetaType::QString && *m_p == QLatin1Char('=')) {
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

QVariant TextReader::object(int depth)
{
    if (!skipSpace())
        return {};
    if (atEnd()) {
        bad(tr("The property list ends where a value was expected"));
        return {};
    }
    const QChar c = *m_p;
    if (c == QLatin1Char('{')) {
        if (depth >= MaxDepth) {
            bad(tr("Containers are nested too deeply"));
            return {};
        }
        ++m_p;
        return dictEntries(depth, true);
    }
    if (c == QLatin1Char('(')) {
        if (depth >= MaxDepth) {
            bad(tr("Containers are nested too deeply"));
            return {};
        }
        ++m_p;
        return array(depth);
    }
    if (c == QLatin1Char('<'))
        return data();
    if (c == QLatin1Char('"') || c == QLatin1Char('\''))
        return quoted();
    if (isBareChar(c))
        return bare();
    bad(tr("Unexpected character \"%1\"").arg(c));
    return {};
}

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
        if (braced && *m_p == QLatin1Char('}')) {
            ++m_p;
            return map;
        }
        const QVariant key = object(depth + 1);
        if (m_failed)
            return {};
        if (key.typeId() != QMetaType::QString) {
            bad(tr("A dictionary key is not a string"));
            return {};
        }
        if (!skipSpace())
            return {};
        if (atEnd() || *m_p != QLatin1Char('=')) {
            bad(tr("Missing \"=\" after a dictionary key"));
            return {};
        }
        ++m_p;
        if (!skipSpace())
            return {};
        if (!atEnd() && (*m_p == QLatin1Char(';') || *m_p == QLatin1Char('}'))) {
            bad(tr("Missing value after \"=\""));
            return {};
        }
        QVariant value = object(depth + 1);
        if (m_failed)
            return {};
        if (!skipSpace())
            return {};
        if (atEnd() || *m_p != QLatin1Char(';')) {
            bad(tr("Missing \";\" after a dictionary entry"));
            return {};
        }
        ++m_p;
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
        if (*m_p == QLatin1Char(')')) {
            ++m_p;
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
        if (*m_p == QLatin1Char(','))
            ++m_p;
        else if (*m_p != QLatin1Char(')')) {
            bad(tr("Missing \",\" between array elements"));
            return {};
        }
    }
}

QVariant TextReader::quoted()
{
    const QChar quote = *m_p++;
    const int startLine = m_line;
    QString s;
    auto hexValue = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return int(u - '0');
        if (u >= 'a' && u <= 'f')
            return int(u - 'a' + 10);
        if (u >= 'A' && u <= 'F')
            return int(u - 'A' + 10);
        return -1;
    };
    while (m_p < m_end) {
        const QChar c = *m_p;
        if (c == quote) {
            ++m_p;
            return s;
        }
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            newline(m_p);
        if (c != QLatin1Char('\\')) {
            s.append(c);
            ++m_p;
            continue;
        }
        if (++m_p >= m_end)
            break;
        const char16_t e = m_p->unicode();
        ++m_p;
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
        case 'U': {
            int v = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = m_p < m_end ? hexValue(*m_p) : -1;
                if (h < 0) {
                    bad(tr("Invalid \\U escape"));
                    return {};
                }
                v = v * 16 + h;
                ++m_p;
            }
            s.append(QChar(char16_t(v)));
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int v = e - '0';
                for (int i = 0; i < 2 && m_p < m_end && m_p->unicode() >= '0' && m_p->unicode() <= '7'; ++i, ++m_p)
                    v = v * 8 + (m_p->unicode() - '0');
                s.append(QChar(char16_t(v)));
            } else {
                // \\, \", \' and a backslash before a line break stand for the character itself.
                if (e == '\n' || e == '\r')
                    newline(m_p - 1);
                s.append(QChar(e));
            }
        }
    }
    bad(tr("Unterminated quoted string that begins on line %1").arg(startLine));
    return {};
}

QVariant TextReader::bare()
{
    const QChar *start = m_p;
    while (m_p < m_end && isBareChar(*m_p))
        ++m_p;
    return QString(start, m_p - start);
}

QVariant TextReader::data()
{
    ++m_p; // '<'
    QByteArray bytes;
    int high = -1;
    for (;;) {
        if (!skipSpace())
            return {};
        if (atEnd()) {
            bad(tr("Unterminated data"));
            return {};
        }
        const char16_t u = m_p->unicode();
        ++m_p;
        if (u == '>')
            break;
        int v = -1;
        if (u >= '0' && u <= '9')
            v = u - '0';
        else if (u >= 'a' && u <= 'f')
            v = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            v = u - 'A' + 10;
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
    // UTF-16 with its byte-order mark, else UTF-8; anything that does not decode is refused.
    QStringDecoder decoder = QStringDecoder(
        QStringDecoder::encodingForData(data).value_or(QStringConverter::Utf8), QStringConverter::Flag::Stateless);
    const QString text = decoder(data);
    if (decoder.hasError())
        return fail(error, tr("The property list is not valid UTF-8 or UTF-16 text"));
    return TextReader(text, error).document();
}

} // namespace HXPropertyList::detail
