#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "controllers/HXDocument.h"
#include "editor/EditorWindowController.h"

/// The find-and-replace panel: finds and replaces text in the records of the main datafile window,
/// through that window's search engine. Made once by the application controller and kept; closing
/// it only hides it. Its target is the editor window controller of the main window, taken again at
/// every action and whenever the panel becomes active; a main window that is not a datafile window
/// (the multi-file find window) gives no target, and every action then beeps.
class FindAndReplaceController : public QDialog
{
    Q_OBJECT

public:
    static inline const char *const FrameAutosaveName = "FindAndReplaceController";

    FindAndReplaceController();
    ~FindAndReplaceController() override;

    /// Shows the panel with the find text focused.
    void openFindAndReplaceDialog();

    // Actions.
    void findNext();
    void replace();
    void replaceAll();
    void replaceThenFind();
    void selectField(int position);

    // Readers.
    QString findWhat() const;
    QString replaceWith() const;
    bool caseSensitiveIsOn() const;
    bool wholeWordIsOn() const;
    int fieldsToSearchIn() const;
    void setDatafileName(const QVariant &name);
    EditorWindowController *datafileWindowController() const { return m_datafileWindowController; }
    void setDatafileWindowController(EditorWindowController *controller);
    /// Refills the scope pop-up from field definitions and selects the remembered position.
    void addFieldsToPopup(const QVariantList &fields);
    int popupItem() const { return m_popupItem; }

    void windowDidBecomeKey();
    void handleDatafileClosing();

    QPlainTextEdit *findWhatView() const { return m_findWhat; }
    QPlainTextEdit *replaceWithView() const { return m_replaceWith; }
    QComboBox *searchIn() const { return m_searchIn; }
    QCheckBox *caseSensitive() const { return m_caseSensitive; }
    QCheckBox *wholeWord() const { return m_wholeWord; }
    QCheckBox *limitToCurrentRecord() const { return m_limitToCurrentRecord; }
    QLabel *targetLabel() const { return m_datafileName; }
    QPushButton *button(const char *name) const;

protected:
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void awakeFromNib();
    /// The editor window controller of the main window when it is a datafile window.
    static EditorWindowController *qualifyingMainController();
    void retarget(EditorWindowController *controller, bool refillPopup = true);
    /// Gate steps 1 to 4 (3 and 4 for the replace commands); false when the action must stop.
    bool gate(bool replacing);
    void restoreFrame();
    void saveFrame();

    QPointer<EditorWindowController> m_datafileWindowController;
    int m_popupItem = 0;
    bool m_restoringFrame = false;
    const HXDocument *m_observedDocument = nullptr;
    QPointer<QPlainTextEdit> m_findWhat;
    QPointer<QPlainTextEdit> m_replaceWith;
    QPointer<QComboBox> m_searchIn;
    QPointer<QCheckBox> m_caseSensitive;
    QPointer<QCheckBox> m_wholeWord;
    QPointer<QCheckBox> m_limitToCurrentRecord;
    QPointer<QLabel> m_datafileName;
};
