// The datafile settings sheet and the shown record's address block.

#include "EditorWindowController.h"
#include "SettingsSheetController.h"
#include "datafile/document/DatafileDocument.h"

#include <QMainWindow>

// Opens the datafile settings sheet on the window's action and supplies the shown record's address
// block as text. The action name registered here is also the one passed to validateAction(), so
// the two strings must stay equal.
void EditorWindowController::registerSettingsActions()
{
    addActionHandler(QStringLiteral("editDatafileSettings:"), [this](QAction *) { editDatafileSettings(); });
}

void EditorWindowController::editDatafileSettings()
{
    DatafileDocument *document = datafileDocument();
    if (!document || !settings() || !validateAction(QStringLiteral("editDatafileSettings:")))
        return;
    // Saving comes before the sheet opens, because the sheet writes to the settings directly.
    saveIfDifferentRecord(nullptr);
    SettingsSheetController *sheet = HXSheetController::controller<SettingsSheetController>();
    sheet->beginSheetWithSettings(settings(), document->fileName(), m_mainWindow, this,
        [this](HXSheetController *ended, int returnCode, const QVariant &) { settingsSheetDidEnd(ended, returnCode); });
}

void EditorWindowController::settingsSheetDidEnd(HXSheetController *, int)
{
    // The sheet has written the settings itself.
}

// Gives a null string without a document; otherwise the document builds the block from the
// record's current index.
QString EditorWindowController::addressBlockText() const
{
    DatafileDocument *document = datafileDocument();
    return document ? document->addressBlockAtIndex(indexOfCurrentRecord()) : QString();
}
