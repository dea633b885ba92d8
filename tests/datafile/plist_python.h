#pragma once

// Reading a property-list file back with Python's plistlib, a second reader independent of our codec.

#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace PlistPython {

inline QString python()
{
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

/// Top-level key to the typed text of its value (or, with `typesOnly`, of its keys and value types), as
/// tests/fixtures/datafile/plist_repr.py prints them. Empty when plistlib cannot read the file.
inline QHash<QString, QString> read(const QString &path, bool typesOnly = false)
{
    QStringList args { QStringLiteral(QUARL_FIXTURES_DIR "/datafile/plist_repr.py"), path };
    if (typesOnly)
        args << QStringLiteral("--types");
    QProcess process;
    process.start(python(), args);
    QHash<QString, QString> result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("plistlib could not read %s: %s", qPrintable(path), process.readAllStandardError().constData());
        return result;
    }
    const QStringList lines
        = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        result.insert(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 1));
    return result;
}

} // namespace PlistPython
