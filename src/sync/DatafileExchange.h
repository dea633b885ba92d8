#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class EditorWindowController;
class OnlineDiskConnection;
class QAuthenticator;
class QTimer;
class RecordMerger;
class ServiceDiscovery;
class SyncHttpClient;

/// The synchronisation state of one datafile window: the exchange under way and its flags, the phone's
/// service being browsed and resolved, the HTTP client, the online disk's account, connection and
/// reply, the merge the conflict window may still undo, and the copy's window with the conflict window.
/// In the copy's window it holds that the window is the copy.
///
/// Made on first use as a child of its window (`EditorWindowController::exchange()`). The operations
/// on it are the window controller's synchronisation topic files beside this one,
/// EditorWindowController+Sync.cpp and +OnlineDisk.cpp.
class DatafileExchange : public QObject
{
public:
    explicit DatafileExchange(EditorWindowController *window);
    ~DatafileExchange() override;

private:
    friend class EditorWindowController;

    // The copy's window of an exchange refuses every command; it is closing once merged.
    bool m_nowSyncing = false;
    bool m_remoteSyncFileClosing = false;

    // The exchange: 1 fetches the phone's copy, 2 sends the datafile to the phone (0: none).
    int m_WiFiOperation = 0;
    bool m_serviceChosen = false;
    bool m_creatingSyncFile = false;
    bool m_syncActive = false;
    // The phone server's base address once resolved; the downloaded copy's path.
    QString m_iPhonePath;
    QString m_fullDatafileName;

    // Browsing for the phone and resolving the chosen service, with the browse's time-out check.
    QPointer<ServiceDiscovery> m_browser;
    QStringList m_services;
    QString m_serviceBeingResolved;
    QTimer *m_wiFiTimer = nullptr;
    SyncHttpClient *m_http = nullptr;

    // The merge waiting for the conflict window, which can still undo it; the two windows it drives.
    std::shared_ptr<RecordMerger> m_pendingMerge;
    QPointer<QObject> m_synchronizationController;
    QPointer<EditorWindowController> m_remoteWindowController;

    // The online-disk exchange: the running account, transfer and reply.
    QString m_MMuserName;
    QString m_MMpassword;
    QString m_MMhost;
    bool m_uploading = false;
    bool m_hasIncomingData = false;
    QByteArray m_incomingData;
    QAuthenticator *m_pendingChallenge = nullptr;
    OnlineDiskConnection *m_connection = nullptr;
};
