// Building the Datafiles menu, done at every activation and after every datafile write: 2,000
// datafiles in 100 folders, with ten hot keys to look up.
#include "app/MainController.h"
#include "controllers/HXApplication.h"
#include "platform/HXUserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

// Lays out a folder tree of empty files in a temporary directory, points the user defaults at it,
// and has the controller build its menu from that tree eleven times, the first unmeasured. The
// best time is judged together with the number of entries, so a fast but incomplete menu fails as
// well.
int main(int argc, char **argv)
{
    HXApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.filePath(u"Quarl 3 Datafiles"_s);
    QVariantList hotKeys;
    for (int folder = 0; folder < 100; ++folder) {
        const QString path = root + u"/Folder "_s + QString::number(folder);
        QDir().mkpath(path);
        for (int file = 0; file < 20; ++file) {
            const QString name = path + u"/Datafile "_s + QString::number(file) + u".qmx"_s;
            QFile(name).open(QIODevice::WriteOnly);
            // The first file of folders 0 to 9 gets a hot key. Folder 0 has mode 1 and key "1";
            // folder 9 has mode 10 and, as 10 % 10 is 0, key "0".
            if (file == 0 && folder < 10)
                hotKeys.append(QVariantMap { { u"Mode"_s, qint64(folder + 1) }, { u"Path"_s, name },
                    { u"KeyEquivalent"_s, QString::number((folder + 1) % 10) } });
        }
        // A file that is no datafile: if the menu listed these too, the count would be 2,100 and
        // the run would fail.
        QFile(path + u"/notes.txt"_s).open(QIODevice::WriteOnly);
    }
    auto &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setStorePath(dir.filePath(u"defaults.plist"_s));
    defaults.setString(root, u"DatafilesFolderPath"_s);
    defaults.setObject(hotKeys, u"HotKeySettings"_s);

    MainController controller;
    controller.setupDatafilesMenu(); // warm the file system's caches
    double best = 1e9;
    const int runs = 10;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        controller.setupDatafilesMenu();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    int items = 0;
    // Counts the entries directly inside each submenu; top-level actions without a submenu are
    // passed over.
    for (QAction *folder : controller.datafilesMenu()->actions())
        if (folder->menu())
            items += int(folder->menu()->actions().size());
    const double goal = 50;
    std::printf(
        "Datafiles menu of %d datafiles in 100 folders: %.1f ms (best of %d; goal %.0f ms)\n", items, best, runs, goal);
    return items == 2000 && best < goal ? 0 : 1;
}
