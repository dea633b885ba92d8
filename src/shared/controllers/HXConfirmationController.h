#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

/// A yes/no question, one controller per question, with an optional preference that lets the user
/// stop being asked.
///
/// The preference is an integer user default: a value other than 0 means ask; 0 or no value means
/// the question is skipped and the answer is yes. The "Don't ask again" box stores the opposite of its
/// state (ticked: 0) and writes the defaults at once.
class HXConfirmationController : public QDialog
{
    Q_OBJECT

public:
    enum ReturnCode { NoReturn = 0, YesReturn = 1 };
    using DidEnd
        = std::function<void(HXConfirmationController *confirmation, int returnCode, const QVariant &contextInfo)>;

    /// Asks the question on `window` (none: an application-modal window of its own) and returns at
    /// once. A skipped question calls `didEnd` with 1 before this returns. The controller deletes
    /// itself after its did-end has run. When `delegate` is given and destroyed first, nothing is called.
    static HXConfirmationController *beginConfirmForWindow(QWidget *window, const QString &title,
        const QString &message, const QString &preference, QObject *delegate, DidEnd didEnd,
        const QVariant &contextInfo = QVariant());

    /// Loads the layout "HXConfirmation"; an empty preference removes the check box.
    HXConfirmationController(const QString &title, const QString &message, const QString &preference);

    QString askPrefName() const { return m_askPrefName; }
    void setAskPrefName(const QString &name) { m_askPrefName = name; }

    QLabel *titleStat = nullptr;
    QLabel *messageStat = nullptr;
    QCheckBox *dontAskAgainCheck = nullptr;
    QPushButton *noButton = nullptr;
    QPushButton *yesButton = nullptr;

    void dontAskAgainCheckHit();
    void yesButtonHit();
    void noButtonHit();

    void accept() override { yesButtonHit(); }
    void reject() override { noButtonHit(); }

private:
    void endWithReturnCode(int returnCode);

    QString m_askPrefName;
    bool m_hasDelegate = false;
    QPointer<QObject> m_delegate;
    DidEnd m_didEnd;
    QVariant m_contextInfo;
    bool m_ended = false;
};
