/*
 * Sets up a window with a single disabled label and the menus, and registers it with the action
 * router as its own responder until it is destroyed. The Close command gets an empty handler here,
 * and validation then reports it as unavailable. The close button takes another path: closeEvent
 * refuses the event and asks the application to terminate.
 */
#include "ApplicationWindow.h"

#include "MainMenu.h"
#include "controllers/HXApplication.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

ApplicationWindow::ApplicationWindow(MainMenu *menu, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("ApplicationWindow"));
    const QString title = QCoreApplication::translate("Localizable", "Quarl Desk");
    setWindowTitle(title);
    setAccessibleName(title);
    auto *label = new QLabel(QCoreApplication::translate("Localizable", "No datafile is open."), this);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    setCentralWidget(label);
    menu->installInto(this);
    resize(520, 140);
    addActionHandler(QStringLiteral("performClose:"), {});
    HXActionRouter::sharedRouter().setResponder(this, this);
}

ApplicationWindow::~ApplicationWindow()
{
    HXActionRouter::sharedRouter().setResponder(this, nullptr);
}

bool ApplicationWindow::validateUserInterfaceItem(QAction *item)
{
    return HXActionRouter::actionName(item) != QLatin1String("performClose:");
}

void ApplicationWindow::closeEvent(QCloseEvent *event)
{
    // Without this window nothing of the application would be left on screen: closing it is a quit.
    event->ignore();
    // Runs from the event loop, after the close event has returned; with this window as context,
    // the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [] {
        if (HXApplication *app = HXApplication::sharedApplication())
            app->terminate();
    });
}
