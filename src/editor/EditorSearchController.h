#pragma once

#include "editor/EditorSearchEngine.h"
#include "editor/EditorSearchMatcher.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class EditorWindowController;
class QLineEdit;

/// The find box of an editor window and the search-and-replace engine of its window.
///
/// Return or Enter in the find box searches forward through the selected records, Shift with it
/// backward, Tab goes back into the table. The engine takes the window as an argument, so the find
/// panels can drive it for any editor window. Keys are joined in the find text by "'&'"; every key
/// must hit a record for the record to hit.
class EditorSearchController : public QObject
{
    Q_OBJECT

public:
    explicit EditorSearchController(EditorWindowController *window);
    ~EditorSearchController() override;

    /// Removes the filter on the find box; the window calls it first as it goes, so that the box's last
    /// events (its focus leaving as the window's widgets die) never reach a controller of a window
    /// that is half destroyed.
    void stopWatchingSearchField();

    QLineEdit *searchField() const;

    // The find box's actions.
    void searchForward();
    void searchBackward();
    /// The same searches without the Option handling, used after a skip to the next record.
    void searchForwardSkip();
    void searchBackwardSkip();
    /// Selects the whole text of the find box.
    void selectSearchField();

    // The engine.
    bool searchForwardForString(const QString &findText, EditorWindowController *window, bool caseSensitive,
        bool wholeWord, bool activateSearchField, int fieldsToSearchIn, bool okayToWrap, bool limitToCurrentRecord);
    /// Beeps when nothing was found.
    bool searchBackwardForString(const QString &findText, EditorWindowController *window, bool caseSensitive,
        bool wholeWord, bool activateSearchField, int fieldsToSearchIn);
    /// Replaces every occurrence in the selected records (or the current one) and reports the count.
    /// Returns the number of changes.
    int replaceAll(const QString &findText, const QString &replacement, EditorWindowController *window,
        bool caseSensitive, bool wholeWord, int fieldsToSearchIn, bool limitToCurrentRecord);
    /// Replaces the hit the last search showed, when it still equals the text to find.
    void replaceString(const QString &findText, const QString &replacement, EditorWindowController *window,
        bool caseSensitive, bool limitToCurrentRecord);

    static QStringList targetStringList(const QString &findText);
    /// The List column of field `fieldIndex`: the number of shown field definitions before it.
    static int columnFromFieldIndex(int fieldIndex, EditorWindowController *window);

    /// Positions between the record's free-form text and the text view, which holds one paragraph
    /// break where the record has a CR LF pair.
    static int recordToViewPosition(const QString &recordText, qsizetype position);
    static qsizetype viewToRecordPosition(const QString &recordText, int position);

    EditorSearchIndex &searchIndex() { return m_index; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void findBoxSearch(bool forward, bool skip);
    /// When the find box takes the keyboard focus and nothing is folded yet: starts folding the
    /// window's records on worker threads, once the event loop turns. A clone folds them at its
    /// first search instead.
    void buildIndexSoon();
    static EditorSearchEngine::SearchRequest makeRequest(EditorWindowController *window, const QString &findText);
    EditorSearchEngine::SearchContext makeContext(
        EditorWindowController *window, bool caseSensitive, bool wholeWord, int scope) const;
    EditorSearchEngine::RecordAt recordAccess(EditorWindowController *window);
    void storeFreeformTextBeforeSearch(EditorWindowController *window);
    void showHit(EditorWindowController *window, const EditorSearchEngine::RecordMatch &match, bool activateSearchField,
        int keyCount);
    void selectFreeformRange(EditorWindowController *window, qsizetype location, qsizetype length);
    static EditorSearchController *controllerOf(EditorWindowController *window);

    EditorWindowController *m_window;
    // The find box the filter is installed on, as a plain object: it is compared before it is known to be
    // whole.
    QPointer<QObject> m_watchedField;
    // The find box's selection as it lost the keyboard focus.
    int m_keptSelectionStart = 0;
    int m_keptSelectionLength = 0;
    // A cache of the records' folded text; it never changes what a search finds.
    EditorSearchIndex m_index;
};
