#pragma once

#include <QColumnView>
#include <functional>

class QMenu;

/// The program's browser: a column view whose cells may ask for a per-cell context menu.
class HXBrowser : public QColumnView
{
    Q_OBJECT

public:
    /// The delegate question for a cell's context menu: the browser, the row and the column.
    using MenuForRowHandler = std::function<QMenu *(HXBrowser *, int row, int column)>;

    explicit HXBrowser(QWidget *parent = nullptr);

    bool hasMenuForRowHandler() const { return bool(m_menuHandler); }
    void setMenuForRowHandler(MenuForRowHandler handler) { m_menuHandler = std::move(handler); }
    QMenu *menuForRow(int row, int column);
    /// The column number of one of the browser's column views: 0 for the root's, and so on.
    int columnOfView(const QAbstractItemView *columnView) const;

protected:
    QAbstractItemView *createColumn(const QModelIndex &rootIndex) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MenuForRowHandler m_menuHandler;
};
