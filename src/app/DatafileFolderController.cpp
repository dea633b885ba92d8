/*
 * Asks one question in a modal dialog and keeps the answer as an integer for the caller to read.
 * The factory makes the dialog only when no other window is in the way, so its result can be null;
 * selectDatafileFolderLocation() then blocks until okay() or cancel() has stored a choice and
 * ended the dialog. Both buttons, and the accept and reject overrides, end in those two methods.
 */
#include "DatafileFolderController.h"

#include "controllers/HXApplication.h"
#include "controllers/HXDocument.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXSheetController.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>

DatafileFolderController::DatafileFolderController()
    : QDialog(nullptr)
{
    setObjectName(nibName());
    QWidget *content = HXSheetController::loadInterface(nibName(), this);
    if (content) {
        m_okayButton = content->findChild<QPushButton *>(QStringLiteral("okayButton"));
        m_cancelButton = content->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        m_letMeSelectCheck = content->findChild<QRadioButton *>(QStringLiteral("letMeSelectCheck"));
        m_useDefaultCheck = content->findChild<QRadioButton *>(QStringLiteral("useDefaultCheck"));
    }
    setAccessibleName(windowTitle());
    if (m_okayButton) {
        m_okayButton->setDefault(true);
        connect(m_okayButton, &QPushButton::clicked, this, [this] { okay(); });
    }
    if (m_cancelButton)
        connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

bool DatafileFolderController::applicationHasKeyWindow()
{
    // A datafile window counts only while it is visible; a document whose windows are all hidden
    // does not hold the dialog back.
    for (const HXDocument *document : HXDocumentController::sharedDocumentController().documents())
        for (const HXWindowController *controller : document->windowControllers())
            if (controller->window() && controller->window()->isVisible())
                return true;
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return false;
    const HXApplication *app = HXApplication::sharedApplication();
    return !(app && active == app->menuWindow());
}

std::unique_ptr<DatafileFolderController> DatafileFolderController::controller()
{
    if (applicationHasKeyWindow())
        return nullptr;
    return std::unique_ptr<DatafileFolderController>(new DatafileFolderController);
}

void DatafileFolderController::selectDatafileFolderLocation()
{
    setWindowModality(Qt::ApplicationModal);
    exec();
}

void DatafileFolderController::okay()
{
    // Any state other than a checked default button gives LetMeSelectChoice, also when the
    // interface supplied no such button.
    m_folderChoiceResult = m_useDefaultCheck && m_useDefaultCheck->isChecked() ? UseDefaultChoice : LetMeSelectChoice;
    // Calls done() of the base class, because accept() is overridden to call okay() and would
    // recurse without end.
    QDialog::done(QDialog::Accepted);
}

void DatafileFolderController::cancel()
{
    m_folderChoiceResult = CancelChoice;
    QDialog::done(QDialog::Rejected);
}
