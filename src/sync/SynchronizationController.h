#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class EditorWindowController;
class QPushButton;
class QTableView;
class SyncConflictListModel;

/// The window of an exchange whose merge found records changed on both sides. It lists them by their
/// numbers in the datafile's window and in the phone's copy's window, shows each in both, and lets the
/// user mark each one finished once the datafile's version is right. Done saves the datafile and sends
/// it; Cancel abandons the exchange.
class SynchronizationController : public QWidget
{
    Q_OBJECT

public:
    /// A new controller with its window loaded from "SynchronizationController".
    static SynchronizationController *controller();

    /// Sets the controller up for the two windows and the records in conflict, and shows it.
    void initSyncController(EditorWindowController *local, EditorWindowController *remote,
        const QStringList &recordIdentifiers, int creationMethod, EditorWindowController *sender);

    void selectCurrentRow();
    void clickedNextButton();
    void clickedPreviousButton();
    void clickedRecordFinishedButton();
    void clickedDoneButton();
    void clickedCancelButton();
    void clickedTable();
    /// Ends the exchange without a question, as the datafile's window closes.
    Q_INVOKABLE void abandon();

    const QStringList &unresolvedRecordIDs() const { return m_unresolvedRecordIDs; }
    int currentIndex() const { return m_IDindex; }
    QTableView *recordListTable() const { return m_recordListTable; }
    QPushButton *doneButton() const { return m_doneButton; }
    QPushButton *recordFinishedButton() const { return m_recordFinishedButton; }
    QPushButton *nextButton() const { return m_nextButton; }
    QPushButton *previousButton() const { return m_previousButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SynchronizationController();
    void reloadList();
    /// Cancel's steps; `askToReturn` offers to put the datafile back as it was before the exchange.
    void cancelExchange(bool askToReturn);
    void detachAndClose();

    QStringList m_unresolvedRecordIDs;
    int m_IDindex = 0;
    int m_creationMethod = 2;
    QPointer<EditorWindowController> gLocalDatafile;
    QPointer<EditorWindowController> gRemoteDatafile;
    QPointer<EditorWindowController> m_sender;
    bool m_ended = false;
    SyncConflictListModel *m_model = nullptr;
    QTableView *m_recordListTable = nullptr;
    QPushButton *m_doneButton = nullptr;
    QPushButton *m_recordFinishedButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_previousButton = nullptr;
};
