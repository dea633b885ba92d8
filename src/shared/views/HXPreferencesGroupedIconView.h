#pragma once

#include "controllers/HXPreferencePane.h"

#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

class HXPreferencesController;
class HXPreferencesMultipleIconView;

/// The icon view of a preferences window whose application carries a groups list: one titled grid
/// per group, stacked with rules between them, the grids linked in one Tab loop.
class HXPreferencesGroupedIconView : public QWidget
{
    Q_OBJECT

public:
    explicit HXPreferencesGroupedIconView(QWidget *parent = nullptr);

    void setPreferencesController(HXPreferencesController *controller);
    HXPreferencesController *preferencesController() const { return m_preferencesController; }
    void setPreferencePanes(const QList<HXPreferencePaneBundle> &panes);
    const QList<HXPreferencePaneBundle> &preferencePanes() const { return m_preferencePanes; }
    /// Group dictionaries: "identifier" (its title's key in the "HXPreferencePaneGroups" table) and
    /// "panes" (pane identifiers in display order).
    void setPreferencePaneGroups(const QVariantList &groups);
    const QVariantList &preferencePaneGroups() const { return m_preferencePaneGroups; }

    int _numberOfGroups() const { return int(m_preferencePaneGroups.size()); }
    /// The grid of group `index` (its tag); none before it is made.
    HXPreferencesMultipleIconView *gridAtIndex(int index) const;
    QRect _rectForGroupAtIndex(int index) const;
    QRect _rectForGroupSeparatorAtIndex(int index) const;
    void _sizeToFit();
    void _generateGroupViews();
    /// The title of group `index`.
    QString groupTitle(int index) const;
    void setSelectedPane(const QString &identifier);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _generateGroupViewAtIndex(int index);
    int rowsBefore(int index) const;
    int fittedHeight() const;

    QPointer<HXPreferencesController> m_preferencesController;
    QList<HXPreferencePaneBundle> m_preferencePanes;
    QVariantList m_preferencePaneGroups;
    int m_fittedHeight = 0;
};
