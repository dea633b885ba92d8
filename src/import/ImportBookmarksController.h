#pragma once

#include "ImportOptionsSheetController.h"

#include <QVariantMap>

/// Imports a web browser's bookmarks, one record per bookmark with the fields "Category", "Title" and
/// "URL": property-list files (Safari, Camino, Demeter) or HTML bookmarks files (every other browser;
/// OmniWeb's with lower-case tags).
class ImportBookmarksController : public ImportOptionsSheetController
{
    Q_OBJECT

public:
    /// The tags of the Import menu's bookmark items.
    enum Browser {
        InternetExplorer = 1,
        Firefox = 2,
        Chromium = 3,
        OmniWeb = 4,
        Safari = 5,
        Camino = 6,
        Demeter = 7,
    };

    QString nibName() const override { return QStringLiteral("ImportBookmarksSheet"); }

    /// Chooses and reads the file of the browser `tag`, then opens the options dialog (the report
    /// instead when nothing could be read).
    void importBookmarksFile(QObject *sender, int tag);
    /// The same with the file already chosen (the open panel's answer).
    void importBookmarksFileAtPath(QObject *sender, int tag, const QString &path);
    void importBookmarksFileDidEnd(int returnCode);
    void importPListBookmarks(int tag);
    void importHtmlBookmarks();
    void importOmniWebBookmarks();

    /// Whether the browser keeps its bookmarks in a property list (else an HTML file).
    static bool readsPropertyList(int tag) { return tag >= Safari && tag <= Demeter; }
    /// The folder the open panel starts in for the browser, "~" expanded; empty for none.
    static QString startFolder(int tag);

    int client() const { return m_client; }

private:
    void importHtml(bool omniWeb);

    int m_client = 0;
    QString m_bookmarksFileContent;
    QVariantMap m_bookmarksDictionary;
};
