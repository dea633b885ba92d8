/*
 * Supplies a datafile window's toolbar with its items, their default arrangement and a dial
 * pop-up. Building the items creates the pop-up's menu and button first, because one item carries
 * both, and then fills the menu from the stored dialing sets or the application's Dial menu. The
 * menu can be refilled later without replacing the menu object or the button. Most items name
 * their action as a string, while each dial entry carries its action as object name and its
 * position as data, and goes through the shared action router for both validation and triggering.
 */
#include "EditorToolbarController.h"

#include "EditorApplication.h"
#include "EditorWindowController.h"
#include "categories/HXToolbarCategories.h"
#include "controllers/HXActionRouter.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXValue.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {
// QCoreApplication::translate returns the English source text when no translation is installed, so
// the result is usable in either case.
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

// Two toolbar identifiers are built with this function too, so their value depends on the
// installed translation. Wherever such an identifier is needed it must be built by the same call,
// not written as a literal.
QString shared(const char *english)
{
    return QCoreApplication::translate("Shared", english);
}

// The object name given to every dial entry. It differs from "DialPhone", the identifier of the
// toolbar item that holds the pop-up.
const QString DialPhone = QStringLiteral("dialPhone:");
} // namespace

EditorToolbarController::EditorToolbarController(EditorWindowController *window)
    : HXToolbarController(window)
{
    setEditorWindowController(window);
}

// QToolButton::setMenu takes no ownership, so the menu has to be deleted here. Its entries are its
// children and go with it. If the items were never built the pointer is still null and the delete
// does nothing.
EditorToolbarController::~EditorToolbarController()
{
    // The menu belongs to no widget.
    delete m_phoneMenu;
}

void EditorToolbarController::addToolbarItems()
{
    m_phoneMenu = new QMenu;
    m_phoneMenu->setObjectName(QStringLiteral("phoneMenu"));
    m_phoneView = new QWidget;
    m_phoneView->setObjectName(QStringLiteral("phoneView"));
    auto *layout = new QHBoxLayout(m_phoneView);
    layout->setContentsMargins(0, 0, 0, 0);
    m_dialPopup = new QToolButton(m_phoneView);
    m_dialPopup->setObjectName(QStringLiteral("dialPopup"));
    // The face of the pop-up is its image; the menu holds the dialing sets only.
    m_dialPopup->setIcon(imageNamed(QStringLiteral("phone2")));
    m_dialPopup->setPopupMode(QToolButton::InstantPopup);
    m_dialPopup->setAutoRaise(true);
    m_dialPopup->setFocusPolicy(Qt::NoFocus);
    m_dialPopup->setAccessibleName(QStringLiteral("Dial Phone Popup"));
    m_dialPopup->setToolTip(text("Select a dialing option."));
    layout->addWidget(m_dialPopup);
    // Needs m_phoneMenu to exist already, since the method returns at once without it.
    updataPhoneMenu();
    m_dialPopup->setMenu(m_phoneMenu);
    // Entries are validated each time the menu opens, so their state is current at that moment.
    // The list of actions is read inside the handler, which therefore also covers entries made by
    // a later refill.
    connect(m_phoneMenu, &QMenu::aboutToShow, this, [this] {
        HXActionRouter &router = HXActionRouter::sharedRouter();
        for (QAction *entry : m_phoneMenu->actions())
            router.validateInWindow(entry, window());
    });
    if (toolbar()) {
        toolbar()->setToolButtonStyle(Qt::ToolButtonIconOnly);
        toolbar()->setIconSize(QSize(24, 24));
    }
    // The button's parent is m_phoneView and not the toolbar, so it gets its icon size directly.
    // This comes before adjustSize, which fits the view to the button's final size.
    m_dialPopup->setIconSize(QSize(24, 24));
    m_phoneView->adjustSize();

    using namespace HXToolbarCategories;
    // Held by reference, so the items are added to the controller's own list and not to a copy.
    QList<QAction *> &items = toolbarItems();
    // Translates only the tool tip; label and palette label are passed on as given. Callers that
    // want those translated wrap them in text() themselves, as the print, spelling, preferences
    // and guide items do.
    const auto add = [&](const QString &identifier, const QString &label, const QString &paletteLabel,
                         const char *toolTip, const char *image, bool enabled, const char *action) {
        addToolbarItem(items, this, identifier, label, paletteLabel, text(toolTip), QString::fromLatin1(image), enabled,
            nullptr, QString::fromLatin1(action));
    };
    add(QStringLiteral("BackOneRecord"), QStringLiteral("Back"), QStringLiteral("Go Back One Record"),
        "Go back one viewed record.", "ToolbarArrowPrevious", false, "goBackOneRecord:");
    add(QStringLiteral("ForwardOneRecord"), QStringLiteral("Forward"), QStringLiteral("Go Forward One Record"),
        "Go forward one viewed record.", "ToolbarArrowNext", false, "goForwardOneRecord:");
    add(QStringLiteral("FirstRecord"), QStringLiteral("First"), QStringLiteral("Go To First Record"),
        "Go to first record.", "first", false, "goToFirstRecord:");
    add(QStringLiteral("PreviousRecord"), QStringLiteral("Previous"), QStringLiteral("Go To Previous Record"),
        "Go to previous record.", "previous", false, "goToPreviousRecord:");
    add(QStringLiteral("NextRecord"), QStringLiteral("Next"), QStringLiteral("Go To Next Record"), "Go to next record.",
        "next", false, "goToNextRecord:");
    add(QStringLiteral("LastRecord"), QStringLiteral("Last"), QStringLiteral("Go To Last Record"), "Go to last record.",
        "last", false, "goToLastRecord:");
    add(QStringLiteral("AddRecord"), QStringLiteral("Add"), QStringLiteral("Add Record"), "Add new record.", "plus",
        false, "addRecordWithToggle:");
    add(QStringLiteral("DeleteRecord"), QStringLiteral("Delete"), QStringLiteral("Delete Record"),
        "Delete current record.", "minus", false, "deleteRecordWithToggle:");
    add(QStringLiteral("DateTime"), QStringLiteral("Date/Time"), QStringLiteral("Date/Time"), "Insert date/time.",
        "date", false, "insertDateTime:");
    add(QStringLiteral("Ampersand"), QStringLiteral("Ampersand"), QStringLiteral("Ampersand"),
        "Insert '&' for multi-key search.", "ampersand", false, "insertAmpersand:");
    add(QStringLiteral("GrabURL"), QStringLiteral("Grab Web Address"), QStringLiteral("Grab Web Address"),
        "Grab link from Web browser.", "grabURL", false, "grabURLWithToggle:");
    add(QStringLiteral("ActivateLinks"), QStringLiteral("Activate Links"), QStringLiteral("Activate Links"),
        "Activate URL links in freeform text.", "activateLinks", true, "activateLinks:");
    add(QStringLiteral("RemoveLinks"), QStringLiteral("Remove Links"), QStringLiteral("Remove Links in Selected Text"),
        "Remove URL links in selected freeform text.", "removeLinks", true, "removeLink:");
    add(QStringLiteral("SwitchView"), QStringLiteral("Switch View"), QStringLiteral("Switch View"),
        "Switch between Basic View and List View.", "listView", true, "switchView:");
    add(QStringLiteral("DialDefault"), QStringLiteral("Dial Phone"), QStringLiteral("Dial Phone"),
        "Dial phone using default set.", "phone", true, "dialPhoneWithBasicSet:");
    // The one item with a view and a menu. Its action string is empty because the menu's entries
    // carry the action.
    addToolbarItem(items, this, QStringLiteral("DialPhone"), QStringLiteral("Dial Phone Popup"),
        QStringLiteral("Dial Phone Popup"), text("Select a dialing option."), m_phoneView, 0, 0, 0, 0, nullptr,
        m_phoneMenu, true, nullptr, QString());
    // Refers to the item just added, so it must stay directly after that call and before the next
    // add.
    items.last()->setIcon(imageNamed(QStringLiteral("phone2")));
    add(PrintItemIdentifier, text("Print Record"), text("Print Current Record"), "Print the current record",
        "NSToolbarPrintItemIdentifier", false, "printDocument:");
    add(QStringLiteral("SharedCheckSpelling"), text("Spelling"), text("Check Spelling"), "Display the spelling panel",
        "ToolbarCheckSpelling", false, "showGuessPanel:");
    add(shared("Preferences..."), text("Preferences"), text("Preferences"), "Show the Preferences window",
        "ToolbarPrefsGeneral", true, "showPreferences:");
    add(shared("User Guide"), text("User Guide"), text("View User Guide"), "View the User Guide in your browser",
        "ToolbarGuide", true, "helpGuide:");
}

// The order here is the order of the default set. Apart from the flexible space, each string must
// equal an identifier given in addToolbarItems. Items left out, such as "DialDefault",
// "RemoveLinks" and the print item, are defined there but are not part of the default set.
QStringList EditorToolbarController::toolbarDefaultItemIdentifiers() const
{
    return { QStringLiteral("BackOneRecord"), QStringLiteral("ForwardOneRecord"), QStringLiteral("FirstRecord"),
        QStringLiteral("PreviousRecord"), QStringLiteral("NextRecord"), QStringLiteral("LastRecord"),
        QStringLiteral("AddRecord"), QStringLiteral("DeleteRecord"), QStringLiteral("GrabURL"),
        QStringLiteral("ActivateLinks"), QStringLiteral("SwitchView"), QStringLiteral("DialPhone"),
        QStringLiteral("Ampersand"), QStringLiteral("DateTime"), FlexibleSpaceItemIdentifier, shared("User Guide") };
}

void EditorToolbarController::updataPhoneMenu()
{
    // Before addToolbarItems has run there is no menu, and a call has no effect; addToolbarItems
    // fills the menu itself once it has made it.
    if (!m_phoneMenu)
        return;
    // The entries belong to the menu, which deletes them.
    m_phoneMenu->clear();
    // QMenu shows the part of an action's text after a tab in its shortcut column, so the key is
    // visible without being set as a shortcut. The tag is stored as the action's data, and the
    // window is looked up when the entry is triggered, not when it is made.
    const auto addEntry = [this](const QString &title, const QString &keyText, int tag) {
        // The dial key is the application's Dial menu's to bind; the entry only shows it.
        auto *entry = new QAction(keyText.isEmpty() ? title : title + QLatin1Char('\t') + keyText, m_phoneMenu);
        entry->setObjectName(DialPhone);
        entry->setData(tag);
        connect(entry, &QAction::triggered, this,
            [this, entry] { HXActionRouter::sharedRouter().performInWindow(entry, window()); });
        m_phoneMenu->addAction(entry);
    };
    const QString dialKey = QKeySequence(int(Qt::CTRL) | Qt::Key_D).toString(QKeySequence::NativeText);
    const QVariant stored = HXUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("DialingSetList"));
    // What counts is whether a value is stored, not whether it has sets: a stored empty list
    // leaves the menu empty and does not fall back to the Dial menu.
    if (stored.isValid()) {
        const QVariantList sets = stored.toList();
        for (qsizetype i = 0; i < sets.size(); ++i) {
            const QVariantMap set = sets.at(i).toMap();
            const bool isDefault = HXValue::toBool(set.value(QStringLiteral("IsDefault")));
            // The tag is the set's index in the stored list. With three sets of which the second
            // is the default, the tags are 0, 1 and 2 and only the entry tagged 1 shows the key.
            addEntry(set.value(QStringLiteral("SetName")).toString(), isDefault ? dialKey : QString(), int(i));
        }
    } else if (EditorApplication *main = EditorApplication::shared(); main && main->dialMenu()) {
        // Here the tag is the action's position in the Dial menu.
        const QList<QAction *> dial = main->dialMenu()->actions();
        for (qsizetype i = 0; i < dial.size(); ++i) {
            // The text may already hold a key after a tab. "Home\tCtrl+D" gives the title "Home",
            // and "Ctrl+D" is used as the key only when the action has no shortcut of its own.
            // Without the split, the key would appear in the title and be added again by addEntry.
            const QString title = dial.at(i)->text().section(QLatin1Char('\t'), 0, 0);
            QString keyText = dial.at(i)->shortcut().toString(QKeySequence::NativeText);
            if (keyText.isEmpty())
                keyText = dial.at(i)->text().section(QLatin1Char('\t'), 1);
            addEntry(title, keyText, int(i));
        }
    }
    if (m_dialPopup)
        m_dialPopup->setMenu(m_phoneMenu);
}
