// Grabbing the front page of a running web browser into a new record: its title and address go into
// fields or the free-form text as the datafile's settings say, optionally followed by the clipboard.
// The web-page Service hands its page itself and makes the same record, with nothing pasted.

#include "EditorBrowsers.h"
#include "EditorTableController.h"
#include "EditorWindowController.h"
#include "categories/HXObjectAppKitCategories.h"
#include "controllers/HXAlert.h"
#include "controllers/HXSharedController.h"
#include "controllers/HXSound.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QTextCursor>
#include <QTextEdit>

namespace {
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

const QString Text = QStringLiteral("Text");
} // namespace

void EditorWindowController::registerGrabActions()
{
    addActionHandler(QStringLiteral("grabURL:"), [this](QAction *) { grabURL(); });
    addActionHandler(QStringLiteral("grabURLWithPaste:"), [this](QAction *) { grabURLWithPaste(); });
    addActionHandler(QStringLiteral("grabURLWithToggle:"), [this](QAction *) { grabURLWithToggle(); });
    addActionHandler(QStringLiteral("grabURLWithoutPaste:"), [this](QAction *) { grabURLWithoutPaste(); });
}

void EditorWindowController::grabURL()
{
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    grabFrontPage(settings() && settings()->pasteClipboard(), clipboard);
}

void EditorWindowController::grabURLWithPaste()
{
    grabFrontPage(true, QGuiApplication::clipboard()->mimeData());
}

void EditorWindowController::grabURLWithToggle()
{
    // Option inverts the paste setting; Shift asks for plain text, which is all this text view takes.
    const bool paste = settings() && settings()->pasteClipboard() != HXObjectAppKitCategories::usedOptionModifier();
    grabFrontPage(paste, QGuiApplication::clipboard()->mimeData());
}

bool EditorWindowController::grabURLWithPasteboard(const QMimeData *pasteboard)
{
    const bool paste = settings() && settings()->pasteClipboard() != HXObjectAppKitCategories::usedOptionModifier();
    return grabFrontPage(paste && pasteboard, pasteboard);
}

void EditorWindowController::grabURLWithoutPaste()
{
    if (nowSyncing())
        return;
    // "No paste" is passed down: the datafile's paste setting is never touched.
    grabFrontPage(false, nullptr);
}

bool EditorWindowController::grabFrontPage(bool paste, const QMimeData *pasteboard)
{
    if (nowSyncing())
        return false;
    if (m_isClone) {
        QApplication::beep();
        return false;
    }
    QString processName;
    const std::optional<EditorBrowsers::Browser> browser
        = EditorBrowsers::FirstAvailableBrowser(&processName, EditorBrowsers::preferredBrowser());
    if (!browser) {
        HXSound::beep();
        HXAlert::beginSheet(m_mainWindow, HXAlert::Warning,
            text("Quarl Desk cannot find an open Web browser that it can communicate with."),
            text("If you have a Web browser open, please report this to us at") + QLatin1Char(' ')
                + HXSharedController::supportMailAddress() + QLatin1Char('.'),
            text("OK"), QString(), QString(), {}, this);
        return false;
    }
    // A page without an address, or a browser that does not answer in time, is no page.
    const std::optional<EditorBrowsers::Page> page = EditorBrowsers::frontPage(*browser);
    if (!page || page->address.isEmpty()) {
        HXAlert::beginSheet(m_mainWindow, HXAlert::Warning,
            text("There is no Web page window available in the current browser (%@).")
                .replace(QStringLiteral("%@"), processName),
            text("Please open a Web page and try again."), text("OK"), QString(), QString(), {}, this);
        return false;
    }
    return storeWebPage(page->address, page->title, paste, pasteboard);
}

bool EditorWindowController::addRecordWithWebPage(const QString &address, const QString &title)
{
    if (nowSyncing())
        return false;
    if (m_isClone) {
        QApplication::beep();
        return false;
    }
    return storeWebPage(address, title, false, nullptr);
}

bool EditorWindowController::storeWebPage(
    const QString &address, const QString &title, bool paste, const QMimeData *pasteboard)
{
    if (m_closed || !document())
        return false;

    addRecordForModification();
    DatafileSettingsData *settings = this->settings();
    if (settings->newRecordLocation() == 1)
        makeThisTheFirstRecord();
    else if (settings->newRecordLocation() == 2)
        makeThisTheLastRecord();
    const std::shared_ptr<RecordData> record = m_currentRecord;
    if (!record)
        return false;

    // A field the datafile no longer has would hide the value: it goes into the text then.
    const auto isField = [this](const QString &identifier) {
        for (const QVariant &field : this->settings()->fields())
            if (field.toMap().value(QStringLiteral("Identifier")).toString() == identifier)
                return true;
        return false;
    };
    QString freeform;
    bool toText = false;
    const auto put = [&](const QString &field, const QString &value) {
        if (field == Text || !isField(field)) {
            freeform += value + QStringLiteral("\n\n");
            toText = true;
        } else {
            // Web content going into a single-line field is cleaned as typed values are.
            storeFieldValue(record, field, value);
        }
    };
    put(settings->titleField(), title);
    put(settings->urlField(), address);

    if (toText) {
        QTextCursor cursor(m_freeformTextView->document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(freeform);
    }
    QTextCursor end = m_freeformTextView->textCursor();
    end.movePosition(QTextCursor::End);
    m_freeformTextView->setTextCursor(end);
    bool pasted = true;
    if (paste && pasteboard)
        pasted = pasteIntoFreeformText(pasteboard);

    record->modified();
    setCurrentRecordDirty(true);
    setDatafileChanged();
    record->setTextString(freeformTextString());
    m_tableController->reload();
    // Showing the record again marks its links when the datafile's setting is on.
    loadCurrentRecord();
    return paste && pasteboard ? pasted : true;
}
