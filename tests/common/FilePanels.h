#pragma once

// Answering a real file panel as a user would.
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace TestSupport {

/// Chooses `path` in `panel`, its name in the name field. QFileDialog::selectFile leaves the field as it
/// is while the field has the keyboard, which it gets once the panel's window is active: an accept then
/// finds no file and leaves the panel open.
inline void chooseInPanel(QFileDialog *panel, const QString &path)
{
    panel->selectFile(path);
    if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(QFileInfo(path).fileName());
}

} // namespace TestSupport
