/*
 * Drives a modeless find and replace panel that acts on whichever datafile window is the main
 * window. Each button action first passes gate, which picks the target again, refills the field
 * pop-up and refuses with a beep when there is nothing to work on. The action then reads the
 * panel's inputs and hands the work to the target's search controller. Activating the panel or
 * closing a datafile also refreshes the target, or closes the panel. The pop-up is rebuilt often,
 * so the user's choice lives in m_popupItem and is applied again after each refill.
 */
#include "editor/FindAndReplaceController.h"

#include "categories/HXWindowCategories.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXSheetController.h"
#include "controllers/HXSound.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorSearchController.h"
#include "editor/EditorWindowController.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXUserDefaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStandardItemModel>
#include <QWindow>

namespace {
// An item of the pop-up carries one int: a field's position counted from 0, or one of these two
// values for a scope that is not a single field.
constexpr int ScopeAllFields = 1002;
constexpr int ScopeText = 1001;

bool hasOpenDocument()
{
    return !HXDocumentController::sharedDocumentController().documents().isEmpty();
}
} // namespace

FindAndReplaceController::FindAndReplaceController()
    : QDialog(nullptr)
{
    setObjectName(QString::fromLatin1(FrameAutosaveName));
    setModal(false);
    // A dialog-type window never becomes the main window, so the datafile window stays the one it acts on.
    QWidget *content = HXSheetController::loadInterface(QStringLiteral("FindAndReplaceController"), this);
    setAccessibleName(windowTitle());
    // A lookup gives null when the form has no such widget, which is why later code tests these
    // pointers before using them.
    if (content) {
        m_findWhat = content->findChild<QPlainTextEdit *>(QStringLiteral("findWhat"));
        m_replaceWith = content->findChild<QPlainTextEdit *>(QStringLiteral("replaceWith"));
        m_searchIn = content->findChild<QComboBox *>(QStringLiteral("searchIn"));
        m_caseSensitive = content->findChild<QCheckBox *>(QStringLiteral("caseSensitive"));
        m_wholeWord = content->findChild<QCheckBox *>(QStringLiteral("wholeWord"));
        m_limitToCurrentRecord = content->findChild<QCheckBox *>(QStringLiteral("limitToCurrentRecord"));
        m_datafileName = content->findChild<QLabel *>(QStringLiteral("datafileName"));
    }
    if (m_datafileName) {
        m_datafileName->setTextFormat(Qt::PlainText);
        m_datafileName->setAccessibleName(QCoreApplication::translate("Localizable", "Datafile"));
    }
    const auto connectButton = [this](const char *name, void (FindAndReplaceController::*action)()) {
        if (QPushButton *b = button(name))
            connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    };
    connectButton("findNext", &FindAndReplaceController::findNext);
    connectButton("replace", &FindAndReplaceController::replace);
    connectButton("replaceAll", &FindAndReplaceController::replaceAll);
    connectButton("replaceThenFind", &FindAndReplaceController::replaceThenFind);
    if (QPushButton *b = button("findNext"))
        b->setDefault(true);
    // QComboBox emits activated only for a choice by the user. Refills, which clear the box and
    // set its index from code, therefore leave m_popupItem alone; currentIndexChanged would
    // overwrite the remembered choice on each refill.
    if (m_searchIn)
        connect(m_searchIn, &QComboBox::activated, this, [this](int index) { selectField(index); });
    restoreFrame();
    // Comes last because it fills the pop-up and the name label looked up above.
    awakeFromNib();
}

FindAndReplaceController::~FindAndReplaceController()
{
    // The registered handler captures this, so it must be gone before the panel is.
    HXNotificationCenter::defaultCenter().removeObserver(this);
}

QPushButton *FindAndReplaceController::button(const char *name) const
{
    return findChild<QPushButton *>(QString::fromLatin1(name));
}

void FindAndReplaceController::awakeFromNib()
{
    QWidget *main = HXActionRouter::sharedRouter().mainWindow();
    if (!main) {
        close();
        return;
    }
    if (m_limitToCurrentRecord)
        m_limitToCurrentRecord->setChecked(false);
    // Reset before retarget, whose refill selects the item at this position.
    m_popupItem = 0;
    // A main window that is not a datafile window leaves the panel without a target until one is.
    if (EditorWindowController *target = qualifyingMainController()) {
        retarget(target);
        m_observedDocument = target->document();
        HXNotificationCenter::defaultCenter().addObserver(this, QStringLiteral("DatafileClosing"), m_observedDocument,
            [this](const HXNotification &) { handleDatafileClosing(); });
    } else {
        // An empty list still gives the pop-up one item, so a scope is selected even without a
        // target.
        addFieldsToPopup({});
    }
}

void FindAndReplaceController::openFindAndReplaceDialog()
{
    show();
    raise();
    activateWindow();
    if (m_findWhat)
        m_findWhat->setFocus(Qt::OtherFocusReason);
}

EditorWindowController *FindAndReplaceController::qualifyingMainController()
{
    // By type, not by title: a datafile may be named "Find and Replace".
    return EditorWindowController::controllerForWindow(HXActionRouter::sharedRouter().mainWindow());
}

void FindAndReplaceController::setDatafileWindowController(EditorWindowController *controller)
{
    m_datafileWindowController = controller;
    // The panel stays above the datafile window it works on, which its replacements, their progress
    // sheet and the count alert raise; the window manager keeps a transient window above its owner.
    QWidget *owner = controller ? controller->window() : nullptr;
    // A widget has no windowHandle until its native window exists. The owner is skipped in that
    // case, while winId forces the panel's own window into being so that windowHandle below is not
    // null.
    if (owner && owner->windowHandle()) {
        winId();
        if (windowHandle()->transientParent() != owner->windowHandle())
            windowHandle()->setTransientParent(owner->windowHandle());
    }
}

void FindAndReplaceController::setDatafileName(const QVariant &name)
{
    // A variant of another type leaves the shown name as it is.
    if (name.typeId() == QMetaType::QString && m_datafileName)
        m_datafileName->setText(name.toString());
}

void FindAndReplaceController::retarget(EditorWindowController *controller, bool refillPopup)
{
    QString title = controller->window() ? controller->window()->windowTitle() : QString();
    // windowTitle returns Qt's modified marker as literal text, so it is cut out before the title
    // goes into a plain label.
    title.remove(QLatin1String("[*]"));
    setDatafileName(title);
    // The target must be set before the refill, because addFieldsToPopup takes the title of its
    // last item from this controller's settings.
    setDatafileWindowController(controller);
    if (refillPopup)
        addFieldsToPopup(controller->settings() ? controller->settings()->fields() : QVariantList());
}

// Rebuilds the list and selects the remembered row again. Three fields give six rows: 0 is All
// Fields, 1 the separator, 2 to 4 the fields with data 0 to 2, and 5 the text item. A row number
// is thus not a field position.
void FindAndReplaceController::addFieldsToPopup(const QVariantList &fields)
{
    if (!m_searchIn)
        return;
    m_searchIn->clear();
    if (fields.isEmpty()) {
        m_searchIn->addItem(QCoreApplication::translate("Localizable", "Whole Record"), ScopeText);
    } else {
        m_searchIn->addItem(QCoreApplication::translate("Localizable", "All Fields"), ScopeAllFields);
        m_searchIn->insertSeparator(1);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QVariantMap field = fields.at(i).toMap();
            m_searchIn->addItem(field.value(QStringLiteral("Name")).toString(), int(i));
            m_searchIn->setItemData(
                m_searchIn->count() - 1, field.value(QStringLiteral("Identifier")), Qt::UserRole + 1);
        }
        DatafileSettingsData *settings = m_datafileWindowController ? m_datafileWindowController->settings() : nullptr;
        m_searchIn->addItem(
            settings ? settings->textName() : QCoreApplication::translate("Localizable", "Text"), ScopeText);
    }
    // A remembered position past this datafile's list, or on the separator, selects the first item.
    int position = m_popupItem;
    // The separator has no user data, which is how it is recognised. With six rows, a remembered 7
    // selects row 0, but m_popupItem keeps the 7, so a datafile with a longer list gets that row
    // back.
    if (position < 0 || position >= m_searchIn->count() || !m_searchIn->itemData(position).isValid())
        position = 0;
    m_searchIn->setCurrentIndex(position);
}

void FindAndReplaceController::selectField(int position)
{
    // This is the row in the list, not the item's data, so it carries over by place and not by
    // field when the datafile changes.
    m_popupItem = position;
}

QString FindAndReplaceController::findWhat() const
{
    return m_findWhat ? m_findWhat->toPlainText() : QString();
}

QString FindAndReplaceController::replaceWith() const
{
    return m_replaceWith ? m_replaceWith->toPlainText() : QString();
}

bool FindAndReplaceController::caseSensitiveIsOn() const
{
    return m_caseSensitive && m_caseSensitive->isChecked();
}

bool FindAndReplaceController::wholeWordIsOn() const
{
    return m_wholeWord && m_wholeWord->isChecked();
}

int FindAndReplaceController::fieldsToSearchIn() const
{
    // Returns the item's data, not its row. Without a pop-up or a selection the search covers all
    // fields.
    return m_searchIn && m_searchIn->currentIndex() >= 0 ? m_searchIn->currentData().toInt() : ScopeAllFields;
}

// Decides whether an action may run and prepares the panel for it. After true,
// m_datafileWindowController is the current main datafile window and the pop-up matches its
// fields, so callers must read the target and the scope after this call, not before.
bool FindAndReplaceController::gate(bool replacing)
{
    if (!hasOpenDocument()) {
        close();
        HXSound::beep();
        return false;
    }
    EditorWindowController *target = qualifyingMainController();
    if (!target) {
        HXSound::beep();
        return false;
    }
    if (!replacing) {
        retarget(target);
        return true;
    }
    // The refill waits until the clone and syncing tests have passed, so a refused replacement
    // changes the target and the name but not the pop-up.
    retarget(target, false);
    if (target->isClone() || target->nowSyncing()) {
        HXSound::beep();
        return false;
    }
    addFieldsToPopup(target->settings() ? target->settings()->fields() : QVariantList());
    return true;
}

void FindAndReplaceController::findNext()
{
    // gate has already beeped when it refuses, so a refusal ends here without a second sound.
    if (!gate(false))
        return;
    if (findWhat().isEmpty()) {
        HXSound::beep();
        return;
    }
    EditorWindowController *target = m_datafileWindowController;
    const bool found
        = target->searchController()->searchForwardForString(findWhat(), target, caseSensitiveIsOn(), wholeWordIsOn(),
            false, fieldsToSearchIn(), true, m_limitToCurrentRecord && m_limitToCurrentRecord->isChecked());
    if (!found)
        HXSound::beep();
}

void FindAndReplaceController::replace()
{
    if (!gate(true))
        return;
    if (findWhat().isEmpty()) {
        HXSound::beep();
        return;
    }
    EditorWindowController *target = m_datafileWindowController;
    // Neither the scope nor the whole word setting is passed on; they only steer the searches.
    target->searchController()->replaceString(findWhat(), replaceWith(), target, caseSensitiveIsOn(),
        m_limitToCurrentRecord && m_limitToCurrentRecord->isChecked());
}

// Replaces once and then searches on, under a single gate call so that both steps use the same
// target. The last hit field is lowered between them: a hit in field 2 becomes 1, and one in field
// 0 becomes -1.
void FindAndReplaceController::replaceThenFind()
{
    if (!gate(true))
        return;
    if (findWhat().isEmpty()) {
        HXSound::beep();
        return;
    }
    EditorWindowController *target = m_datafileWindowController;
    const bool limit = m_limitToCurrentRecord && m_limitToCurrentRecord->isChecked();
    target->searchController()->replaceString(findWhat(), replaceWith(), target, caseSensitiveIsOn(), limit);
    // Resume in the field of the replaced hit; without a field hit (none, or the free-form text)
    // lowering would skip the shown record's fields.
    if (target->lastHitField() >= 0)
        target->setLastHitField(target->lastHitField() - 1);
    // The search runs whatever the replacement did, so this beep reports only that no further
    // match was found.
    if (!target->searchController()->searchForwardForString(
            findWhat(), target, caseSensitiveIsOn(), wholeWordIsOn(), false, fieldsToSearchIn(), true, limit))
        HXSound::beep();
}

void FindAndReplaceController::replaceAll()
{
    const bool limit = m_limitToCurrentRecord && m_limitToCurrentRecord->isChecked();
    if (!gate(true))
        return;
    EditorWindowController *target = m_datafileWindowController;
    // The shown record is taken in, saved if the settings ask for it, and loaded again before any
    // replacing. This happens even when the search text turns out to be empty, as that test comes
    // later.
    target->updateCurrentRecord();
    if (target->settings() && target->settings()->autoSaveChanges())
        target->autoSaveChanges(false);
    target->loadCurrentRecord();
    // Refilled after the save and reload, so the scope passed to the replacement comes from the
    // field list as it stands now.
    addFieldsToPopup(target->settings() ? target->settings()->fields() : QVariantList());
    if (findWhat().isEmpty()) {
        HXSound::beep();
        return;
    }
    // The limited case stays on the shown record. Otherwise the second of the two moves decides
    // where the datafile stands when replacing starts.
    if (limit) {
        target->saveIfDifferentRecord(nullptr);
    } else {
        target->goToLastRecord();
        target->goToFirstRecord();
    }
    target->searchController()->replaceAll(
        findWhat(), replaceWith(), target, caseSensitiveIsOn(), wholeWordIsOn(), fieldsToSearchIn(), limit);
    // Tests the member again instead of relying on the local target, so the reload is skipped if
    // the panel has no target by then.
    if (m_datafileWindowController)
        m_datafileWindowController->loadCurrentRecord();
}

void FindAndReplaceController::windowDidBecomeKey()
{
    if (!hasOpenDocument()) {
        close();
        return;
    }
    // When the main window is not a datafile window, the earlier target and pop-up stay as they
    // are.
    if (EditorWindowController *target = qualifyingMainController())
        retarget(target);
}

void FindAndReplaceController::handleDatafileClosing()
{
    // A count of 1 is taken to mean that the closing datafile is the last one, so the panel goes
    // too. With 2 or more it moves to the main datafile window, and with 0 windowDidBecomeKey
    // closes it.
    if (HXDocumentController::sharedDocumentController().documents().size() != 1)
        windowDidBecomeKey();
    else
        close();
}

bool FindAndReplaceController::event(QEvent *event)
{
    // The target is refreshed before QDialog handles the activation, and the event is still passed
    // on.
    if (event->type() == QEvent::WindowActivate)
        windowDidBecomeKey();
    return QDialog::event(event);
}

void FindAndReplaceController::restoreFrame()
{
    // Restoring moves and resizes the panel, and both event handlers call saveFrame. The flag
    // keeps half-restored geometry from being stored over the saved frame.
    m_restoringFrame = true;
    HXWindowCategories::restoreFrameUsingName(this, QString::fromLatin1(FrameAutosaveName));
    m_restoringFrame = false;
}

void FindAndReplaceController::saveFrame()
{
    // Geometry set while the panel is hidden is not stored either, so only changes to a visible
    // panel reach the saved frame.
    if (m_restoringFrame || !isVisible())
        return;
    HXWindowCategories::saveFrameUsingName(this, QString::fromLatin1(FrameAutosaveName));
}

void FindAndReplaceController::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    saveFrame();
}

void FindAndReplaceController::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    saveFrame();
}
