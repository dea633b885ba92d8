#pragma once

#include "controllers/HXPreferencePane.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class HXPreferencesController;

/// The grid of pane icons with their labels that the preferences window shows when no pane is shown:
/// cells of 88 × 75 in rows every 69 pixels, chosen by click or by Tab and Space, dragged out with
/// the pane's identifier.
class HXPreferencesMultipleIconView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CellWidth = 88;
    static constexpr int CellHeight = 75;
    static constexpr int RowHeight = 69;
    static constexpr int IconSize = 32;
    static constexpr qsizetype NotFound = -1;

    explicit HXPreferencesMultipleIconView(QWidget *parent = nullptr);

    HXPreferencesController *preferencesController() const { return m_preferencesController; }
    void setPreferencesController(HXPreferencesController *controller);
    const QList<HXPreferencePaneBundle> &preferencePanes() const { return m_preferencePanes; }
    void setPreferencePanes(const QList<HXPreferencePaneBundle> &panes);
    /// The identifier of the pane drawn highlighted; empty for none.
    void setSelectedPane(const QString &identifier);
    QString selectedPane() const { return m_selectedPane; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    /// The view Tab moves to after the last icon (none: the focus wraps to the first icon).
    QWidget *nextKeyView() const { return m_nextKeyView; }
    void setNextKeyView(QWidget *view) { m_nextKeyView = view; }
    /// The view Shift+Tab moves to before the first icon (none: the focus wraps to the last icon).
    QWidget *previousKeyView() const { return m_previousKeyView; }
    void setPreviousKeyView(QWidget *view) { m_previousKeyView = view; }

    qsizetype pressedIconIndex() const { return m_pressedIconIndex; }
    qsizetype focusedIndex() const { return m_focusedIndex; }

    // Geometry and state, as the grouped view and the tests use them.
    void _focusFirst();
    void _focusLast();
    qsizetype _numberOfIcons() const { return m_preferencePanes.size(); }
    /// The row, counted from 0, of the last icon; 0 when there is none.
    int _numberOfRows() const;
    bool _isIconSelectedAtIndex(qsizetype index) const;
    bool _column(int *column, int *row, qsizetype index) const;
    int _iconsWide() const;
    int _leftMargin() const;
    QRect _boundsForIndex(qsizetype index) const;
    /// The icon under `point`; NotFound when there is none.
    qsizetype _indexAtPoint(const QPoint &point) const;
    void _sizeToFit();
    /// The height the icons take: the bottom of the last cell plus 15.
    int fittedHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool _iconImage(QImage *image, QString *name, QString *identifier, qsizetype index) const;
    void _drawIconAtIndex(QPainter &painter, qsizetype index, const QRect &drawRect);
    void _dragIconIndex(qsizetype index);
    void updateIcon(qsizetype index);
    void tabForward();
    void tabBackward();

    QPointer<HXPreferencesController> m_preferencesController;
    qsizetype m_pressedIconIndex = NotFound;
    qsizetype m_focusedIndex = NotFound;
    int m_tag = -1;
    QString m_selectedPane;
    QList<HXPreferencePaneBundle> m_preferencePanes;
    QPointer<QWidget> m_nextKeyView;
    QPointer<QWidget> m_previousKeyView;

    // Mouse tracking.
    qsizetype m_chosenIndex = NotFound;
    QRect m_dragSquare;
    bool m_tracking = false;
    bool m_inside = false;
};
