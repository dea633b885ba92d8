#pragma once

#include "datafile/DatafileWriter.h"

#include <QObject>
#include <QString>

#include <functional>

class DatafileDocument;
class DatafileSettingsData;
class QMainWindow;
class QMessageBox;
class QTextEdit;
class QWidget;
class SubsetSortedData;

/// What an import asks of the datafile window it fills: the datafile and its writer, the window's
/// navigation and selection, its free-form view and tables, and its progress sheet. The editor window
/// implements it in an object of its own among its window controller's children, so that the import
/// controllers know no window but through it, and an import under way sees the window go.
class ImportWindow : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// The import window among the direct children of `windowController`; none when it has none.
    static ImportWindow *of(const QObject *windowController)
    {
        return windowController ? windowController->findChild<ImportWindow *>(QString(), Qt::FindDirectChildrenOnly)
                                : nullptr;
    }
    /// The import window of the datafile window `window`; none when it is none. The editor installs
    /// the finder of a window's controller.
    static ImportWindow *forWindow(const QWidget *window);
    using Finder = QObject *(*)(const QWidget *window);
    static void setFinder(Finder finder);
    /// "No records were imported." and the cannot-read alert, as the editor shows them (a sheet on the
    /// main window, or a lone alert), which it installs.
    struct Reports
    {
        QMessageBox *(*emptyImport)() = nullptr;
        QMessageBox *(*cannotRead)(const QString &path, const QString &reason) = nullptr;
    };
    static const Reports &reports();
    static void setReports(const Reports &reports);

    virtual DatafileDocument *datafileDocument() const = 0;
    virtual DatafileWriter *writer() const = 0;
    /// The window as it observes the writer: it stores and reloads its record around the writer's steps.
    virtual DatafileWriter::Observer *writerObserver() = 0;
    virtual DatafileSettingsData *settings() const = 0;
    virtual SubsetSortedData *catalog() const = 0;
    virtual QMainWindow *mainWindow() const = 0;
    virtual QTextEdit *freeformTextView() const = 0;
    virtual bool isClone() const = 0;
    virtual bool nowSyncing() const = 0;
    /// The number of fields of the shown record's datafile.
    virtual int currentRecordNumberOfFields() const = 0;

    virtual void setDatafileChanged() = 0;
    virtual void setLastHitField(int field) = 0;
    virtual void setTextFontToDefault() = 0;
    virtual void selectAllRecords() = 0;
    virtual void addRecord() = 0;
    virtual void deleteRecordWithoutWarning() = 0;
    virtual void goToFirstRecord() = 0;
    virtual void goToNextRecord() = 0;
    virtual void goToLastRecord() = 0;
    virtual void setSortColumn(int column) = 0;
    virtual void sortAsStandardDatesReverse() = 0;

    /// The tables show the records again.
    virtual void reloadImportedRecords() = 0;
    /// Each column as wide as the larger of its name and its content.
    virtual void adjustColumnsToImportedContent() = 0;

    virtual void startIndeterminateProgressPanel(const QString &message) = 0;
    virtual void incrementProgressPanel(const QString &message) = 0;
    virtual void endIndeterminateProgressPanel() = 0;
};

/// What an import of many datafiles asks of the application: its own progress sheet, while no
/// datafile window is there to carry one, and the Datafiles menu rebuilt once the files are written.
/// The application controller (the kit's main controller) implements it.
class ImportApplication
{
public:
    virtual ~ImportApplication() = default;

    /// The application controller; none before it is made.
    static ImportApplication *shared();

    virtual void setupDatafilesMenu() = 0;
    virtual void startIndeterminateProgressPanel(const QString &message) = 0;
    virtual void incrementProgressPanel(const QString &message) = 0;
    virtual void keepProgressPanelPainted() = 0;
    virtual void runKeepingProgressPanelPainted(const std::function<void()> &work) = 0;
    virtual void endIndeterminateProgressPanel() = 0;
};
