/*
 * Keeps one palette window for the process, builds it on first use, fills its labels from a list
 * of strings and stores its frame as text in the user defaults. showWindow() leads to
 * loadWindow(), which finds the labels and restores the frame before the event filter is
 * installed. From then on, moves and resizes pass through eventFilter() to saveFrame(). Text set
 * before the first show is dropped, so it has to be set again after showWindow().
 */
#include "RecordInfoPaletteController.h"

#include "controllers/HXSheetController.h"
#include "platform/HXUserDefaults.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace {
RecordInfoPaletteController *g_shared = nullptr;
} // namespace

RecordInfoPaletteController *RecordInfoPaletteController::sharedRecordInfoPaletteController()
{
    if (!g_shared)
        g_shared = new RecordInfoPaletteController();
    return g_shared;
}

RecordInfoPaletteController *RecordInfoPaletteController::existingController()
{
    return g_shared;
}

void RecordInfoPaletteController::loadWindow()
{
    auto *window = new QWidget(nullptr, Qt::Tool);
    window->setObjectName(QString::fromLatin1(FrameAutosaveName));
    // The datafile window stays active and main while the palette shows.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing only hides the window, so the label pointers found below stay usable at the next
    // show.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QWidget *content = HXSheetController::loadInterface(QStringLiteral("RecordInfoPalette"), window);
    if (!window->windowTitle().isEmpty())
        window->setAccessibleName(window->windowTitle());
    // Four lines of facts: a fixed size, so the window manager gives the palette no resize handle.
    if (window->layout())
        window->layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (content) {
        m_createdByText = content->findChild<QLabel *>(QStringLiteral("createdByText"));
        m_createdOnText = content->findChild<QLabel *>(QStringLiteral("createdOnText"));
        m_modifiedByText = content->findChild<QLabel *>(QStringLiteral("modifiedByText"));
        m_modifiedOnText = content->findChild<QLabel *>(QStringLiteral("modifiedOnText"));
        // Plain text keeps a name such as "<b>Ann</b>" from being read as markup; it shows as
        // typed.
        for (QLabel *label : { m_createdByText, m_createdOnText, m_modifiedByText, m_modifiedOnText })
            if (label)
                label->setTextFormat(Qt::PlainText);
    }

    const QStringList frame = HXUserDefaults::standardUserDefaults()
                                  .stringForKey(QString::fromLatin1(FrameAutosaveName))
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "100 200 300 120" moves the window to (100, 200) and asks for 300 by 120. A missing entry, a
    // wrong count, a non-number or a size of zero or less leaves the default placement.
    if (frame.size() == 4) {
        bool ok[4] = {};
        const int x = frame[0].toInt(&ok[0]), y = frame[1].toInt(&ok[1]);
        const int w = frame[2].toInt(&ok[2]), h = frame[3].toInt(&ok[3]);
        if (ok[0] && ok[1] && ok[2] && ok[3] && w > 0 && h > 0) {
            m_restoringFrame = true;
            window->resize(QSize(w, h).expandedTo(window->minimumSizeHint()));
            window->move(x, y);
            m_restoringFrame = false;
        }
    }
    // Installed after the restore, so applying the stored frame does not write it back.
    window->installEventFilter(this);
    m_window = window;
}

void RecordInfoPaletteController::showWindow()
{
    if (!m_window)
        loadWindow();
    m_window->show();
    m_window->raise();
}

void RecordInfoPaletteController::setRecordInfo(const QStringList &info)
{
    if (!m_window)
        return;
    // value() gives an empty string past the end of the list, so a short or empty list blanks
    // labels instead of leaving old text.
    const auto set = [&info](QLabel *label, int item) {
        if (label)
            label->setText(info.value(item));
    };
    set(m_modifiedOnText, 0);
    set(m_createdOnText, 2);
    set(m_modifiedByText, 3);
    set(m_createdByText, 5);
}

bool RecordInfoPaletteController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && !m_restoringFrame && m_window->isVisible()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        saveFrame();
    return QObject::eventFilter(watched, event);
}

void RecordInfoPaletteController::saveFrame()
{
    // pos() counts the window frame and size() does not, which matches the move() and resize()
    // calls that read these numbers back.
    const QPoint origin = m_window->pos();
    const QSize size = m_window->size();
    HXUserDefaults::standardUserDefaults().setString(
        QStringLiteral("%1 %2 %3 %4").arg(origin.x()).arg(origin.y()).arg(size.width()).arg(size.height()),
        QString::fromLatin1(FrameAutosaveName));
}
