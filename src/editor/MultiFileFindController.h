#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVariantList>
#include <QVariantMap>

#include "controllers/HXDocument.h"
#include "datafile/DatafileFile.h"
#include "editor/EditorWindowController.h"

/// The multi-file find window: finds one text through the open datafiles, every datafile of the
/// datafiles folder, or the datafiles directly in one of its folders; each Find Next shows the next
/// hit in the window of the datafile holding it. A datafile that is not open is read and searched
/// without any window, and opened (hidden, then shown) only when it holds a hit; nothing is written
/// into the datafiles without a hit. Made by the application controller on demand; closing the window
/// posts "MultifileFIndClosed", and the application controller then deletes it.
class MultiFileFindController : public QMainWindow
{
    Q_OBJECT

public:
    static inline const char *const FrameAutosaveName = "MultiFileFindController";
    static inline const QString OpeningNextDatafileText = QStringLiteral("<<<Opening Next Datafile>>>");

    MultiFileFindController();
    ~MultiFileFindController() override;

    void openMultiFileFindDialog();

    // Actions.
    void findNext();
    void bringDatafileForward();
    void clickedInFolderRadio();
    void clickedInOtherRadio();
    void help();

    // The search steps, one per scope.
    void findNextInOpenDatafiles();
    void findNextInDatafilesMenu();
    void findNextInFolder();

    QString findWhat() const;
    bool caseSensitiveIsOn() const;
    bool wholeWordIsOn() const;
    bool stopAtEndOfEachDatafileIsOn() const;

    /// The tree of the datafiles folder: the root node ("Name" "Datafiles", "Items").
    const QVariantMap &datafilesDictionary() const { return m_datafilesDictionary; }
    /// Every datafile node of the tree, in scan order.
    const QVariantList &allDatafiles() const { return m_allDatafiles; }
    int currentDocIndex() const { return m_currentDocIndex; }
    HXDocument *currentDocument() const { return m_currentDocument; }
    EditorWindowController *datafileWindowController() const { return m_datafileWindowController; }
    void setDatafileWindowController(EditorWindowController *controller) { m_datafileWindowController = controller; }

    QLineEdit *findWhatField() const { return m_findWhat; }
    QLabel *findWhere() const { return m_findWhere; }
    QRadioButton *searchOpenDatafiles() const { return m_searchOpenDatafiles; }
    QRadioButton *searchDatafilesInMenu() const { return m_searchDatafilesInMenu; }
    QRadioButton *searchDatafilesInFolder() const { return m_searchDatafilesInFolder; }
    QComboBox *folderToSearchIn() const { return m_folderToSearchIn; }
    QCheckBox *caseSensitive() const { return m_caseSensitive; }
    QCheckBox *wholeWord() const { return m_wholeWord; }
    QCheckBox *stopAtEndOfEachDatafile() const { return m_stopAtEndOfEachDatafile; }
    QPushButton *findNextButton() const { return m_findNext; }
    QPushButton *bringDatafileForwardButton() const { return m_bringDatafileForward; }
    QProgressBar *progressBar() const { return m_progressBar; }

    /// Whether the datafile at `path` holds a hit for the search, read without opening it as a document.
    bool datafileHasHit(const QString &path) const;
    /// What `findWhere` says when a whole cycle through the list found nothing.
    static QString notFoundText();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class Scope { OpenDatafiles, AllDatafiles, Folder };
    void setupDatafilesArray();
    QVariantList scanDirectory(const QString &path, QStringList &visited);
    void addFoldersToPopup();
    void runSearchStep(Scope scope);
    bool contentsHaveHit(const DatafileFile::Contents &contents) const;
    /// Shows the title of the datafile being searched in `findWhere`, without the unsaved-changes mark.
    void showSearchedTitle(QString title);
    void repaintNow();
    void restoreFrame();
    void saveFrame();
    void keepFrameOnScreen();
    /// Raises this window above `datafileWindow` once that window has become active.
    void raiseAboveWhenActive(QWidget *datafileWindow);

    QVariantMap m_datafilesDictionary;
    QVariantList m_datafileArray;
    QVariantList m_allDatafiles;
    QVariantList m_datafilesToSearch;
    QList<QPointer<HXDocument>> m_openDocs;
    QString m_findWhatText;
    int m_currentDocIndex = 0;
    bool m_goToFirstRecord = true;
    // A hit was shown since the cycle through the list began.
    bool m_hitInCycle = false;
    bool m_needToCloseDocument = false;
    bool m_restoringFrame = false;
    bool m_keepOnScreen = false;
    QMetaObject::Connection m_raiseAfterActivation;
    QPointer<HXDocument> m_currentDocument;
    QPointer<EditorWindowController> m_datafileWindowController;

    QPointer<QLineEdit> m_findWhat;
    QPointer<QLabel> m_findWhere;
    QPointer<QCheckBox> m_caseSensitive;
    QPointer<QCheckBox> m_wholeWord;
    QPointer<QCheckBox> m_stopAtEndOfEachDatafile;
    QPointer<QRadioButton> m_searchOpenDatafiles;
    QPointer<QRadioButton> m_searchDatafilesInMenu;
    QPointer<QRadioButton> m_searchDatafilesInFolder;
    QPointer<QComboBox> m_folderToSearchIn;
    QPointer<QPushButton> m_findNext;
    QPointer<QPushButton> m_bringDatafileForward;
    QPointer<QProgressBar> m_progressBar;
};
