#pragma once

// What the importer tests on real windows share: a throw-away folder for saved datafiles, a front
// datafile made from the editor's contacts fixture, the shown alert and the records as rows.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

class DatafileDocument;
class EditorWindowController;
class HXDocument;
class QMessageBox;

namespace ImportWindowTest {

using Rows = QList<QStringList>;

/// The alert shown now, if any.
QMessageBox *shownAlert();
/// Records of the selection in catalog order, each as its field values in field order then its text.
Rows recordRows(EditorWindowController *window);
EditorWindowController *editor(HXDocument *document);
/// The editor window opened last.
EditorWindowController *newestEditor();

/// Installs the document type, answers every question with its first button and names every save.
class Windows
{
public:
    static void initTestCase(QObject *owner);
    void init();
    void cleanup();

    /// The editor's contacts fixture (fields Name, Phone, Email; five records) opened as "front.qmx",
    /// with `settings` merged into its settings; its window made active.
    DatafileDocument *openDatafile(const QVariantMap &settings = {});
    /// The same with these fields in place of its own.
    DatafileDocument *openDatafileWithFields(const QStringList &names);
    /// A file of the throw-away folder with `content` (UTF-8).
    QString writeFile(const QString &name, const QByteArray &content) const;

    QTemporaryDir &dir() { return *m_dir; }
    /// Where each save panel put its datafile, in order.
    const QStringList &savedTo() const { return m_savedTo; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_savedTo;
};

} // namespace ImportWindowTest
