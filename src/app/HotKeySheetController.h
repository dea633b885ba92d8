#pragma once

#include "controllers/HXSheetController.h"

#include <QPointer>

#include "views/HXViewsListView.h"

class HotKeyHandler;

/// The Datafiles hot-keys sheet: one row per hot key, read from and stored as the user default
/// `HotKeySettings`; OK stores the rows and rebuilds the Datafiles menu, Cancel stores nothing.
/// Its height is the rows': only the width can be changed by the user.
class HotKeySheetController : public HXSheetController
{
    Q_OBJECT

public:
    QString nibName() const override { return QStringLiteral("HotKeySheet"); }

    /// Rebuilds the rows from the stored settings (one row for slot 1 when none are stored) and shows
    /// the sheet in a window of its own.
    void show();
    void okay() override;
    void help() override;
    /// Pins the window's height to its present height.
    void adjustWindowMinMaxHeight();

    HXViewsListView *datafileView() const { return m_datafileView; }
    QList<HotKeyHandler *> rows() const;

protected:
    void setup() override;
    QWidget *createCustomWidget(const QString &className, QWidget *parent, const QString &name) override;
    // The height follows the rows, so no size is kept for the next time.
    void resizeEvent(QResizeEvent *event) override { QDialog::resizeEvent(event); }

private:
    QPointer<HXViewsListView> m_datafileView;
};
