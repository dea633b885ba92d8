#pragma once

#include <QObject>
#include <QString>

#include <memory>

class HXTableView;
class QMainWindow;
class RecordData;
class SubsetSortedData;

/// What printing reads of the datafile window it prints from: the records of its selection in their
/// shown order, the record it shows, its List view's table and its progress sheet. The editor window
/// implements it in an object of its own among its window controller's children, so that printing
/// knows nothing of the editor and a print under way sees the window go.
class DatafilePrintWindow : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// The print window among the direct children of `windowController`; none when it has none.
    static DatafilePrintWindow *of(const QObject *windowController)
    {
        return windowController
            ? windowController->findChild<DatafilePrintWindow *>(QString(), Qt::FindDirectChildrenOnly)
            : nullptr;
    }

    virtual QMainWindow *mainWindow() const = 0;

    /// Writes the record being edited back into the records, so that what the window shows prints.
    virtual void storeEditedRecord() = 0;
    virtual int indexOfCurrentRecord() const = 0;
    /// How many records the selection holds, and its record at `index` (none outside it).
    virtual int selectedRecordCount() const = 0;
    virtual std::shared_ptr<RecordData> recordAtIndex(int index) const = 0;
    /// The index in the selection of the record with `identifier`; negative when it is not in it.
    virtual int indexOfRecordWithIdentifier(const QString &identifier) const = 0;
    virtual std::shared_ptr<SubsetSortedData> catalog() const = 0;

    /// The List view's table and the height of its rows.
    virtual HXTableView *listTableView() const = 0;
    virtual double listViewRowHeight() const = 0;

    // The window's progress sheet.
    virtual void startIndeterminateProgressPanel(const QString &message) = 0;
    virtual void incrementProgressPanel(const QString &message) = 0;
    virtual void endIndeterminateProgressPanel() = 0;
};
