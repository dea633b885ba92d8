/*
 * Asks a yes/no question in a dialog and reports the answer once through a callback.
 * beginConfirmForWindow() builds the dialog, stores the delegate and callback, then either answers
 * yes at once from the preference or shows the dialog. The buttons, and the accept() and reject()
 * overrides, all lead to endWithReturnCode(), which hides the dialog, runs the callback and
 * schedules the deletion.
 */
#include "HXConfirmationController.h"

#include "HXSheetController.h"
#include "platform/HXAssert.h"
#include "platform/HXUserDefaults.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

HXConfirmationController::HXConfirmationController(
    const QString &title, const QString &message, const QString &preference)
    : QDialog(nullptr)
{
    setObjectName(QStringLiteral("HXConfirmation"));
    QWidget *content = HXSheetController::loadInterface(QStringLiteral("HXConfirmation"), this);
    if (content) {
        titleStat = content->findChild<QLabel *>(QStringLiteral("titleStat"));
        messageStat = content->findChild<QLabel *>(QStringLiteral("messageStat"));
        dontAskAgainCheck = content->findChild<QCheckBox *>(QStringLiteral("dontAskAgainCheck"));
        noButton = content->findChild<QPushButton *>(QStringLiteral("noButton"));
        yesButton = content->findChild<QPushButton *>(QStringLiteral("yesButton"));
    }
    HX_ASSERT(titleStat && messageStat && dontAskAgainCheck && noButton && yesButton, this,
        QStringLiteral("The interface \"HXConfirmation\" lacks one of its outlets"));
    if (titleStat) {
        titleStat->setTextFormat(Qt::PlainText);
        titleStat->setText(title);
    }
    if (messageStat) {
        messageStat->setTextFormat(Qt::PlainText);
        messageStat->setText(message);
    }
    setWindowTitle(title);
    setAccessibleName(title);
    m_askPrefName = preference;
    if (dontAskAgainCheck) {
        if (preference.isEmpty()) {
            // The pointer is cleared along with the widget because dontAskAgainCheckHit() tests
            // it.
            delete dontAskAgainCheck;
            dontAskAgainCheck = nullptr;
        } else {
            connect(dontAskAgainCheck, &QAbstractButton::clicked, this, [this] { dontAskAgainCheckHit(); });
        }
    }
    if (yesButton) {
        yesButton->setDefault(true);
        connect(yesButton, &QAbstractButton::clicked, this, [this] { yesButtonHit(); });
    }
    if (noButton)
        connect(noButton, &QAbstractButton::clicked, this, [this] { noButtonHit(); });
}

HXConfirmationController *HXConfirmationController::beginConfirmForWindow(QWidget *window, const QString &title,
    const QString &message, const QString &preference, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    auto *confirmation = new HXConfirmationController(title, message, preference);
    // m_delegate turns null when its object is destroyed, so alone it can't tell "destroyed" from
    // "never given"; this flag can.
    confirmation->m_hasDelegate = delegate != nullptr;
    confirmation->m_delegate = delegate;
    confirmation->m_didEnd = std::move(didEnd);
    confirmation->m_contextInfo = contextInfo;

    if (!preference.isEmpty() && HXUserDefaults::standardUserDefaults().integerForKey(preference) == 0) {
        // The callback runs inside this call, before the caller has the returned pointer, and the
        // controller returned is already due for deletion.
        confirmation->endWithReturnCode(YesReturn);
        return confirmation;
    }
    if (window) {
        // Qt::Dialog keeps the controller a window of its own once it has a parent; without it the
        // content would be embedded in that window.
        confirmation->setParent(window->window(), confirmation->windowFlags() | Qt::Dialog);
        confirmation->open();
    } else {
        confirmation->setWindowModality(Qt::ApplicationModal);
        confirmation->show();
    }
    return confirmation;
}

void HXConfirmationController::dontAskAgainCheckHit()
{
    if (!dontAskAgainCheck || m_askPrefName.isEmpty())
        return;
    auto &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setInteger(dontAskAgainCheck->isChecked() ? 0 : 1, m_askPrefName);
    defaults.synchronize();
}

void HXConfirmationController::yesButtonHit()
{
    endWithReturnCode(YesReturn);
}

void HXConfirmationController::noButtonHit()
{
    endWithReturnCode(NoReturn);
}

void HXConfirmationController::endWithReturnCode(int returnCode)
{
    if (m_ended)
        return;
    // Set before the callback runs, so an answer given again from inside it does nothing.
    m_ended = true;
    hide();
    setResult(returnCode);
    // Moving the callback to a local releases what it captured when this function returns, not
    // when the controller is deleted.
    DidEnd didEnd = std::move(m_didEnd);
    m_didEnd = nullptr;
    if (didEnd && !(m_hasDelegate && !m_delegate))
        didEnd(this, returnCode, m_contextInfo);
    // Deletion is deferred because this can run inside the clicked signal of a child button.
    deleteLater();
}
