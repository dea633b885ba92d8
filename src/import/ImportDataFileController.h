#pragma once

#include "import/formats/ResourceFork.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class ImportWindow;

struct HXNotification;

/// The import of one older datafile chosen by the user: a version-3 or version-2 datafile copied
/// into a new datafile file, a Plus-format file (the older edition's and the card-file program's) or
/// a card deck read into a new datafile. Class methods only; no instance is made.
class ImportDataFileController
{
public:
    enum Kind { Quarl3 = 0, Quarl2 = 1, QuarlPlus = 2, Tandrix = 3 };

    /// Remembers `sender`, asks for the file and hands it to the kind's operation.
    static void importDatafile(int kind, QObject *sender);

    /// The open panel's start folder: the datafiles folder, or its sibling of the older product.
    static QString startFolder(int kind);
    /// The extensions the open panel admits, exact case; "" admits names without an extension.
    static QStringList fileTypes(int kind);
    /// The open panel's message.
    static QString panelMessage(int kind);
    /// The name proposed for the copy: every ".qu3" (version 3) or ".quarl" (version 2), ignoring case,
    /// becomes ".qmx".
    static QString proposedName(const QString &path, int kind);

    static void convertQuarl3File(const QString &path);
    static void convertQuarl2File(const QString &path);
    static void convertQuarlPlusFile(const QString &path);
    static void convertTandrix2File(const QString &path);
    /// The record loop of a Plus-format file into `target` (the main window's datafile when none),
    /// behind its progress sheet; posts "ImportFinished" at its end. `forks` are the file's when they
    /// have been read already (the file is read once).
    static void processQuarlPlusFile(
        const QString &path, ImportWindow *target = nullptr, const ResourceFork::Forks *forks = nullptr);
    static void importFinished(const HXNotification &notification);

    /// The object "ImportFinished" is posted with: the class itself.
    static const void *classObject();
    static QObject *sender() { return s_sender; }

private:
    static void copyDatafile(const QString &path, int kind);
    static QString chooseFile(int kind);

    static inline QPointer<QObject> s_sender; // `_sender`
};
