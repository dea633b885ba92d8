#include "BasicPrintView.h"

#include "PrintHeaderLine.h"

#include "categories/HXTextWrapping.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {
/// Whether the character at `i` gives its line a writing direction of its own: right-to-left letters,
/// Arabic digits and the explicit direction marks.
bool needsOwnParagraph(const QString &text, qsizetype i)
{
    char32_t code = text.at(i).unicode();
    if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
    switch (QChar::direction(code)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirRLI:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}
} // namespace

BasicPrintView::BasicPrintView(const QSizeF &size, const ComposedText &text, const QFont &font, const QList<double> &tabStops)
    : m_document(std::make_unique<QTextDocument>())
    , m_size(size)
{
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(0);
    m_document->setDefaultFont(font);

    // One pass with one cursor: every paragraph inherits the tab stops.
    QTextCursor cursor(m_document.get());
    cursor.beginEditBlock();
    if (!tabStops.isEmpty()) {
        QTextBlockFormat block;
        QList<QTextOption::Tab> tabs;
        for (double stop : tabStops)
            tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        block.setTabPositions(tabs);
        cursor.setBlockFormat(block);
    }
    // The document makes one paragraph break of CR LF: the breaks are made single characters first, and
    // the bold ranges moved by the characters dropped before them, so that they stay on their names.
    // Each paragraph costs the document far more than its characters (a hundred thousand records make
    // over half a million lines), so a line break inside a record is laid out as a line separator,
    // which breaks the line just as a paragraph does; the breaks between records stay paragraphs, and so
    // do those around a line holding right-to-left text, which takes its direction from its own
    // paragraph.
    const QString &source = text.text;
    const qsizetype length = source.size();
    const auto isBreak = [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
    };
    const auto isCrLf = [&](qsizetype i) {
        return source.at(i) == QLatin1Char('\r') && i + 1 < length && source.at(i + 1) == QLatin1Char('\n');
    };
    std::vector<qsizetype> paragraphBreaks(text.recordBreaks.cbegin(), text.recordBreaks.cend());
    for (qsizetype i = 0; i < length; ++i) {
        if (source.at(i).unicode() < 0x0590 || !needsOwnParagraph(source, i))
            continue;
        qsizetype lineStart = i;
        while (lineStart > 0 && !isBreak(source.at(lineStart - 1)))
            --lineStart;
        if (lineStart > 0)
            paragraphBreaks.push_back(lineStart - 1);
        qsizetype lineEnd = i;
        while (lineEnd < length && !isBreak(source.at(lineEnd)))
            ++lineEnd;
        if (lineEnd < length)
            paragraphBreaks.push_back(isCrLf(lineEnd) ? lineEnd + 1 : lineEnd);
        i = lineEnd;
    }
    std::sort(paragraphBreaks.begin(), paragraphBreaks.end());
    std::vector<qsizetype> dropped;
    QString plainText;
    plainText.reserve(length);
    auto paragraphBreak = paragraphBreaks.cbegin();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = source.at(i);
        if (!isBreak(c)) {
            plainText += c;
            continue;
        }
        if (isCrLf(i)) {
            dropped.push_back(i);
            continue;
        }
        while (paragraphBreak != paragraphBreaks.cend() && *paragraphBreak < i)
            ++paragraphBreak;
        const bool keep = paragraphBreak != paragraphBreaks.cend() && *paragraphBreak == i;
        plainText += keep ? QChar(QLatin1Char('\n')) : QChar(QChar::LineSeparator);
    }
    const auto moved = [&dropped](qsizetype position) {
        return position - qsizetype(std::lower_bound(dropped.begin(), dropped.end(), position) - dropped.begin());
    };
    // Set before the text goes in, so that the text is laid out once, in the mode it needs.
    QTextOption option = m_document->defaultTextOption();
    option.setWrapMode(HXTextWrapping::wrapModeFor(plainText));
    m_document->setDefaultTextOption(option);
    cursor.insertText(plainText);
    cursor.endEditBlock();

    // The bold face goes on each paragraph's layout, as a highlighter's formats do: a hundred thousand
    // records give half a million ranges, which as document formats would cost seconds to build.
    QFont boldFont = font;
    boldFont.setBold(true);
    QTextCharFormat bold;
    bold.setFont(boldFont);
    QList<ComposedText::Range> ranges;
    ranges.reserve(text.boldRanges.size());
    for (const ComposedText::Range &range : text.boldRanges)
        if (range.start < length) {
            const qsizetype start = moved(range.start);
            ranges.append({ start, moved(range.start + range.length) - start });
        }
    std::sort(ranges.begin(), ranges.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    const qsizetype end = plainText.size();
    auto range = ranges.cbegin();
    for (QTextBlock block = m_document->begin(); block.isValid() && range != ranges.cend(); block = block.next()) {
        const qsizetype blockStart = block.position();
        const qsizetype blockEnd = blockStart + block.length() - 1; // without the paragraph break
        QList<QTextLayout::FormatRange> formats;
        while (range != ranges.cend() && range->start < blockEnd) {
            // A range that starts at or beyond the end of the text is skipped.
            if (range->start >= end)
                break;
            const qsizetype from = std::max(range->start, blockStart);
            const qsizetype to = std::min(range->start + range->length, blockEnd);
            if (to > from)
                formats.append({ int(from - blockStart), int(to - from), bold });
            if (range->start + range->length > blockEnd)
                break; // goes on in the next paragraph
            ++range;
        }
        if (!formats.isEmpty())
            block.layout()->setFormats(formats);
    }
}

BasicPrintView::~BasicPrintView() = default;

QList<double> BasicPrintView::fieldNameTabSetting(const QVariantList &fields)
{
    const QFontMetricsF metrics { QFont() };
    double widest = 0;
    for (const QVariant &field : fields)
        widest = std::max(widest, metrics.horizontalAdvance(field.toMap().value(QStringLiteral("Name")).toString()));
    return { widest + 15, widest + 25, widest + 35, widest + 45, widest + 55 };
}

double BasicPrintView::pageHeight() const
{
    // The document lays its pages out in 1/64 points, the page height cut down to that step: the pages
    // are cut where its layout cut them, so that no page drifts over a long print.
    return std::trunc(m_size.height() * 64) / 64;
}

void BasicPrintView::paginate()
{
    if (m_paginated)
        return;
    m_paginated = true;
    m_document->setPageSize(m_size);
    const int pages = std::max(1, m_document->pageCount());
    const double height = pageHeight() > 0 ? pageHeight() : 1;
    const auto pageOf = [&](double y) { return std::clamp(int(std::floor(y / height)), 0, pages - 1); };
    m_pages.assign(size_t(pages), { -1, -1 });
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (layout->lineCount() == 0)
            continue;
        // A paragraph may run over several pages; the layout moves a line that does not fit to the top
        // of the next page, so the page of each line is that of its top.
        const double top = layout->position().y();
        const int first = pageOf(top + layout->lineAt(0).y());
        const int last = pageOf(top + layout->lineAt(layout->lineCount() - 1).y());
        for (int page = first; page <= last; ++page) {
            auto &range = m_pages[size_t(page)];
            if (range.first < 0)
                range.first = block.blockNumber();
            range.second = block.blockNumber();
        }
    }
}

int BasicPrintView::pageCount()
{
    paginate();
    return int(m_pages.size());
}

void BasicPrintView::drawPage(QPainter *painter, int index)
{
    paginate();
    if (index < 0 || size_t(index) >= m_pages.size())
        return;
    const auto [first, last] = m_pages[size_t(index)];
    if (first < 0)
        return;
    const double top = index * pageHeight();
    const double bottom = top + pageHeight();
    painter->save();
    painter->setClipRect(QRectF(QPointF(0, 0), m_size), Qt::IntersectClip);
    painter->translate(0, -top);
    painter->setPen(Qt::black);
    for (QTextBlock block = m_document->findBlockByNumber(first); block.isValid() && block.blockNumber() <= last;
         block = block.next()) {
        // Only the lines of this page are drawn, not those of the paragraph's other pages, which the clip
        // would hide from the eye but not from the text of the printed file.
        const QTextLayout *layout = block.layout();
        const QPointF origin = layout->position();
        int line = 0, end = layout->lineCount();
        for (int count = end; count > 0;) {
            const int step = count / 2;
            if (origin.y() + layout->lineAt(line + step).y() < top) {
                line += step + 1;
                count -= step + 1;
            } else {
                count = step;
            }
        }
        for (; line < end; ++line) {
            const QTextLine textLine = layout->lineAt(line);
            if (origin.y() + textLine.y() >= bottom)
                break;
            textLine.draw(painter, origin);
        }
        // Drawing lines one by one keeps the paragraph's shaped glyphs, which over a long print would
        // hold the whole text shaped; the layout's own drawing, here of nothing (a clip above its first
        // line), lets them go as it does after every draw.
        layout->draw(painter, origin, {}, QRectF(0, origin.y() - 2, 1, 1));
    }
    painter->restore();
}

void BasicPrintView::drawPageBorder(QPainter *painter, int index, double scale) const
{
    if (!m_printHeader)
        return;
    PrintHeaderLine::draw(painter, m_headerRect, m_printJobTitle, m_headerMoment, index + 1, true, scale);
}
