#include "BasicPrintView.h"

#include "PrintHeaderLine.h"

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

BasicPrintView::BasicPrintView(const QSizeF &size, const ComposedText &text, const QFont &font, const QList<double> &tabStops)
    : m_document(std::make_unique<QTextDocument>())
    , m_size(size)
{
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(0);
    m_document->setDefaultFont(font);

    // One pass with one cursor: the paragraphs the text's line feeds make inherit the tab stops.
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
    // The document makes one paragraph break of CR LF: the breaks are made line feeds first, and the
    // bold ranges moved by the characters dropped before them, so that they stay on their names.
    std::vector<qsizetype> dropped;
    QString plainText;
    plainText.reserve(text.text.size());
    for (qsizetype i = 0; i < text.text.size(); ++i) {
        const QChar c = text.text.at(i);
        if (c == QLatin1Char('\r') && i + 1 < text.text.size() && text.text.at(i + 1) == QLatin1Char('\n')) {
            dropped.push_back(i);
            continue;
        }
        plainText += c == QLatin1Char('\r') ? QChar(QLatin1Char('\n')) : c;
    }
    const auto moved = [&dropped](qsizetype position) {
        return position - qsizetype(std::lower_bound(dropped.begin(), dropped.end(), position) - dropped.begin());
    };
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
        if (range.start < text.text.size()) {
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

void BasicPrintView::paginate()
{
    if (m_paginated)
        return;
    m_paginated = true;
    m_document->setPageSize(m_size);
    QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    const int pages = std::max(1, m_document->pageCount());
    const double height = m_size.height() > 0 ? m_size.height() : 1;
    m_pages.assign(size_t(pages), { -1, -1 });
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const int first = std::clamp(int(std::floor(rect.top() / height)), 0, pages - 1);
        const int last = std::clamp(int(std::floor(std::max(rect.top(), rect.bottom() - 0.01) / height)), 0, pages - 1);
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
    const double top = index * m_size.height();
    const QRectF page(0, top, m_size.width(), m_size.height());
    painter->save();
    painter->setClipRect(QRectF(QPointF(0, 0), m_size), Qt::IntersectClip);
    painter->translate(0, -top);
    painter->setPen(Qt::black);
    for (QTextBlock block = m_document->findBlockByNumber(first); block.isValid() && block.blockNumber() <= last;
         block = block.next()) {
        // The block layouts hold their document positions; only the lines on this page are drawn, since
        // a paragraph may run over several pages.
        block.layout()->draw(painter, QPointF(0, 0), {}, page);
    }
    painter->restore();
}

void BasicPrintView::drawPageBorder(QPainter *painter, int index, double scale) const
{
    if (!m_printHeader)
        return;
    PrintHeaderLine::draw(painter, m_headerRect, m_printJobTitle, m_headerMoment, index + 1, true, scale);
}
