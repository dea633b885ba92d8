#pragma once

#include "controllers/HXSheetController.h"

class QCheckBox;
class QLineEdit;

/// Asks for the online disk's account: the server, the user name, the password and whether the
/// password is kept in the desktop's secret store.
class MobileMeInfoSheetController : public HXSheetController
{
    Q_OBJECT

public:
    QString nibName() const override { return QStringLiteral("MobileMeInfoSheet"); }

    /// Fills the fields from the defaults and `keptPassword`, then begins the sheet with no context.
    void beginMobileMeInfoForWindow(QWidget *window, const QString &keptPassword, QObject *delegate, DidEnd didEnd);

    bool maintainButtons() override;
    /// Stores the account (the password only in the secret store, only with the box on; otherwise any
    /// kept one is removed), empties `MobileMePassword`, then ends with 1 once the store has answered.
    void okay() override;
    void recycle() override;

    QString userName() const;
    QString password() const;
    QString serverName() const;
    bool savePassword() const;
    /// The box was on but the secret store could not keep the password.
    bool passwordNotKept() const { return m_passwordNotKept; }

    QLineEdit *userNameText() const { return m_userNameText; }
    QLineEdit *passwordText() const { return m_passwordText; }
    QLineEdit *serverText() const { return m_serverText; }
    QCheckBox *savePasswordCheckbox() const { return m_savePasswordCheckbox; }

protected:
    void setup() override;

private:
    QLineEdit *m_serverText = nullptr;
    QLineEdit *m_userNameText = nullptr;
    QLineEdit *m_passwordText = nullptr;
    QCheckBox *m_savePasswordCheckbox = nullptr;
    bool m_passwordNotKept = false;
    bool m_storing = false;
};
