/*
 * Checks addresses before handing them to the desktop and builds the addresses of help pages.
 * Opening a file or a help page ends in openURL(), so its checks apply to both.
 */
#include "HXWorkspace.h"

#include "HXBundle.h"
#include "HXSystemLog.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace HXWorkspace {

bool openURL(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        HXSystemLog::log(QStringLiteral("Cannot open %1: no such file").arg(url.toLocalFile()));
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool openFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    // A relative path is resolved against the current directory first, so the address holds a full
    // path.
    return openURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

QUrl helpPageURL(const QString &page, const QString &anchor)
{
    const QString book = HXBundle::helpBookPath();
    // Without a help book the address is empty, hence invalid, and openHelpPage() answers false.
    if (book.isEmpty())
        return QUrl();
    QUrl url = QUrl::fromLocalFile(book + QLatin1Char('/') + (page.isEmpty() ? QStringLiteral("index.html") : page));
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return url;
}

bool openHelpPage(const QString &page, const QString &anchor)
{
    const QUrl url = helpPageURL(page, anchor);
    return url.isValid() && openURL(url);
}

} // namespace HXWorkspace
