#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

#include <QPushButton>
#include <QRadioButton>

/// The datafiles-folder dialog: asks, application-modally, whether the datafiles folder goes to the
/// default location or to a folder the user chooses. Made for each use, and only while no window of
/// the program is active (the window that only carries the menus does not count) and no datafile
/// window is shown.
class DatafileFolderController : public QDialog
{
    Q_OBJECT

public:
    enum FolderChoice { CancelChoice = 0, UseDefaultChoice = 1, LetMeSelectChoice = 2 };

    /// None while a window of the program is active; otherwise a new dialog, its interface loaded.
    static std::unique_ptr<DatafileFolderController> controller();
    static QString nibName() { return QStringLiteral("DatafileFolderController"); }
    /// Whether some window of the program other than the menu window is active, or a datafile window is
    /// shown: under X11 a window just opened (a datafile named on the command line) becomes active only
    /// once the window manager has mapped it, and the dialog must not come up behind it.
    static bool applicationHasKeyWindow();

    /// Runs the dialog application-modally until OK or Cancel.
    void selectDatafileFolderLocation();
    void okay();
    void cancel();
    int folderChoiceResult() const { return m_folderChoiceResult; }
    void setFolderChoiceResult(int result) { m_folderChoiceResult = result; }

    QRadioButton *useDefaultCheck() const { return m_useDefaultCheck; }
    QRadioButton *letMeSelectCheck() const { return m_letMeSelectCheck; }
    QPushButton *okayButton() const { return m_okayButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

    void accept() override { okay(); }
    void reject() override { cancel(); }

private:
    DatafileFolderController();

    int m_folderChoiceResult = CancelChoice;
    QPointer<QPushButton> m_okayButton;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QRadioButton> m_letMeSelectCheck;
    QPointer<QRadioButton> m_useDefaultCheck;
};
