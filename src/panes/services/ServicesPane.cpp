/*
 * Offers two lists of datafiles and two lists of sounds, and stores each choice under its own key
 * in the user defaults. fill rebuilds all four lists and notes in m_shown the stored value behind
 * each. While the pane is selected, a file system watcher starts a short timer on changes in the
 * datafiles folder, and folderDidChange then rebuilds the datafile lists; didUnselect ends the
 * watching. The item data, not the visible text, holds what is stored: a path, a sound name, or an
 * empty string for "None".
 */
#include "ServicesPane.h"

#include "ui_ServicesPane.h"

#include "PaneDefaults.h"
#include "PaneHelpKey.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXSound.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXWorkspace.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace {
const QString textDatafileKey = QStringLiteral("PreferredServicesDatafilePath");
const QString urlDatafileKey = QStringLiteral("PreferredServicesDatafilePathForURLs");
// The keys are spelt as the Services read them.
const QString successSoundKey = QStringLiteral("SevicesSuccessSound");
const QString failureSoundKey = QStringLiteral("SevicesFaliureSound");

QString text(const char *english)
{
    return QCoreApplication::translate("ServicesPane", english);
}

QString expandTilde(const QString &path)
{
    // Only the user's own home is expanded: "~/Data" becomes the home path plus "/Data", while
    // "~other/Data" comes back unchanged.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString datafilesFolder()
{
    // An empty setting stays empty, which the callers test for. Otherwise doubled and trailing
    // slashes go, so "~/Data/" and "~/Data" give the same folder.
    return QDir::cleanPath(expandTilde(PaneDefaults::string(QStringLiteral("DatafilesFolderPath"))));
}

// A path as the user reads it: inside the home folder with "~".
QString shownPath(const QString &path)
{
    const QString home = QDir::homePath();
    // The slash is part of the test so that, with the home "/home/user", the path "/home/user2/a"
    // is not shortened to "~2/a".
    return path.startsWith(home + QLatin1Char('/')) ? QLatin1Char('~') + path.mid(home.size()) : path;
}
} // namespace

ServicesPane::ServicesPane(const HXPreferencePaneBundle &bundle)
    : HXPreferencePane(bundle)
{
}

ServicesPane::~ServicesPane() = default;

QStringList ServicesPane::folderDatafiles()
{
    const QString folder = datafilesFolder();
    // An unset or missing folder gives an empty list, and the popups then offer "None" and the
    // stored datafile, if there is one.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    QStringList paths;
    // Goes through the subfolders too, but not through symbolic links to folders, as
    // FollowSymlinks is not given.
    QDirIterator it(folder, { QStringLiteral("*.qmx") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // The iterator promises no order. All paths start with the same folder, so comparing them
    // whole sorts by the part inside it.
    std::sort(paths.begin(), paths.end(),
        [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return paths;
}

QStringList ServicesPane::soundNames()
{
    // The sound theme's standard names for events, then any others the installed themes hold.
    QStringList names { QStringLiteral("bell"), QStringLiteral("complete"), QStringLiteral("dialog-error"),
        QStringLiteral("dialog-information"), QStringLiteral("dialog-warning"), QStringLiteral("message"),
        QStringLiteral("message-new-instant") };
    // The same sound may lie in several data folders or in more than one format; the base name is
    // added once. A folder that does not exist adds nothing.
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QDir stereo(data + QStringLiteral("/sounds/freedesktop/stereo"));
        for (const QFileInfo &file : stereo.entryInfoList(
                 { QStringLiteral("*.oga"), QStringLiteral("*.ogg"), QStringLiteral("*.wav") }, QDir::Files))
            if (!names.contains(file.completeBaseName()))
                names.append(file.completeBaseName());
    }
    std::sort(names.begin(), names.end());
    return names;
}

QWidget *ServicesPane::makeMainView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::ServicesPane>();
    m_ui->setupUi(view);
    view->setObjectName(QStringLiteral("ServicesPaneView"));
    // Fills the lists but watches nothing yet; watching starts in willSelect, once the watcher and
    // the timer exist.
    fill();

    // The datafile lists follow the datafiles folder while the pane shows: a file manager's copy or a
    // datafile saved there comes into them. A burst of changes refills them once.
    m_folderWatcher = new QFileSystemWatcher(this);
    m_refillTimer = new QTimer(this);
    m_refillTimer->setSingleShot(true);
    // Each change restarts the 100 ms: changes at 0, 40 and 90 ms lead to a single refill at about
    // 190 ms.
    m_refillTimer->setInterval(100);
    // qOverload<>() picks the start() without arguments, which keeps the interval set above; the
    // changed path is dropped, as the refill reads the whole folder.
    connect(m_folderWatcher, &QFileSystemWatcher::directoryChanged, m_refillTimer, qOverload<>(&QTimer::start));
    connect(m_refillTimer, &QTimer::timeout, this, [this] { folderDidChange(); });

    QComboBox *textPopup = m_ui->textDatafilePopup;
    QComboBox *urlPopup = m_ui->urlDatafilePopup;
    // activated is sent for the user's choice only, so setCurrentIndex during a refill stores
    // nothing.
    connect(textPopup, &QComboBox::activated, this, [this, textPopup] { datafileHit(textPopup, textDatafileKey); });
    connect(urlPopup, &QComboBox::activated, this, [this, urlPopup] { datafileHit(urlPopup, urlDatafileKey); });
    connect(m_ui->chooseTextButton, &QPushButton::clicked, this,
        [this, textPopup] { chooseDatafile(textPopup, textDatafileKey); });
    connect(m_ui->chooseUrlButton, &QPushButton::clicked, this,
        [this, urlPopup] { chooseDatafile(urlPopup, urlDatafileKey); });
    QComboBox *success = m_ui->successSoundPopup;
    QComboBox *failure = m_ui->failureSoundPopup;
    connect(success, &QComboBox::activated, this, [this, success] { soundHit(success, successSoundKey); });
    connect(failure, &QComboBox::activated, this, [this, failure] { soundHit(failure, failureSoundKey); });
    connect(m_ui->helpButton, &QPushButton::clicked, this, [this] { helpButtonHit(); });
    new PaneHelpKey(view, m_ui->helpButton);
    setInitialKeyView(textPopup);
    return view;
}

void ServicesPane::willSelect()
{
    // What is in force now, and the datafiles the folder holds now.
    if (!m_ui)
        return;
    fill();
    // Set up anew on each selection, since the folder setting may have changed and didUnselect
    // dropped the old watches.
    watchFolder();
}

void ServicesPane::didUnselect()
{
    // The watcher is made with the view; without it there is no timer to stop either.
    if (!m_folderWatcher)
        return;
    // A refill still waiting would call watchFolder and start the watching again after the pane
    // was left.
    m_refillTimer->stop();
    if (const QStringList watched = m_folderWatcher->directories(); !watched.isEmpty())
        m_folderWatcher->removePaths(watched);
}

void ServicesPane::fill()
{
    PaneDefaults::ShownValues::refresh();
    fillDatafiles(m_ui->textDatafilePopup, textDatafileKey);
    fillDatafiles(m_ui->urlDatafilePopup, urlDatafileKey);
    fillSounds(m_ui->successSoundPopup, successSoundKey);
    fillSounds(m_ui->failureSoundPopup, failureSoundKey);
}

void ServicesPane::watchFolder()
{
    // Starts from nothing, so that folders since removed, or those of a former setting, do not
    // stay watched. The test avoids passing removePaths an empty list, which Qt warns about.
    if (const QStringList watched = m_folderWatcher->directories(); !watched.isEmpty())
        m_folderWatcher->removePaths(watched);
    const QString folder = datafilesFolder();
    // With no folder there is nothing to watch, so one created later is noticed at the next
    // willSelect.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // The folder and each folder inside it, as the lists take datafiles from all of them.
    QStringList folders { folder };
    // Watching a directory reports changes to its own entries, not to those deeper down, so each
    // subfolder needs its own watch.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(it.next());
    m_folderWatcher->addPaths(folders);
}

void ServicesPane::folderDidChange()
{
    if (!m_ui)
        return;
    // Not under the user's hand: an open list is refilled once it closes.
    for (QComboBox *popup : { m_ui->textDatafilePopup, m_ui->urlDatafilePopup })
        if (popup->view() && popup->view()->isVisible()) {
            // Tries again every 100 ms for as long as either list is open.
            m_refillTimer->start();
            return;
        }
    // A folder made inside is watched before it is read, so that nothing put there meanwhile is missed.
    watchFolder();
    fillDatafiles(m_ui->textDatafilePopup, textDatafileKey);
    fillDatafiles(m_ui->urlDatafilePopup, urlDatafileKey);
}

void ServicesPane::fillDatafiles(QComboBox *popup, const QString &key)
{
    const QSignalBlocker blocker(popup);
    popup->clear();
    popup->addItem(text("None"), QString());
    const QString folder = datafilesFolder();
    const QStringList datafiles = folderDatafiles();
    if (!datafiles.isEmpty())
        popup->insertSeparator(popup->count());
    for (const QString &path : datafiles) {
        // Named as in the Datafiles menu: the folder path inside the datafiles folder, without ".qmx".
        QString name = QDir(folder).relativeFilePath(path);
        // Drops the four characters of ".qmx": "Work/List.qmx" in the datafiles folder is listed
        // as "Work/List".
        name.chop(4);
        popup->addItem(name, path);
        popup->setItemData(popup->count() - 1, shownPath(path), Qt::ToolTipRole);
    }
    const QString stored = PaneDefaults::string(key);
    m_shown.show(key, stored);
    // An empty value means "None", the first item; -1 starts the search below.
    int index = stored.isEmpty() ? 0 : -1;
    // Both sides are compared as absolute paths, so a value stored as "~/Data/List.qmx" finds the
    // item that holds the full path.
    const QString storedPath = QFileInfo(expandTilde(stored)).absoluteFilePath();
    // Starts after "None" and passes over the separator, which has no path; the index condition
    // ends the loop at the first match.
    for (int i = 1; index < 0 && i < popup->count(); ++i)
        if (!popup->itemData(i).toString().isEmpty()
            && QFileInfo(popup->itemData(i).toString()).absoluteFilePath() == storedPath)
            index = i;
    if (index < 0) {
        // A datafile outside the folder shows by its path.
        popup->insertSeparator(popup->count());
        // A datafile that is gone from the folder ends up here too. The item keeps the value
        // exactly as stored, with any "~", so picking it again is no change.
        popup->addItem(shownPath(expandTilde(stored)), stored);
        index = popup->count() - 1;
    }
    popup->setCurrentIndex(index);
}

void ServicesPane::fillSounds(QComboBox *popup, const QString &key)
{
    const QSignalBlocker blocker(popup);
    popup->clear();
    popup->addItem(text("None"), QString());
    popup->insertSeparator(1);
    for (const QString &name : soundNames())
        popup->addItem(name, name);
    const QString stored = PaneDefaults::string(key);
    m_shown.show(key, stored);
    // An empty stored value finds "None", whose data is empty as well.
    int index = popup->findData(stored);
    if (index < 0) {
        // A stored name that is not among those offered is added at the end, so the popup still
        // shows the setting instead of going blank.
        popup->addItem(stored, stored);
        index = popup->count() - 1;
    }
    popup->setCurrentIndex(index);
}

void ServicesPane::datafileHit(QComboBox *popup, const QString &key)
{
    m_shown.storeIfEdited(key, popup->currentData().toString());
}

void ServicesPane::chooseDatafile(QComboBox *popup, const QString &key)
{
    HXOpenPanelRequest request;
    request.window = mainView() ? mainView()->window() : nullptr;
    request.title = text("Choose a datafile");
    const QString current = expandTilde(popup->currentData().toString());
    // Opens where the current datafile lies, or in the datafiles folder when "None" is selected.
    request.directory = current.isEmpty() ? datafilesFolder() : QFileInfo(current).absolutePath();
    request.extensions = { QStringLiteral("qmx") };
    request.allowsMultipleSelection = false;
    const QStringList chosen = HXDocumentController::runOpenPanel(request);
    // With nothing chosen, both the stored value and the popup stay as they were.
    if (chosen.isEmpty())
        return;
    m_shown.storeIfEdited(key, chosen.first());
    // Reads the key back, so it must follow the storing; it also gives a datafile from outside the
    // folder its own item.
    fillDatafiles(popup, key);
}

void ServicesPane::soundHit(QComboBox *popup, const QString &key)
{
    const QString name = popup->currentData().toString();
    // Choosing the same sound again also gets here, and plays it once more.
    m_shown.storeIfEdited(key, name);
    if (!name.isEmpty())
        HXSound::start(name); // the user hears what was chosen
}

void ServicesPane::helpButtonHit()
{
    HXWorkspace::openHelpPage(QStringLiteral("Qu3PrefsServices.html"));
}

// The plugin's factory: the bundle's principal class.
class TapboxFactory : public QObject, public HXPreferencePaneFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HXPreferencePaneFactory_iid)
    Q_INTERFACES(HXPreferencePaneFactory)

public:
    HXPreferencePane *makePane(const QString &principalClass, const HXPreferencePaneBundle &bundle) override
    {
        // Compared with case; a name that does not match makes no pane.
        return principalClass == QLatin1String("ServicesPane") ? new ServicesPane(bundle) : nullptr;
    }
};

#include "ServicesPane.moc"
