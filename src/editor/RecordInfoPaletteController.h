#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QLabel;
class QWidget;

/// The record-information palette: one floating window for the whole application that shows who
/// created and last modified the current record of the main datafile window, and when.
///
/// The window is made on the first `showWindow()`; until then `setRecordInfo()` does nothing. It shows
/// without taking the activation from the datafile window, and keeps its frame in the user defaults
/// under "RecordInfoPalette" ("x y width height", the frame's top left and the content size).
class RecordInfoPaletteController : public QObject
{
    Q_OBJECT

public:
    static RecordInfoPaletteController *sharedRecordInfoPaletteController();
    /// The shared controller when it has been made; none otherwise.
    static RecordInfoPaletteController *existingController();

    static inline const char *const FrameAutosaveName = "RecordInfoPalette";

    /// Record information as `EditorWindowController::recordInfo()` gives it: the modified, viewed and
    /// created dates, then the modifying, viewing and creating users. Items 0, 2, 3 and 5 are shown.
    void setRecordInfo(const QStringList &info);
    /// Makes the window when needed and shows it.
    void showWindow();

    /// The window; none before the first `showWindow()`.
    QWidget *window() const { return m_window; }
    QLabel *createdByText() const { return m_createdByText; }
    QLabel *createdOnText() const { return m_createdOnText; }
    QLabel *modifiedByText() const { return m_modifiedByText; }
    QLabel *modifiedOnText() const { return m_modifiedOnText; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RecordInfoPaletteController() = default;
    void loadWindow();
    void saveFrame();

    QPointer<QWidget> m_window;
    QLabel *m_createdByText = nullptr;
    QLabel *m_createdOnText = nullptr;
    QLabel *m_modifiedByText = nullptr;
    QLabel *m_modifiedOnText = nullptr;
    bool m_restoringFrame = false;
};
