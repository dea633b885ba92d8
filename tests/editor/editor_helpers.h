#pragma once

/// What every editor test needs around its real windows.
#include <QStringList>

#include <memory>

class MainController;

namespace EditorTestSupport {
/// Registers the datafile type, makes datafile documents open editor windows, and answers the
/// save question with "Don't Save" (tests that save do so first).
void setUpEditorTests();
/// Closes every document and deletes what closing left for later, so the next test starts clean.
void closeAllDocuments();
/// Launches the application in this process as the program does once it runs alone: the datafiles
/// folder `datafilesFolder` (made if missing, so that no first-launch question comes), then the
/// application controller with its launch steps as the application's delegate, opening `files`.
std::unique_ptr<MainController> launchApplication(const QString &datafilesFolder, const QStringList &files = {});
} // namespace EditorTestSupport
