#pragma once

// Reading printed PDF files back with poppler's tools, and printing through the real print panel.

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class DatafileDocument;
class EditorWindowController;
class QWidget;

namespace PrintTest {

/// The standard output of `program` (empty, never null, when it wrote none), or a null string when it fails.
QString run(const QString &program, const QStringList &arguments);

QString pdfText(const QString &pdf);
int pdfPages(const QString &pdf);
/// The size of the first page, in points.
QSizeF pdfPageSize(const QString &pdf);

struct Word
{
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

/// The words of page `page` with their boxes (points, top-down).
QList<Word> pdfWords(const QString &pdf, int page = 1);
/// Page `page` rendered at `dpi` (72: one pixel a point); also kept as `keepAs` when given.
QImage pdfPageImage(const QString &pdf, int page = 1, int dpi = 72, const QString &keepAs = QString());

/// The first page of `pdf` as a picture (72 dpi), kept as $QUARL_TEST_SHOTS/i51-<name>.png when that is set,
/// so that a run can be looked at.
QImage keepPage(const QString &pdf, const QString &name);

/// The contacts fixture written into `folder` as contacts.qmx, its settings overlaid with `settings`;
/// the file's path, or an empty string when it cannot be written.
QString contactsDatafile(const QString &folder, const QVariantMap &settings);
/// Opens the datafile at `path` with its window shown and, where a window manager runs, active.
DatafileDocument *openDatafile(const QString &path);

EditorWindowController *editor(DatafileDocument *document);
QWidget *visibleDialog(const char *className);

/// Runs `trigger`, answers a margins sheet with OK, then the print panel (printing to `pdf` when given,
/// else to the printer already chosen; or cancelling), and waits for the print to end.
bool printThroughPanel(
    DatafileDocument *document, const std::function<void()> &trigger, const QString &pdf, bool accept = true);

} // namespace PrintTest
