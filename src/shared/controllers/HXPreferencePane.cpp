/*
 * Reads a pane bundle from its folder and gives panes their common life cycle.
 * HXPreferencePaneBundle::read fills the description from Contents/Info.plist, and the other
 * bundle methods work from the path and dictionary stored there. A pane keeps a copy of its
 * bundle, makes its view on the first loadMainView and posts a late unselect answer through the
 * notification centre.
 */
#include "HXPreferencePane.h"

#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"

#include <QFileInfo>
#include <QWidget>

QString HXPreferencePaneBundle::executablePath() const
{
    const QString name = infoDictionary.value(QStringLiteral("CFBundleExecutable")).toString();
    // A name with a slash is refused, so the result lies directly in Contents.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    return contentsPath() + QLatin1Char('/') + name;
}

QString HXPreferencePaneBundle::localizedInfoString(const QString &key) const
{
    const QVariant table = HXPropertyList::readFile(resourcesPath() + QStringLiteral("/InfoPlist.plist"));
    const QString localized = table.toMap().value(key).toString();
    if (!localized.isEmpty() && localized != key)
        return localized;
    const QVariant value = infoDictionary.value(key);
    // A number or other non-text entry answers empty instead of being converted.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool HXPreferencePaneBundle::read(const QString &path, HXPreferencePaneBundle *bundle, QString *error)
{
    const QString infoPath = path + QStringLiteral("/Contents/Info.plist");
    if (!QFileInfo(path).isDir() || !QFileInfo::exists(infoPath)) {
        if (error)
            *error = QStringLiteral("no Contents/Info.plist");
        return false;
    }
    HXPropertyList::ReadError readError;
    const QVariant info = HXPropertyList::readFile(infoPath, &readError);
    if (info.typeId() != QMetaType::QVariantMap) {
        if (error)
            *error = readError.message.isEmpty() ? QStringLiteral("Info.plist is not a dictionary") : readError.message;
        return false;
    }
    const QString identifier = info.toMap().value(QStringLiteral("CFBundleIdentifier")).toString();
    if (identifier.isEmpty()) {
        if (error)
            *error = QStringLiteral("no CFBundleIdentifier");
        return false;
    }
    // The bundle is written once the checks have passed; on failure the caller's object stays as
    // it was.
    bundle->path = path;
    bundle->identifier = identifier;
    bundle->infoDictionary = info.toMap();
    return true;
}

HXPreferencePane::HXPreferencePane(const HXPreferencePaneBundle &bundle, QObject *parent)
    : QObject(parent)
    , m_bundle(bundle)
{
}

HXPreferencePane::~HXPreferencePane()
{
    // The view belongs to the window it is shown in once shown; one never shown is ours.
    if (m_mainView && !m_mainView->parent())
        delete m_mainView.data();
}

QWidget *HXPreferencePane::loadMainView()
{
    if (m_mainView)
        return m_mainView;
    m_mainView = makeMainView();
    // m_mainView is set first, so mainView() already answers inside mainViewDidLoad; a failed
    // build leaves it null and the next call tries again.
    if (m_mainView)
        mainViewDidLoad();
    return m_mainView;
}

void HXPreferencePane::replyToShouldUnselect(bool shouldUnselect)
{
    HXNotificationCenter::defaultCenter().post(shouldUnselect ? DoUnselectNotification : CancelUnselectNotification, this);
}
