// The find box's commands of the window: searching from the find box, skipping, copying the selection
// into the find box and finding in the clone window.

#include "EditorSearchController.h"
#include "EditorWindowController.h"
#include "controllers/HXSound.h"
#include "editor/EditorSearchMatcher.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QTextEdit>

// Runs the find box commands by bringing the window into the right state and leaving the matching
// to the search controller. The two plain searches share one order: return while nowSyncing()
// holds, write the shown record back, save, then search, so that the search meets the latest text.
// The skip commands change the record first and then call the controller's skip searches. The
// remaining commands fill the find box, of this window or of a clone, or select one character at
// either end of the free-form text.
void EditorWindowController::searchForwardForFindBoxText()
{
    if (nowSyncing())
        return;
    updateCurrentRecord();
    autoSaveChanges(false);
    m_searchController->searchForward();
}

void EditorWindowController::searchBackwardForFindBoxText()
{
    if (nowSyncing())
        return;
    updateCurrentRecord();
    autoSaveChanges(false);
    m_searchController->searchBackward();
}

void EditorWindowController::skipThenSearchForward()
{
    goToNextRecord();
    m_searchController->searchForwardSkip();
}

void EditorWindowController::skipThenSearchBackward()
{
    goToPreviousRecord();
    m_searchController->searchBackwardSkip();
}

// The clone does the searching with its own record and find box, so this window stays where it is.
void EditorWindowController::findNextInClone()
{
    const QString findText = m_searchField->text();
    if (findText.isEmpty())
        return;
    // The clone window of this datafile, when one is open.
    EditorWindowController *clone = nullptr;
    // The loop runs on after a match: with several clones of one document, the last in
    // allControllers() is used.
    for (EditorWindowController *controller : allControllers()) {
        if (controller != this && controller->isClone() && controller->document() == document())
            clone = controller;
    }
    if (!clone) {
        HXSound::beep();
        return;
    }
    // The text must be in the clone's field before its search starts. Stepping to the next record
    // first moves a repeated command on from the record already shown.
    clone->searchField()->setText(findText);
    clone->goToNextRecord();
    clone->searchForwardForFindBoxText();
}

void EditorWindowController::copySelectionToFindBox()
{
    QWidget *focus = m_mainWindow->focusWidget();
    QString selected;
    if (focus == m_freeformTextView) {
        selected = m_freeformTextView->textCursor().selectedText();
        // QTextCursor gives line ends as U+2029, which would not match ordinary newlines.
        selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    } else if (auto *editor = qobject_cast<QLineEdit *>(focus); editor && editor != m_searchField) {
        selected = editor->selectedText();
    }
    // Focus on any other widget leaves the string empty, so it ends in the same beep as an empty
    // selection.
    if (focus == m_searchField || selected.isEmpty()) {
        HXSound::beep();
        return;
    }
    m_searchField->setText(selected);
    activateFindBox();
    m_lastHitField = -1;
}

void EditorWindowController::insertAmpersand()
{
    m_searchField->insert(EditorSearchMatcher::keySeparator.toString());
}

void EditorWindowController::highlightEndOfCurrentRecord()
{
    // characterCount() includes the final paragraph separator, so an empty text counts 1. "abc"
    // counts 4: length is 3 and the selection covers 2 to 3, the "c".
    const int length = m_freeformTextView->document()->characterCount() - 1;
    if (length <= 0)
        return;
    QTextCursor cursor = m_freeformTextView->textCursor();
    cursor.setPosition(length - 1);
    cursor.setPosition(length, QTextCursor::KeepAnchor);
    m_freeformTextView->setTextCursor(cursor);
    m_freeformTextView->ensureCursorVisible();
}

void EditorWindowController::highlightBeginningOfCurrentRecord()
{
    if (m_freeformTextView->document()->characterCount() <= 1)
        return;
    QTextCursor cursor = m_freeformTextView->textCursor();
    // Moves anchor and position together; the next call leaves the anchor at 0 and stretches the
    // selection over the first character.
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    m_freeformTextView->setTextCursor(cursor);
    m_freeformTextView->ensureCursorVisible();
}
