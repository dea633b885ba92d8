#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

class ImportWindow;
class RecordData;

/// What every importer shares: the front datafile, the destinations it may take, the records put in
/// by position, the finishing steps and the report when nothing was imported.
namespace ImportFrame {

/// The import window of the main window; none when no datafile window is main.
ImportWindow *frontDatafile();
/// A new untitled datafile for an import, shown in front: fields of `names` (the default ones when
/// there are none), the text's name `textName` when given, the datafile's default text font and one
/// empty record. Its window, or none when no window could be made.
ImportWindow *createNewImportedDatafile(const QStringList &names, const QString &textName);
/// Append and merge need a datafile that keeps what it is given: an editing window (no clone),
/// neither opened read-only (by its setting or by another copy's lock) nor syncing.
bool mayTakeRecords(const ImportWindow *window);

/// "No records were imported." as a sheet on the main window, or a lone alert when there is none.
void showEmptyImportReport();
/// 'The file "name" cannot be read.', the path and `reason` as its text, the one button "OK"; a sheet
/// on the main window, or a lone alert when there is none.
void showCannotReadAlert(const QString &path, const QString &reason);

/// The text of a chosen text source; none, after its report, when there is none: the cannot-read alert
/// when the system refuses to let the user read the file or it cannot be held in the memory left, else
/// (missing, not a regular file, no text, empty) the empty-import report.
std::optional<QString> readTextSource(const QString &path);
/// Whether the system refuses to let the user read the file at `path`; when it does, the cannot-read
/// alert has been shown.
bool refusedPermission(const QString &path);

/// A new record at the end of the target: stored under its identifier and appended to the catalog
/// (selected). The caller fills it, then marks it modified.
std::shared_ptr<RecordData> addImportedRecord(ImportWindow *target);
/// Stores `values` by position under the identifiers of `fields` (the target's field definitions).
void storeValues(RecordData &record, const QVariantList &fields, const QList<QStringView> &values);
/// The free-form text view back to plain typing in the datafile's text font (its text untouched).
void resetFreeformTextView(ImportWindow *target);

/// The finishing steps after at least one record: the selection rebuilt and all selected, duplicates
/// removed on merge, the first record shown (the empty record a new datafile starts with goes), the
/// datafile changed and the find position reset. With `markFirst` the datafile is marked changed
/// before the navigation, so that an auto-saving datafile saves what was imported.
void finishImport(ImportWindow *target, bool merge, bool markFirst = false);

/// Brings the window of a new datafile to the front and saves it (its save panel names it).
void bringToFrontAndSave(ImportWindow *target);

} // namespace ImportFrame
