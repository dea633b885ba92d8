#pragma once

#include <QString>
#include <QUrl>

/// Opens addresses and files with the user's applications (xdg-open through QDesktopServices).
namespace HXWorkspace {
/// Opens `url`. A file address whose file does not exist is not opened (QDesktopServices would
/// answer true for it anyway). Answers whether the address was handed on.
bool openURL(const QUrl &url);
/// Opens a local file or folder; false when it does not exist.
bool openFile(const QString &path);
/// The address of a page of the help book "Quarl Desk Help"; the front page for an empty name. A
/// non-empty `anchor` names the place in the page to open at.
QUrl helpPageURL(const QString &page = QString(), const QString &anchor = QString());
/// Opens a page of the help book (the front page for an empty name), at `anchor` when one is given.
bool openHelpPage(const QString &page = QString(), const QString &anchor = QString());
} // namespace HXWorkspace
