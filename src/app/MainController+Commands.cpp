// The application's own commands: the find panels.

#include "MainController.h"

#include "editor/FindAndReplaceController.h"
#include "editor/MultiFileFindController.h"

void MainController::addCommandHandlers()
{
    addActionHandler(QStringLiteral("startFindAndReplace:"), [this](QAction *) { startFindAndReplace(); });
    addActionHandler(QStringLiteral("startMultiFileFind:"), [this](QAction *) { startMultiFileFind(); });
}

void MainController::startFindAndReplace()
{
    // Made once and kept: closing the panel only hides it.
    if (auto *panel = qobject_cast<FindAndReplaceController *>(m_frWindow.data())) {
        panel->show();
        panel->raise();
        panel->activateWindow();
        return;
    }
    auto *panel = new FindAndReplaceController;
    m_frWindow = panel;
    panel->openFindAndReplaceDialog();
}

void MainController::startMultiFileFind()
{
    if (m_mffWindow) {
        m_mffWindow->show();
        m_mffWindow->raise();
        m_mffWindow->activateWindow();
        return;
    }
    auto *window = new MultiFileFindController;
    m_mffWindow = window;
    window->openMultiFileFindDialog();
}
