#include "ApplicationInterface.h"
#include "MainController.h"
#include "controllers/HXApplication.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"

#include <fontconfig/fontconfig.h>

#include <QDBusConnection>
#include <QFontDatabase>

#include <future>
#include <malloc.h>
#include <thread>

int main(int argc, char *argv[])
{
    // Opening a big datafile allocates hundreds of megabytes on several threads at once. By default
    // each thread's heap grows a page at a time, one mprotect call each, and those calls queue on the
    // process's one memory-map lock (a third of the parsing threads' time). Growing 32 MB at a time
    // and keeping big blocks in the heaps, as the allocator's own adaptive threshold would after the
    // first big free, opens a 100,000-record datafile about a quarter faster.
    mallopt(M_TOP_PAD, 32 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // The first text a window draws makes fontconfig read its configuration and font caches, some
    // tens of XML files: a good part of what opening the first window costs. Reading them on a thread
    // of its own while the application connects to the display and builds its menus takes that off
    // the window's way; fontconfig is safe to call from several threads. Once the application object
    // exists, the same thread opens the session bus (its handshake, which the hand-over below would
    // otherwise wait for here) and fills Qt's font database (every installed font, listed from those
    // caches), which the first text would otherwise do here while the window waits. Qt guards both
    // with locks of its own: a call on this thread that needs one meanwhile waits for it.
    std::promise<void> applicationMade;
    std::thread warmUp([made = applicationMade.get_future()] {
        FcInit();
        made.wait();
        QDBusConnection::sessionBus();
        QFontDatabase::families();
    });
    HXApplication app(argc, argv);
    applicationMade.set_value();
    HXApplication::setApplicationName(QStringLiteral("Quarl Desk"));
    HXApplication::setApplicationDisplayName(QStringLiteral("Quarl Desk"));
    HXApplication::setOrganizationDomain(QStringLiteral("quarl.com"));
    HXApplication::setDesktopFileName(QStringLiteral("quarl-desk"));
    const QStringList files = HXApplication::filesFromArguments(app.arguments());
    // The application's controller and its menus are made while the bus connects: they do nothing
    // outside this process until `init`, and a copy that hands over drops them unused.
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    MainController controller;
    // A program already running for this defaults file and display takes the files and comes to the
    // front; this one then has nothing more to do.
    auto *session = new ApplicationInterface(&app);
    if (session->claimOrHandOver(files) == ApplicationInterface::Start::HandedOver) {
        warmUp.join();
        return 0;
    }

    controller.init();
    app.setDelegate(&controller);
    warmUp.join();
    app.finishLaunching(files);
    return app.exec();
}
