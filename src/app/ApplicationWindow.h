#pragma once

#include <QMainWindow>

class MainMenu;

/// The small window that carries the application's menus while no datafile window is open. It never
/// counts as a datafile window; closing it quits the application (through the usual quit steps).
class ApplicationWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ApplicationWindow(MainMenu *menu, QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;
};
