#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

/// Alerts: a title, an informative text and up to three buttons, with the return codes 1 (default
/// button), 0 (alternate) and -1 (other).
///
/// On a window the alert is window-modal and opened without a nested event loop; with no window it
/// is an application-modal window of its own. The window title carries the alert's title as well,
/// so that it can be read from outside (accessibility). Both texts and the button titles are shown as
/// plain text: an "&" in a title is shown, not taken as a mnemonic.
class HXAlert
{
public:
    enum Style { Informational, Warning, Critical };
    enum ReturnCode { DefaultReturn = 1, AlternateReturn = 0, OtherReturn = -1 };
    using DidEnd = std::function<void(int returnCode)>;

    /// Shows the alert on `window` (none: a window of its own) and returns at once; `didEnd` runs
    /// after the alert has closed. An empty default title gives "OK"; empty alternate and other titles
    /// leave those buttons out. When `context` is given and destroyed first, `didEnd` is not called.
    static QMessageBox *beginSheet(QWidget *window, Style style, const QString &title, const QString &message,
        const QString &defaultButton, const QString &alternateButton, const QString &otherButton, DidEnd didEnd,
        QObject *context = nullptr);

    /// Runs an application-modal alert in a nested loop and answers its return code.
    static int runModal(Style style, const QString &title, const QString &message, const QString &defaultButton,
        const QString &alternateButton = QString(), const QString &otherButton = QString());

    /// Builds the message box without showing it (both of the above use it).
    static QMessageBox *make(QWidget *window, Style style, const QString &title, const QString &message,
        const QString &defaultButton, const QString &alternateButton, const QString &otherButton);
    /// The return code of the button that closed `box` (the alternate's code for Escape or a close).
    static int returnCode(QMessageBox *box);
    /// Gives each of the box's buttons a key of its own (Alt and a letter of its title, a word's first
    /// letter where one is free), as a question the user answers from the keyboard needs.
    static void giveMnemonics(QMessageBox *box);
};
