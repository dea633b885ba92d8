#pragma once

// The shared libraries a process has mapped, read from /proc/<pid>/maps, and those the program leaves
// unmapped until a command first needs them.
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace MappedLibraries {

/// The file names of the shared libraries `pid` has mapped ("libQt6Core.so.6.4.2"), sorted; none when its
/// maps cannot be read.
inline QStringList of(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> names;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString name = QFileInfo(QString::fromLocal8Bit(line.mid(slash))).fileName();
        if (name.contains(QLatin1String(".so")))
            names.insert(name);
    }
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

/// The libraries of what the first window never uses: printing (Qt PrintSupport), the sheets'
/// interface files (Qt UiTools, which brings Qt's OpenGL widgets), the exchange, the update check and
/// the web grab (Qt Network, Avahi, QtKeychain), sounds (libcanberra) and touch-tones (libasound).
inline const QStringList &loadedOnFirstUse()
{
    static const QStringList prefixes { QStringLiteral("libQt6Network."), QStringLiteral("libQt6PrintSupport."),
        QStringLiteral("libQt6UiTools."), QStringLiteral("libQt6OpenGLWidgets."), QStringLiteral("libavahi-client."),
        QStringLiteral("libavahi-common."), QStringLiteral("libqt6keychain."), QStringLiteral("libcanberra."),
        QStringLiteral("libasound.") };
    return prefixes;
}

/// Those of `libraries` whose names start with one of `prefixes`.
inline QStringList startingWith(const QStringList &libraries, const QStringList &prefixes)
{
    QStringList found;
    for (const QString &library : libraries)
        for (const QString &prefix : prefixes)
            if (library.startsWith(prefix))
                found.append(library);
    return found;
}

/// Those of `libraries` that should have waited for their first use.
inline QStringList loadedTooEarly(const QStringList &libraries)
{
    return startingWith(libraries, loadedOnFirstUse());
}

/// The libraries that reading an image file or drawing an SVG brings: Qt SVG, its icon engine and the
/// image-format plug-ins Qt opens at its first read of an image file. The toolbar's images need none.
inline const QStringList &imagePlugins()
{
    static const QStringList prefixes { QStringLiteral("libQt6Svg."), QStringLiteral("libqsvgicon."),
        QStringLiteral("libqsvg."), QStringLiteral("libqgif."), QStringLiteral("libqico."),
        QStringLiteral("libqjpeg.") };
    return prefixes;
}

/// Those of `libraries` that are image plug-ins or Qt SVG.
inline QStringList imagePluginsAmong(const QStringList &libraries)
{
    return startingWith(libraries, imagePlugins());
}

} // namespace MappedLibraries
