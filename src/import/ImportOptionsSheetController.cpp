/*
 * Handles the choice of destination for the import dialogs. Opening the dialog judges the front
 * datafile once, enables append and merge accordingly and remembers the window; the derived
 * importer then asks the buttons and that window when the dialog ends.
 */
#include "ImportOptionsSheetController.h"

#include "ImportWindow.h"

#include "ImportFrame.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QRadioButton>
#include <QShortcut>

void ImportOptionsSheetController::setup()
{
    m_createNew = outlet<QRadioButton>("createNew");
    m_appendToCurrent = outlet<QRadioButton>("appendToCurrent");
    m_mergeIntoCurrent = outlet<QRadioButton>("mergeIntoCurrent");
    m_currentDatafileName = outlet<QLabel>("currentDatafileName");
    // A datafile's name may contain characters that look like markup, so the label shows it
    // literally.
    if (m_currentDatafileName)
        m_currentDatafileName->setTextFormat(Qt::PlainText);
    // Ctrl+Return confirms from any control, the multi-line ones included.
    for (const QKeySequence &keys : { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) })
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] { okay(); });
    // A button group is exclusive by default, so one destination is on at a time even if the
    // buttons sit in different parent widgets.
    auto *destinations = new QButtonGroup(this);
    for (QRadioButton *button : { m_createNew, m_appendToCurrent, m_mergeIntoCurrent })
        if (button)
            destinations->addButton(button);
}

bool ImportOptionsSheetController::createNewIsOn() const
{
    return m_createNew && m_createNew->isChecked();
}

bool ImportOptionsSheetController::appendToCurrentIsOn() const
{
    return m_appendToCurrent && m_appendToCurrent->isChecked();
}

bool ImportOptionsSheetController::mergeIntoCurrentIsOn() const
{
    return m_mergeIntoCurrent && m_mergeIntoCurrent->isChecked();
}

void ImportOptionsSheetController::beginImportDialog(
    QObject *sender, const std::function<bool(ImportWindow *)> &fits, DidEnd didEnd)
{
    m_sender = sender;
    ImportWindow *front = ImportFrame::frontDatafile();
    // `fits` is asked last, so it gets a window that exists and may take records. An empty `fits`
    // accepts every such window.
    const bool offered = front && ImportFrame::mayTakeRecords(front) && (!fits || fits(front));
    m_front = offered ? front : nullptr;

    // Switching this on also clears a choice left from an earlier opening, before the other two
    // may be disabled.
    m_createNew->setChecked(true);
    m_appendToCurrent->setEnabled(offered);
    m_mergeIntoCurrent->setEnabled(offered);
    QString name = QCoreApplication::translate("Localizable", "<No suitable datafile open>");
    if (offered && front->mainWindow()) {
        name = front->mainWindow()->windowTitle();
        // windowTitle() still contains Qt's marker for unsaved changes: "Cards[*]" is shown as
        // "Cards".
        name.remove(QLatin1String("[*]"));
    }
    m_currentDatafileName->setText(name);
    beginSheetModalForWindow(nullptr, sender, std::move(didEnd));
}
