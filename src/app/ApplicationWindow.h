#pragma once

#include "controllers/HXActionRouter.h"

#include <QMainWindow>

class MainMenu;

/// The small window that carries the application's menus while no datafile window is open. It never
/// counts as a datafile window; closing it with its close button quits the application (through the
/// usual quit steps). The Close command has nothing to close here and stays disabled, so that Ctrl+W
/// pressed once too often does not quit.
class ApplicationWindow : public QMainWindow, public HXResponder
{
    Q_OBJECT

public:
    explicit ApplicationWindow(MainMenu *menu, QWidget *parent = nullptr);
    ~ApplicationWindow() override;

    bool validateUserInterfaceItem(QAction *item) override;

protected:
    void closeEvent(QCloseEvent *event) override;
};
