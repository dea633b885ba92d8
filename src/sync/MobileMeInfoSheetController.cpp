/*
 * Runs a sheet that edits the online disk's account. Beginning the sheet loads the fields from the
 * user defaults and the caller's password, and maintainButtons() decides whether they may be
 * accepted. okay() writes the account to the defaults at once but leaves the password to the
 * secret store, whose answer arrives in a callback that ends the sheet. m_storing spans that wait
 * and blocks a second okay().
 */
#include "sync/MobileMeInfoSheetController.h"

#include "platform/HXUserDefaults.h"
#include "sync/OnlineDisk.h"
#include "sync/SecretStore.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

void MobileMeInfoSheetController::setup()
{
    m_serverText = outlet<QLineEdit>("serverText");
    m_userNameText = outlet<QLineEdit>("userNameText");
    m_passwordText = outlet<QLineEdit>("passwordText");
    m_savePasswordCheckbox = outlet<QCheckBox>("savePasswordCheckbox");
    m_passwordText->setEchoMode(QLineEdit::Password);
}

void MobileMeInfoSheetController::recycle()
{
    HXSheetController::recycle();
    m_passwordNotKept = false;
    m_storing = false;
}

void MobileMeInfoSheetController::beginMobileMeInfoForWindow(
    QWidget *window, const QString &keptPassword, QObject *delegate, DidEnd didEnd)
{
    const HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    m_serverText->setText(defaults.stringForKey(OnlineDisk::HostKey));
    m_userNameText->setText(defaults.stringForKey(OnlineDisk::UserNameKey));
    // The password comes from the caller, since the defaults supply only the server, the user name
    // and the box.
    m_passwordText->setText(keptPassword);
    m_savePasswordCheckbox->setChecked(defaults.boolForKey(OnlineDisk::SavePasswordKey));
    m_passwordNotKept = false;
    m_storing = false;
    beginSheetModalForWindow(window, delegate, std::move(didEnd));
    // The first empty field takes the typing.
    QLineEdit *first = m_serverText->text().isEmpty() ? m_serverText
        : m_userNameText->text().isEmpty()            ? m_userNameText
                                                      : m_passwordText;
    // With server and user name both filled, the password field gets the focus even if it already
    // holds text.
    first->setFocus();
}

bool MobileMeInfoSheetController::maintainButtons()
{
    // The base class is asked first, so its own upkeep runs even when a field here is not
    // acceptable.
    const bool enabled = HXSheetController::maintainButtons() && !m_storing && OnlineDisk::isValidHost(serverName())
        && !userName().isEmpty() && !password().isEmpty();
    if (okayButton)
        okayButton->setEnabled(enabled);
    return enabled;
}

void MobileMeInfoSheetController::okay()
{
    if (m_storing || !maintainButtons())
        return;
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    const QString server = serverName();
    const QString user = userName();
    // Must be read before the defaults are overwritten below, or the replaced account's key would
    // be lost.
    const QString previousKey
        = OnlineDisk::secretKey(defaults.stringForKey(OnlineDisk::HostKey), defaults.stringForKey(OnlineDisk::UserNameKey));
    defaults.setString(server, OnlineDisk::HostKey);
    defaults.setString(user, OnlineDisk::UserNameKey);
    defaults.setBool(savePassword(), OnlineDisk::SavePasswordKey);
    // A password once kept in the clear is never kept there again.
    defaults.setString(QString(), OnlineDisk::PasswordKey);

    const QString key = OnlineDisk::secretKey(server, user);
    // Set before the store is called, because the callback clears it.
    m_storing = true;
    maintainButtons();
    auto end = [this](bool kept) {
        m_storing = false;
        if (!isVisible())
            return; // cancelled while the store was answering
        // Set before the sheet ends, so that passwordNotKept() is already right for whoever
        // handles the end.
        m_passwordNotKept = !kept;
        endWithReturnCode(OkayReturn);
    };
    SecretStore &store = SecretStore::shared();
    if (savePassword()) {
        // A failed write still ends the sheet with OkayReturn; only passwordNotKept() tells the
        // difference.
        store.write(key, password(), this, [end](SecretStore::Status status) { end(status == SecretStore::Status::Ok); });
        return;
    }
    // With the box off nothing is kept, under the new account or the one this sheet replaced.
    if (previousKey != key)
        store.remove(previousKey, this, [](SecretStore::Status) { });
    // The status is ignored: with the box off, passwordNotKept() stays false whatever the removal
    // reports.
    store.remove(key, this, [end](SecretStore::Status) { end(true); });
}

// Trimmed, so a name of blanks counts as empty in maintainButtons(); password() is left untrimmed
// because blanks may belong to it.
QString MobileMeInfoSheetController::userName() const
{
    return m_userNameText ? m_userNameText->text().trimmed() : QString();
}

QString MobileMeInfoSheetController::password() const
{
    return m_passwordText ? m_passwordText->text() : QString();
}

QString MobileMeInfoSheetController::serverName() const
{
    return m_serverText ? m_serverText->text().trimmed() : QString();
}

bool MobileMeInfoSheetController::savePassword() const
{
    return m_savePasswordCheckbox && m_savePasswordCheckbox->isChecked();
}
