#pragma once

#include "EditorLinks.h"

#include <QList>
#include <QPoint>
#include <QTextEdit>

/// The free-form text of the editor window: plain text whose addresses may be marked as links.
///
/// Links are display only: they lie over the text as extra selections (those in sight) (underlined in the palette's
/// link colour, the URL text as the anchor's href) whose cursors follow the user's edits. They never
/// change the document, so they neither count as an edit nor enter the undo history. An editable
/// QTextEdit reports no clicks on anchors: this view reports a left-button click on a link itself.
/// Extra selections of this view go through `setOtherExtraSelections`, so that links stay.
class EditorFreeformTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit EditorFreeformTextView(QWidget *parent = nullptr);

    /// Shows `text` in place of the view's text, laid out once in the wrap mode it needs: broken anywhere
    /// while it holds a run too long for a word boundary (see HXTextWrapping), else between words.
    void showPlainText(const QString &text);

    /// Puts links over their ranges of the document; links they overlap are replaced, others stay.
    void addLinks(const QList<EditorLinks::Link> &links);
    /// Takes the links off the characters from `start` to `end`; the rest of a link it cuts stays.
    void removeLinks(int start, int end);
    void clearLinks();
    /// The links as they lie now, in document order (empty ones left out).
    QList<EditorLinks::Link> links() const;
    /// The link over the character at `position`; -1 when none.
    int linkIndexAt(int position) const;
    /// The character under a point of the viewport; -1 when the point is over no character.
    int characterAt(const QPoint &viewportPosition) const;

    void setOtherExtraSelections(const QList<QTextEdit::ExtraSelection> &selections);

signals:
    /// A click on a link: its href and the clicked character. A slot that handles it sets `handled`.
    void clickedOnLink(const QString &link, int index, bool *handled);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QTextCharFormat linkFormat(const QString &href) const;
    void apply();
    void updatePointer(const QPoint &viewportPosition);
    /// After an edit: the wrap mode the text now needs (before the edit is laid out).
    void updateWrapMode(int position, int added);

    QList<QTextEdit::ExtraSelection> m_links;
    QList<QTextEdit::ExtraSelection> m_others;
    int m_shownCount = 0;
    int m_pressedLink = -1;
    int m_pressedCharacter = -1;
    QPoint m_pressPosition;
};
