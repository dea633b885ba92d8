/*
 * Holds the function that finds a window's controller and the report functions, both installed by
 * the editor; until a finder is set, no window has an import window, and the report pointers start
 * null.
 */
#include "ImportWindow.h"

#include "controllers/HXSharedController.h"

namespace {
ImportWindow::Finder s_finder = nullptr;
ImportWindow::Reports s_reports;
} // namespace

ImportWindow *ImportWindow::forWindow(const QWidget *window)
{
    return s_finder ? of(s_finder(window)) : nullptr;
}

void ImportWindow::setFinder(Finder finder)
{
    s_finder = finder;
}

const ImportWindow::Reports &ImportWindow::reports()
{
    return s_reports;
}

void ImportWindow::setReports(const Reports &reports)
{
    s_reports = reports;
}

ImportApplication *ImportApplication::shared()
{
    return dynamic_cast<ImportApplication *>(HXSharedController::mainController());
}
