#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

/// The program's bundle-like tree: QuarlDesk/Contents/{Info.plist,bin,lib,Resources,PreferencePanes}.
///
/// Contents/ is the parent of the executable's folder. The environment variable QUARL_BUNDLE_DIR
/// (the QuarlDesk folder) overrides it, so that tests built outside bin/ read the real tree.
namespace HXBundle {
/// The Contents folder, without a trailing slash; empty when it cannot be found.
QString contentsPath();
QString resourcesPath();
QString preferencePanesPath();
/// The folder of the help book's HTML pages.
QString helpBookPath();
/// Contents/Info.plist as a dictionary; empty when missing or unreadable.
QVariantMap infoDictionary();
/// One entry of the information dictionary (invalid when absent).
QVariant objectForInfoDictionaryKey(const QString &key);
/// Drops the cached tree and information dictionary (tests that change QUARL_BUNDLE_DIR).
void reset();
} // namespace HXBundle
