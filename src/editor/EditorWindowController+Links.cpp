// Links in the free-form text: marking addresses, removing links, and following a clicked link to a
// record of this datafile or to the user's application for it.

#include "EditorFreeformTextView.h"
#include "EditorLinks.h"
#include "EditorWindowController.h"
#include "ZPTableView.h"
#include "controllers/HXAlert.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "platform/HXWorkspace.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QTextCursor>
#include <QUrl>

namespace {
// Looks the English string up in the "Localizable" context; translate() returns the English itself
// when no translation is installed.
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}
} // namespace

// The cast is unchecked, so m_freeformTextView must have been created as an
// EditorFreeformTextView.
EditorFreeformTextView *EditorWindowController::freeformLinkView() const
{
    return static_cast<EditorFreeformTextView *>(m_freeformTextView);
}

void EditorWindowController::registerLinkActions()
{
    addActionHandler(QStringLiteral("activateLinks:"), [this](QAction *) { activateLinks(); });
    addActionHandler(QStringLiteral("removeLink:"), [this](QAction *) { removeLink(); });
    addActionHandler(QStringLiteral("deactivateFieldLink:"), [this](QAction *) { deactivateFieldLink(); });
    // The view reads the answer through the handled pointer as soon as the signal returns, so this
    // connection has to run synchronously, on the same thread.
    connect(freeformLinkView(), &EditorFreeformTextView::clickedOnLink, this,
        [this](const QString &link, int index, bool *handled) { *handled = textViewClickedOnLink(link, index); });
}

// Uses the same allowed characters as activateFreeformLinks, so testing one range and scanning the
// whole text follow the same rule.
EditorLinks::Range EditorWindowController::urlRangeInString(
    const QString &string, EditorLinks::Range range, bool *needHttp, bool *needMailto)
{
    return EditorLinks::urlRangeInString(string, range, needHttp, needMailto, EditorLinks::freeformAllowedCharacters());
}

void EditorWindowController::activateFreeformLinks()
{
    // The raw text holds the record's address characters at the document's own positions (a CR LF
    // pair is one block break there).
    const QString shown = m_freeformTextView->document()->toRawText();
    if (shown.isEmpty())
        return;
    freeformLinkView()->addLinks(EditorLinks::findLinks(shown, EditorLinks::freeformAllowedCharacters()));
}

void EditorWindowController::activateLinks()
{
    activateFreeformLinks();
}

// Without a selection both ends are the caret position, and removeLinks gets an empty range.
void EditorWindowController::removeLink()
{
    const QTextCursor cursor = m_freeformTextView->textCursor();
    freeformLinkView()->removeLinks(cursor.selectionStart(), cursor.selectionEnd());
}

// Either table may hold the open cell editor, so both are asked; a table without one is skipped.
void EditorWindowController::deactivateFieldLink()
{
    for (ZPTableView *table : { m_basicTableView, m_listTableView })
        if (ZPFieldEditor *editor = table->cellEditor())
            editor->setLinks({});
}

// Tries a record of this datafile first, then the desktop. The result goes back to the view as its
// handled flag.
bool EditorWindowController::textViewClickedOnLink(const QString &link, int)
{
    const QString address = QUrl::fromPercentEncoding(link.toUtf8());
    // A plain string: QUrl would lower-case the identifier, which sits where a host would.
    if (address.startsWith(QLatin1String("uuid://"))) {
        const std::shared_ptr<RecordData> record = recordForIdentifier(address.mid(7));
        if (record)
            insertInViewedRecordList(record);
        loadLinkedRecord(record);
        return true;
    }
    // StrictMode makes QUrl reject a malformed link, where the default mode would try to repair
    // it.
    if (HXWorkspace::openURL(QUrl(link, QUrl::StrictMode)))
        return true;
    // Reached only when opening failed. File links get an alert that names the path; other schemes
    // return false, leaving the click unhandled.
    if (address.startsWith(QLatin1String("file://"))) {
        HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, text("Could not find the file at:"),
            text("%@\n\nYou should update the link or remove it.").replace(QStringLiteral("%@"), address.mid(7)),
            text("OK"), QString(), QString(), {}, this);
        return true;
    }
    return false;
}

void EditorWindowController::loadLinkedRecord(const std::shared_ptr<RecordData> &record)
{
    if (!record) {
        HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, text("You have linked to a record that no longer exists."),
            text("You should probably remove that link."), text("OK"), QString(), QString(), {}, this);
        return;
    }
    // A record inside the current selection is loaded at once. One outside it needs the user's
    // consent, because showing it changes the selection.
    if (!record->identifier().isEmpty() && m_catalog && m_catalog->isSelectedIdentifier(record->identifier())) {
        privateLoadValidatedRecord(record);
        return;
    }
    // The callback holds its own shared_ptr, so the record object stays alive for as long as the
    // sheet is open.
    HXAlert::beginSheet(
        m_mainWindow, HXAlert::Informational, text("You have linked to a record that is not currently selected."),
        text("Do you want to select it and show it?"), text("Yes, Select the Record"), text("Cancel"), QString(),
        [this, record](int returnCode) { loadLinkedRecordDidEnd(returnCode, record); }, this);
}

void EditorWindowController::loadLinkedRecordDidEnd(int returnCode, const std::shared_ptr<RecordData> &record)
{
    // The catalog is tested again because the answer comes later than the check in
    // loadLinkedRecord.
    if (returnCode != HXAlert::DefaultReturn || !record || !m_catalog)
        return;
    // The record must join the selection before it is loaded: indexOfCurrentRecord gives 0 for an
    // unselected record, and the status line would call it #1.
    m_catalog->includeIdentifier(record->identifier(), true);
    privateLoadValidatedRecord(record);
}
