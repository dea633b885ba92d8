/*
 * Moves text in and out of a QTextEdit as plain strings, document fragments or RTF. Setters that
 * replace formatted contents go through replaceAll, which empties the document and lets a callback
 * fill it; a view that is an HXTextEdit is changed through its own methods, any other through a
 * cursor on its document. RTF is written by rtfFromDocument and read by RtfReader, which insertRTF
 * runs over the bytes at a given cursor. Of the character formatting, both directions carry bold,
 * italic and underline.
 */
#include "categories/HXTextViewCategories.h"

#include "views/HXTextEdit.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// toRawText separates paragraphs with U+2029, so they become newlines here; a line separator
// inside a paragraph stays as it is.
QString fragmentString(const QTextDocumentFragment &fragment)
{
    QString text = fragment.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// Replaces the whole contents, through the view's own setters where it has them.
void replaceAll(QTextEdit *view, const std::function<void(QTextCursor &)> &fill)
{
    // Removal and filling share one cursor and one closure, so an HXTextEdit gets both inside a
    // single changeWithoutNotice call.
    auto change = [&] {
        QTextCursor cursor(view->document());
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        fill(cursor);
    };
    if (auto *textEdit = qobject_cast<HXTextEdit *>(view))
        textEdit->changeWithoutNotice(change);
    else
        change();
}

void appendRtfText(QByteArray &out, QStringView text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c);
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c == QChar::LineSeparator) {
            out += "\\line ";
        } else if (c == QChar::ParagraphSeparator || c == u'\n') {
            out += "\\par\n";
        } else if (c == QChar::Nbsp) {
            out += "\\~";
        } else if (c >= 0x20 && c < 0x80) {
            out += char(c);
        } else if (c >= 0x80) {
            // \uN takes a signed 16-bit number, then one fallback character.
            out += "\\u" + QByteArray::number(qint16(c)) + "?";
        }
    }
}

// A small RTF reader: groups, control words, escaped characters; destinations that carry no text
// of the document (font and colour tables, style sheets, information, pictures) are skipped.
class RtfReader
{
public:
    explicit RtfReader(QTextCursor &cursor)
        : m_cursor(cursor)
    {
    }

    // Returns false, with nothing inserted, unless the data starts with "{\rtf" after leading
    // whitespace. Past that check it returns true, even when groups are left open at the end of
    // the data.
    bool read(const QByteArray &rtf)
    {
        if (!rtf.trimmed().startsWith("{\\rtf"))
            return false;
        m_data = rtf;
        // A base state below the first group, so state() has an entry to return even outside all
        // groups.
        m_states.append(State {});
        while (m_pos < m_data.size()) {
            const char c = m_data.at(m_pos++);
            if (c == '{') {
                // A group starts as a copy of the one around it, skip included, so groups nested
                // in a skipped destination are skipped too. Dropping the copy at the closing brace
                // undoes whatever the group changed.
                m_states.append(m_states.last());
            } else if (c == '}') {
                flush();
                // The base state is kept, so surplus closing braces cannot empty the list that
                // state() reads from.
                if (m_states.size() > 1)
                    m_states.removeLast();
            } else if (c == '\\') {
                control();
            } else if (c != '\r' && c != '\n') {
                // Bare line ends in RTF source are only layout and do not reach this branch;
                // paragraph breaks come from control words or an escaped line end.
                text(QChar::fromLatin1(c));
            }
        }
        flush();
        return true;
    }

private:
    struct State
    {
        bool skip = false;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        int unicodeFallback = 1;
    };

    State &state() { return m_states.last(); }

    // Gathers text into a run instead of inserting it at once. The run is flushed when the format
    // changes, so in "a\b b" the "a" is inserted as normal text before "b" starts a bold run.
    void text(const QString &text)
    {
        if (state().skip || text.isEmpty())
            return;
        QTextCharFormat format;
        format.setFontWeight(state().bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(state().italic);
        format.setFontUnderline(state().underline);
        if (!m_pending.isEmpty() && format != m_pendingFormat)
            flush();
        m_pendingFormat = format;
        m_pending += text;
    }

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        m_cursor.insertText(m_pending, m_pendingFormat);
        m_pending.clear();
    }

    void paragraph()
    {
        if (state().skip)
            return;
        // The gathered run belongs to the paragraph that ends here, so it must be inserted before
        // the new block.
        flush();
        m_cursor.insertBlock();
    }

    void skipFallback(int count)
    {
        while (count-- > 0 && m_pos < m_data.size()) {
            const char c = m_data.at(m_pos);
            if (c == '{' || c == '}')
                return;
            if (c == '\\') {
                // A fallback may itself be an escape such as \'3f.
                ++m_pos;
                // Counts an escape as one fallback character: for \'97 the quote and both hex
                // digits are passed. This can move m_pos beyond the end of truncated data, which
                // is why positions are tested with < and >= and not for equality.
                if (m_pos < m_data.size() && m_data.at(m_pos) == '\'')
                    m_pos += 3;
                else
                    ++m_pos;
            } else {
                ++m_pos;
            }
        }
    }

    // Entered with m_pos just after the backslash. A character that is not a letter is a complete
    // control symbol; letters start a control word with an optional signed number.
    void control()
    {
        if (m_pos >= m_data.size())
            return;
        const char c = m_data.at(m_pos);
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                text(QChar::fromLatin1(c));
                break;
            case '~':
                text(QString(QChar::Nbsp));
                break;
            case '_':
                text(QString(QChar(0x2011)));
                break;
            // Marks a destination a reader may ignore if it does not know it; the rest of the
            // group is skipped.
            case '*':
                state().skip = true;
                break;
            case '\'': {
                const QByteArray hex = m_data.mid(m_pos, 2);
                m_pos += 2;
                bool ok = false;
                const char byte = char(hex.toInt(&ok, 16));
                if (ok) {
                    // The escaped byte is read as windows-1252, the code page rtfFromDocument
                    // declares, so \'93 becomes U+201C. Bytes that are not hex digits add no text.
                    QStringDecoder decoder("windows-1252");
                    text(decoder(QByteArray(1, byte)));
                }
                break;
            }
            case '\n':
            case '\r':
                paragraph();
                break;
            default:
                break;
            }
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_data.size() && std::isalpha(static_cast<unsigned char>(m_data.at(m_pos))))
            ++m_pos;
        const QByteArray word = m_data.mid(start, m_pos - start);
        const qsizetype numberStart = m_pos;
        if (m_pos < m_data.size() && m_data.at(m_pos) == '-')
            ++m_pos;
        while (m_pos < m_data.size() && std::isdigit(static_cast<unsigned char>(m_data.at(m_pos))))
            ++m_pos;
        const QByteArray digits = m_data.mid(numberStart, m_pos - numberStart);
        const bool hasNumber = !digits.isEmpty() && digits != "-";
        const int number = hasNumber ? digits.toInt() : 0;
        // One space after a control word is its delimiter and not text; a second one is kept, so
        // "\b  x" yields " x".
        if (m_pos < m_data.size() && m_data.at(m_pos) == ' ')
            ++m_pos;
        controlWord(word, hasNumber, number);
    }

    // Words not handled here are ignored while the text of their group is kept, so a destination
    // without document text has to be in the list to stay out of the result.
    void controlWord(const QByteArray &word, bool hasNumber, int number)
    {
        static const QList<QByteArray> skipped { "fonttbl", "colortbl", "stylesheet", "info", "pict", "header",
            "footer", "headerl", "headerr", "footerl", "footerr", "object", "listtable", "listoverridetable",
            "themedata", "datastore", "latentstyles", "generator", "expandedcolortbl", "xmlnstbl", "rsidtbl" };
        if (skipped.contains(word)) {
            state().skip = true;
        } else if (word == "par" || word == "sect" || word == "page") {
            paragraph();
        } else if (word == "line") {
            text(QString(QChar::LineSeparator));
        } else if (word == "tab") {
            text(QStringLiteral("\t"));
        } else if (word == "b") {
            state().bold = !hasNumber || number != 0;
        } else if (word == "i") {
            state().italic = !hasNumber || number != 0;
        } else if (word == "ul") {
            state().underline = !hasNumber || number != 0;
        } else if (word == "ulnone") {
            state().underline = false;
        } else if (word == "plain") {
            state().bold = state().italic = state().underline = false;
        } else if (word == "uc") {
            state().unicodeFallback = number;
        } else if (word == "u") {
            // Undoes the signed 16-bit form: -1279 + 65536 = 64257, U+FB01. Two surrogate halves
            // in a row meet again in m_pending, as they share a format.
            text(QString(QChar(char16_t(number < 0 ? number + 65536 : number))));
            skipFallback(state().unicodeFallback);
        } else if (word == "emdash") {
            text(QString(QChar(0x2014)));
        } else if (word == "endash") {
            text(QString(QChar(0x2013)));
        } else if (word == "bullet") {
            text(QString(QChar(0x2022)));
        } else if (word == "lquote") {
            text(QString(QChar(0x2018)));
        } else if (word == "rquote") {
            text(QString(QChar(0x2019)));
        } else if (word == "ldblquote") {
            text(QString(QChar(0x201C)));
        } else if (word == "rdblquote") {
            text(QString(QChar(0x201D)));
        }
    }

    QTextCursor &m_cursor;
    QByteArray m_data;
    qsizetype m_pos = 0;
    QList<State> m_states;
    // Text not yet inserted, with its format in m_pendingFormat; it must be flushed before a block
    // is inserted and at the end of the data.
    QString m_pending;
    QTextCharFormat m_pendingFormat;
};

} // namespace

namespace HXTextViewCategories {

// Counts UTF-16 units of stringValue, building the whole string on each call.
qsizetype length(const QTextEdit *view)
{
    return stringValue(view).size();
}

TextRange allRange(const QTextEdit *view)
{
    return TextRange { 0, length(view) };
}

QString stringValue(const QTextEdit *view)
{
    if (auto *textEdit = qobject_cast<const HXTextEdit *>(view))
        return textEdit->stringValue();
    return HXTextEdit::documentString(view->document());
}

QTextDocumentFragment attributedStringValue(const QTextEdit *view)
{
    return QTextDocumentFragment(view->document());
}

void setStringValue(QTextEdit *view, const QString &string)
{
    // A null string means no change, while an empty one that is not null clears the view.
    if (string.isNull())
        return;
    if (auto *textEdit = qobject_cast<HXTextEdit *>(view)) {
        textEdit->setStringValue(string);
        return;
    }
    QTextCursor cursor(view->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(string);
}

void setAttributedStringValue(QTextEdit *view, const QTextDocumentFragment &fragment)
{
    replaceAll(view, [&](QTextCursor &cursor) { cursor.insertFragment(fragment); });
}

// The old contents are removed before the data is read, so data that insertRTF refuses leaves the
// view empty.
void setRTFValue(QTextEdit *view, const QByteArray &rtf)
{
    replaceAll(view, [&](QTextCursor &cursor) { insertRTF(cursor, rtf); });
}

void setRTFDValue(QTextEdit *view, const QByteArray &rtfd)
{
    setRTFValue(view, rtfd);
}

// Takes the richest form that is present: rtfd, then rtf, then the fragment if it holds text, then
// the string. A null string is first made non-null, because setStringValue would ignore it and the
// old contents would stay.
void setRTFDValue(QTextEdit *view, const QByteArray &rtfd, const QByteArray &rtf,
    const QTextDocumentFragment &attributedString, const QString &string)
{
    if (!rtfd.isEmpty())
        setRTFDValue(view, rtfd);
    else if (!rtf.isEmpty())
        setRTFValue(view, rtf);
    else if (!fragmentString(attributedString).isEmpty())
        setAttributedStringValue(view, attributedString);
    else
        setStringValue(view, string.isNull() ? QString(QLatin1String("")) : string);
}

QByteArray RTFValue(const QTextEdit *view)
{
    return rtfFromDocument(view->document());
}

QByteArray RTFDValue(const QTextEdit *view)
{
    return RTFValue(view);
}

void appendStringValue(QTextEdit *view, const QString &string)
{
    if (auto *textEdit = qobject_cast<HXTextEdit *>(view)) {
        textEdit->appendStringValue(string);
        return;
    }
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    // The default format keeps the added text from taking on the formatting of the text before it.
    cursor.insertText(string, QTextCharFormat());
}

void appendAttributedStringValue(QTextEdit *view, const QTextDocumentFragment &fragment)
{
    auto append = [&] {
        QTextCursor cursor(view->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertFragment(fragment);
    };
    if (auto *textEdit = qobject_cast<HXTextEdit *>(view))
        textEdit->changeWithoutNotice(append);
    else
        append();
}

// selectedText marks paragraph breaks with U+2029; they become newlines, as in fragmentString.
QString selectedStringValue(const QTextEdit *view)
{
    QString text = view->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

QString selectedOrAllStringValue(const QTextEdit *view)
{
    return view->textCursor().hasSelection() ? selectedStringValue(view) : stringValue(view);
}

QTextDocumentFragment selectedAttributedStringValue(const QTextEdit *view)
{
    return view->textCursor().hasSelection() ? view->textCursor().selection() : QTextDocumentFragment();
}

QTextDocumentFragment selectedOrAllAttributedStringValue(const QTextEdit *view)
{
    return view->textCursor().hasSelection() ? view->textCursor().selection() : attributedStringValue(view);
}

QByteArray rtfFromDocument(const QTextDocument *document)
{
    const QFont font = document->defaultFont();
    // pixelSize is -1 for a font set in points, and the rounded point size is used then. \fs
    // counts half points, so a size of 12 is written as \fs24.
    const int size = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF());
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil ";
    appendRtfText(out, font.family());
    out += ";}}\n\\f0\\fs" + QByteArray::number(size * 2) + ' ';
    bool bold = false, italic = false, underline = false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The break goes between blocks and not after the last, so three blocks give two \par and
        // read back as three.
        if (block != document->begin())
            out += "\\par\n";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Weights below QFont::Bold, such as DemiBold, are written as normal text. The current
            // settings carry over from block to block, as \par does not reset them, and a word is
            // written only where one changes.
            const bool b = format.fontWeight() >= QFont::Bold, i = format.fontItalic(), u = format.fontUnderline();
            if (b != bold)
                out += b ? "\\b " : "\\b0 ";
            if (i != italic)
                out += i ? "\\i " : "\\i0 ";
            if (u != underline)
                out += u ? "\\ul " : "\\ulnone ";
            bold = b;
            italic = i;
            underline = u;
            appendRtfText(out, fragment.text());
        }
    }
    out += "}";
    return out;
}

// Inserts at the cursor without clearing anything. A reader serves one pass, since its position
// and group states are not reset.
bool insertRTF(QTextCursor &cursor, const QByteArray &rtf)
{
    RtfReader reader(cursor);
    return reader.read(rtf);
}

} // namespace HXTextViewCategories
