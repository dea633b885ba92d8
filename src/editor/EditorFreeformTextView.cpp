/*
 * Shows plain text and lays links over it without touching the document. m_links holds the links
 * as cursors with a format, sorted by start, and each change to it ends in apply(), which hands
 * the view those in sight together with m_others. Scrolling, resizing and edits lead to apply() as
 * well, so the shown set follows the text. A click spans three handlers: the press records a
 * link's index, a drag forgets it, and the release emits clickedOnLink() when it is still over the
 * same link.
 */
#include "EditorFreeformTextView.h"

#include "categories/HXTextWrapping.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

EditorFreeformTextView::EditorFreeformTextView(QWidget *parent)
    : QTextEdit(parent)
{
    // Without tracking, moves arrive only while a button is held, and the pointer could not change
    // shape over a link.
    viewport()->setMouseTracking(true);
    // The links in sight change as the text scrolls or is edited.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorFreeformTextView::apply);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &EditorFreeformTextView::apply);
    // Text without links skips the work on each edit. The count matters when m_links is already
    // empty but the view still shows links from before.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_links.isEmpty() || m_shownCount > 0)
            apply();
    });
    // The document announces a change before it lays it out.
    connect(document(), &QTextDocument::contentsChange, this,
        [this](int position, int, int added) { updateWrapMode(position, added); });
}

void EditorFreeformTextView::showPlainText(const QString &text)
{
    const QTextOption::WrapMode mode = HXTextWrapping::wrapModeFor(text);
    if (mode != wordWrapMode()) {
        // A change of mode lays out the whole text again: the old text goes first.
        setPlainText(QString());
        // This comes after the emptying because that edit runs updateWrapMode(), which puts an
        // empty text back to word wrapping.
        setWordWrapMode(mode);
    }
    setPlainText(text);
}

void EditorFreeformTextView::updateWrapMode(int position, int added)
{
    // Only a paragraph longer than the longest word-wrapped run can hold one, so short paragraphs are
    // passed by their length. A long run typed or pasted lies in the paragraphs of the change; one taken
    // away may have been anywhere, so then every paragraph is looked at.
    const auto holdsLongRun = [](const QTextBlock &block) {
        // length() counts the paragraph separator too, so with a limit of 100 a paragraph of 100
        // characters has length 101 and is still examined. The cheap test may let a paragraph
        // through needlessly but drops none that matters.
        return block.length() > HXTextWrapping::LongestWordWrappedRun && HXTextWrapping::holdsLongRun(block.text());
    };
    QTextDocument *doc = document();
    bool longRun = false;
    if (wordWrapMode() == QTextOption::WrapAnywhere) {
        for (QTextBlock block = doc->begin(); block.isValid() && !longRun; block = block.next())
            longRun = holdsLongRun(block);
    } else {
        // A position past the end gives an invalid block. The loop then never meets `last` and
        // stops at the end of the document.
        const QTextBlock last = doc->findBlock(position + added);
        for (QTextBlock block = doc->findBlock(position); block.isValid() && !longRun; block = block.next()) {
            longRun = holdsLongRun(block);
            if (block == last)
                break;
        }
    }
    const QTextOption::WrapMode mode = longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (mode != wordWrapMode())
        setWordWrapMode(mode);
}

// The colour is copied from the palette as it is now, which is why changeEvent() has to renew it
// in stored links.
QTextCharFormat EditorFreeformTextView::linkFormat(const QString &href) const
{
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(href);
    format.setFontUnderline(true);
    format.setForeground(palette().link());
    return format;
}

// `links` must be sorted and free of overlaps among themselves, as the binary search below relies
// on it. Ranges that are empty or reach outside the document are skipped.
void EditorFreeformTextView::addLinks(const QList<EditorLinks::Link> &links)
{
    if (links.isEmpty())
        return;
    if (!m_links.isEmpty()) {
        // New links replace what they overlap; `links` come in document order.
        QList<QTextEdit::ExtraSelection> kept;
        kept.reserve(m_links.size());
        for (const QTextEdit::ExtraSelection &old : std::as_const(m_links)) {
            const int start = old.cursor.selectionStart();
            const int end = old.cursor.selectionEnd();
            // Finds the first new link that ends after the old one starts; the two overlap only if
            // it also starts before the old one ends. For an old link 10 to 20, a new one at 15
            // replaces it, while one at 20 merely touches it and both stay.
            auto after = std::lower_bound(links.cbegin(), links.cend(), start,
                [](const EditorLinks::Link &link, int at) { return link.location + link.length <= at; });
            if (after == links.cend() || after->location >= end)
                kept.append(old);
        }
        m_links = kept;
    }
    QTextDocument *doc = document();
    // characterCount() includes the final paragraph separator, so this is the last position a
    // cursor can take: 3 for "abc", which lets a link cover all three characters.
    const int last = doc->characterCount() - 1;
    // Inside an edit block a cursor does not ask the layout for its x position, which for a long text
    // would lay it all out; the block changes nothing, so it adds nothing to the undo history.
    QTextCursor batch(doc);
    batch.beginEditBlock();
    for (const EditorLinks::Link &link : links) {
        if (link.length <= 0 || link.location < 0 || link.location + link.length > last)
            continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(doc);
        selection.cursor.setPosition(link.location);
        selection.cursor.setPosition(link.location + link.length, QTextCursor::KeepAnchor);
        // Typing right after a link gives plain text, as it does right before one.
        selection.cursor.setKeepPositionOnInsert(true);
        selection.format = linkFormat(link.url);
        m_links.append(selection);
    }
    batch.endEditBlock();
    // The new links were appended behind the kept ones, but apply() searches m_links by position.
    std::sort(
        m_links.begin(), m_links.end(), [](const QTextEdit::ExtraSelection &a, const QTextEdit::ExtraSelection &b) {
            return a.cursor.selectionStart() < b.cursor.selectionStart();
        });
    apply();
}

// The range excludes `end`. Taking 13 to 15 off a link from 10 to 20 leaves two links, 10 to 13
// and 15 to 20, both with the old href. The pieces go in where the link stood, so the list stays
// sorted.
void EditorFreeformTextView::removeLinks(int start, int end)
{
    if (start >= end || m_links.isEmpty())
        return;
    QList<QTextEdit::ExtraSelection> kept;
    bool changed = false;
    for (const QTextEdit::ExtraSelection &link : std::as_const(m_links)) {
        const int from = link.cursor.selectionStart();
        const int to = link.cursor.selectionEnd();
        if (to <= start || from >= end) {
            kept.append(link);
            continue;
        }
        changed = true;
        const auto part = [&](int a, int b) {
            QTextEdit::ExtraSelection piece = link;
            piece.cursor = QTextCursor(document());
            piece.cursor.setPosition(a);
            piece.cursor.setPosition(b, QTextCursor::KeepAnchor);
            piece.cursor.setKeepPositionOnInsert(true);
            kept.append(piece);
        };
        if (from < start)
            part(from, start);
        if (to > end)
            part(end, to);
    }
    if (!changed)
        return;
    m_links = kept;
    apply();
}

// The pressed index refers to a place in m_links, so it has to go along with the list.
void EditorFreeformTextView::clearLinks()
{
    m_pressedLink = -1;
    if (m_links.isEmpty())
        return;
    m_links.clear();
    apply();
}

// Ranges are read from the cursors and so reflect edits made since, while the address stays the
// one given to addLinks().
QList<EditorLinks::Link> EditorFreeformTextView::links() const
{
    QList<EditorLinks::Link> result;
    for (const QTextEdit::ExtraSelection &link : m_links) {
        const int start = link.cursor.selectionStart();
        const int end = link.cursor.selectionEnd();
        if (end > start)
            result.append(EditorLinks::Link { start, end - start, link.format.anchorHref() });
    }
    std::sort(result.begin(), result.end(),
        [](const EditorLinks::Link &a, const EditorLinks::Link &b) { return a.location < b.location; });
    return result;
}

// The end is exclusive: a link from 5 to 8 covers 5, 6 and 7. A link whose text was deleted has an
// empty range and matches nothing. The index holds only until m_links changes.
int EditorFreeformTextView::linkIndexAt(int position) const
{
    if (position < 0)
        return -1;
    for (int i = 0; i < m_links.size(); ++i) {
        const QTextCursor &cursor = m_links.at(i).cursor;
        if (position >= cursor.selectionStart() && position < cursor.selectionEnd())
            return i;
    }
    return -1;
}

int EditorFreeformTextView::characterAt(const QPoint &viewportPosition) const
{
    // The layout works in document coordinates, so the scroll offsets are added. An exact hit is
    // asked for because a fuzzy one returns the nearest character, and blank space beside a link
    // would act as the link.
    const QPointF inDocument = viewportPosition + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
}

// The base class keeps a single list, so these selections are stored here and joined with the
// links in apply(); set directly on QTextEdit, they would be lost when links are next shown.
void EditorFreeformTextView::setOtherExtraSelections(const QList<QTextEdit::ExtraSelection> &selections)
{
    m_others = selections;
    apply();
}

void EditorFreeformTextView::apply()
{
    // Only the links in sight are handed to the view: each extra selection makes the view lay out the
    // text up to it, which for a long text is far more than showing it costs.
    QList<QTextEdit::ExtraSelection> shown;
    if (!m_links.isEmpty()) {
        const QRect area = viewport()->rect();
        const int first = cursorForPosition(area.topLeft()).position();
        const int last = cursorForPosition(area.bottomRight()).position();
        // The links are sorted and do not overlap, so their ends rise as well and can be searched.
        // With the first visible position at 100, a link from 90 to 110 is still included.
        auto it = std::lower_bound(m_links.cbegin(), m_links.cend(), first,
            [](const QTextEdit::ExtraSelection &link, int at) { return link.cursor.selectionEnd() < at; });
        for (; it != m_links.cend() && it->cursor.selectionStart() <= last; ++it)
            if (it->cursor.hasSelection())
                shown.append(*it);
    }
    if (shown.isEmpty() && m_others.isEmpty() && m_shownCount == 0)
        return;
    // Remembered so that a later call still updates the view when no link is in sight any more.
    m_shownCount = int(shown.size());
    QTextEdit::setExtraSelections(shown + m_others);
}

// The base class goes first, so that apply() asks for the visible positions at the new size.
void EditorFreeformTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    apply();
}

void EditorFreeformTextView::updatePointer(const QPoint &viewportPosition)
{
    // The check for an empty list spares a hit test on each mouse move in text without links.
    const bool overLink = !m_links.isEmpty() && linkIndexAt(characterAt(viewportPosition)) >= 0;
    const Qt::CursorShape text = isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor;
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : text);
}

void EditorFreeformTextView::mousePressEvent(QMouseEvent *event)
{
    m_pressedLink = -1;
    // A click with Shift extends the selection and so is not taken as a click on a link.
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier)) {
        const QPoint at = event->position().toPoint();
        const int character = characterAt(at);
        m_pressedLink = linkIndexAt(character);
        m_pressedCharacter = character;
        m_pressPosition = at;
    }
    QTextEdit::mousePressEvent(event);
}

void EditorFreeformTextView::mouseMoveEvent(QMouseEvent *event)
{
    QTextEdit::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    // From this distance on the gesture is a drag that selects text. With a drag distance of 10, a
    // move of 6 across and 4 down is enough.
    if (m_pressedLink >= 0 && (at - m_pressPosition).manhattanLength() >= QApplication::startDragDistance())
        m_pressedLink = -1;
    if (!(event->buttons() & Qt::LeftButton))
        updatePointer(at);
}

void EditorFreeformTextView::mouseReleaseEvent(QMouseEvent *event)
{
    // The index is cleared before other code runs, and checked against the size below because the
    // list may have changed since the press.
    const int pressed = std::exchange(m_pressedLink, -1);
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || pressed < 0 || pressed >= m_links.size())
        return;
    const int character = characterAt(event->position().toPoint());
    if (linkIndexAt(character) != pressed)
        return;
    bool handled = false;
    // The slot gets a pointer to a local variable, so it has to be connected directly: a queued
    // call would run after the variable is gone. The character reported is the one pressed, not
    // the one released over.
    emit clickedOnLink(m_links.at(pressed).format.anchorHref(), m_pressedCharacter, &handled);
}

void EditorFreeformTextView::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_links.isEmpty()) {
        // Only the colour is replaced; the href and the underline in each stored format stay.
        for (QTextEdit::ExtraSelection &link : m_links)
            link.format.setForeground(palette().link());
        apply();
    }
}
