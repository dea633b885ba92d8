/*
 * Moves a datafile's settings between a DatafileSettingsData object and the widgets of a modal
 * sheet. setup() finds the widgets and connects their signals, beginSheetWithSettings() stores the
 * settings pointer and path, prepare() fills the widgets from them, and okay() checks the choices
 * and writes them back. In between, edits live in the widgets, in three font members and in the
 * address layout's text document, so the settings object stays as it was until OK. Handlers
 * connected to clicked signals do not run when code sets a button, so prepare() calls them itself.
 * Three flags track whether the address layout was decoded, is being loaded or was edited, and
 * okay() uses them to decide whether to encode it again.
 */
#include "SettingsSheetController.h"

#include "EditorWindowController.h"
#include "SettingsTextAttachmentCell.h"
#include "datafile/AddressBlock.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/document/DatafileDocument.h"

#include "controllers/HXAlert.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXValue.h"
#include "platform/HXWorkspace.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDialog>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>

#include <cmath>

namespace {

// Looks the string up in the "Localizable" translation context. Qt returns the English text itself
// when there is no translation.
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

// The user default under this key is a list of datafile paths. prepare() reads it to set the box
// and okay() updates it.
const QString AutoOpenKey = QStringLiteral("AutoOpenDatafilePaths");
// QComboBox::addItem() keeps its data argument in Qt::UserRole, which here is the field
// identifier. The tag takes the next role so that it does not overwrite it.
constexpr int TagRole = Qt::UserRole + 1;

// Tags of the radio groups: the settings' values.
enum { OpenToMostRecent = 0, OpenToFirst = 3, OpenToLast = 4 };
enum { NewRecordAfterCurrent = 0, NewRecordFirst = 1, NewRecordLast = 2 };

int integerValue(const QLineEdit *field)
{
    return int(HXValue::toInteger(field->text()));
}

} // namespace

void SettingsSheetController::setup()
{
    // The strings are the names by which outlet() finds the widgets. prepare() and okay() use most
    // of these pointers without a null check, so a widget renamed in the sheet must be renamed
    // here too.
    m_tabView = outlet<QTabWidget>("tabView");
    m_autoOpenCheck = outlet<QCheckBox>("autoOpenCheck");
    m_saveChangesCheck = outlet<QCheckBox>("saveChangesCheck");
    m_openToLastRecordCheck = outlet<QCheckBox>("openToLastRecordCheck");
    m_customSortingCheck = outlet<QCheckBox>("customSortingCheck");
    m_readOnlyCheck = outlet<QCheckBox>("readOnlyCheck");
    m_readOnlyWarningCheck = outlet<QCheckBox>("readOnlyWarningCheck");
    m_networkSharedCheck = outlet<QCheckBox>("networkSharedCheck");
    m_hideMarginsDialogCheck = outlet<QCheckBox>("hideMarginsDialogCheck");
    m_automaticallyEnableLinksCheck = outlet<QCheckBox>("automaticallyEnableLinksCheck");
    m_pasteClipboardCheck = outlet<QCheckBox>("pasteClipboardCheck");
    m_fieldWrappingCheck = outlet<QCheckBox>("fieldWrappingCheck");
    m_liveFieldWrappingCheck = outlet<QCheckBox>("liveFieldWrappingCheck");
    m_textName = outlet<QLineEdit>("textName");
    m_titleFieldPopup = outlet<QComboBox>("titleFieldPopup");
    m_urlFieldPopup = outlet<QComboBox>("urlFieldPopup");
    m_textFontStat = outlet<QLabel>("textFontStat");
    m_fieldsFontStat = outlet<QLabel>("fieldsFontStat");
    m_findBoxFontStat = outlet<QLabel>("findBoxFontStat");
    m_dontPrintEmptyFieldsCheck = outlet<QCheckBox>("dontPrintEmptyFieldsCheck");
    m_printBoldFieldNamesCheck = outlet<QCheckBox>("printBoldFieldNamesCheck");
    m_printRecordNumbersCheck = outlet<QCheckBox>("printRecordNumbersCheck");
    m_addressModeFreeformRadio = outlet<QRadioButton>("addressModeFreeformRadio");
    m_addressModeFieldsRadio = outlet<QRadioButton>("addressModeFieldsRadio");
    m_addressFreeformStartField = outlet<QLineEdit>("addressFreeformStartField");
    m_addressSpecialCharacterField = outlet<QLineEdit>("addressSpecialCharacterField");
    m_addressFreeformEndBlankRadio = outlet<QRadioButton>("addressFreeformEndBlankRadio");
    m_addressFreeformEndLinesRadio = outlet<QRadioButton>("addressFreeformEndLinesRadio");
    m_addressFreeformEndLinesField = outlet<QLineEdit>("addressFreeformEndLinesField");
    m_addressFieldNameList = outlet<QListWidget>("addressFieldNameList");
    m_addressBlockText = outlet<QTextEdit>("addressBlockText");

    // The radio groups: each cell's id is its tag.
    const auto group = [this](std::initializer_list<std::pair<const char *, int>> cells) {
        // A QButtonGroup is exclusive by default and works across parents, so radio buttons that
        // share a parent can still form separate choices. The sheet owns the group as its QObject
        // parent.
        auto *buttons = new QButtonGroup(this);
        for (const auto &[name, tag] : cells)
            if (auto *radio = outlet<QRadioButton>(name))
                buttons->addButton(radio, tag);
        return buttons;
    };
    // For the two-way choices the id doubles as a truth value: 1 here means the speed criterion,
    // and okay() stores the setting as checkedId() == 1.
    m_fieldWrappingCriterionMatrix = group({ { "fieldWrappingExactRadio", 0 }, { "fieldWrappingSpeedRadio", 1 } });
    m_newRecordLocationMatrix = group({ { "newRecordAfterCurrentRadio", NewRecordAfterCurrent },
        { "newRecordFirstRadio", NewRecordFirst }, { "newRecordLastRadio", NewRecordLast } });
    m_openToRecordMatrix = group({ { "openToFirstRadio", OpenToFirst }, { "openToLastRadio", OpenToLast },
        { "openToRecentRadio", OpenToMostRecent } });
    // Id 1 means the address starts at a line number, id 0 that it starts at the special
    // character.
    m_addressStartMatrix = group({ { "addressStartLineRadio", 1 }, { "addressStartMarkerRadio", 0 } });
    // This group only keeps the two mode buttons exclusive. The mode itself is read from the
    // buttons' isChecked().
    m_addressModeGroup = group({ { "addressModeFreeformRadio", 1 }, { "addressModeFieldsRadio", 0 } });
    m_addressEndGroup = group({ { "addressFreeformEndBlankRadio", 0 }, { "addressFreeformEndLinesRadio", 1 } });

    // A QLabel guesses the format of its text by default. Plain text makes it show a font family
    // name literally, even one that looks like markup.
    for (QLabel *stat : { m_textFontStat, m_fieldsFontStat, m_findBoxFontStat })
        if (stat)
            stat->setTextFormat(Qt::PlainText);
    if (m_addressBlockText) {
        SettingsTextAttachmentCell::installOn(m_addressBlockText);
        // textChanged also fires when code changes the text or its formatting, so m_loadingLayout
        // must be set around such changes or they would count as edits by the user.
        connect(m_addressBlockText, &QTextEdit::textChanged, this, [this] {
            if (!m_loadingLayout)
                m_layoutEdited = true;
        });
    }

    // clicked is emitted for user clicks but not for setChecked(), so filling the sheet in
    // prepare() does not set off this handler or the ones connected below.
    if (m_fieldWrappingCheck)
        connect(m_fieldWrappingCheck, &QAbstractButton::clicked, this, [this] { fieldWrappingCheckHit(); });
    if (m_addressModeFreeformRadio)
        connect(m_addressModeFreeformRadio, &QAbstractButton::clicked, this, [this] { addressModeRadioHit(false); });
    if (m_addressModeFieldsRadio)
        connect(m_addressModeFieldsRadio, &QAbstractButton::clicked, this, [this] { addressModeRadioHit(true); });
    connect(m_addressStartMatrix, &QButtonGroup::idClicked, this, [this] { addressFreeformStartRadioHit(); });
    connect(m_addressEndGroup, &QButtonGroup::idClicked, this, [this] { addressFreeformEndRadioHit(); });
    if (m_addressFieldNameList)
        connect(m_addressFieldNameList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { addressFieldNamesHit(m_addressFieldNameList->row(item)); });

    // Connects a button to a member function that takes no arguments. A name with no button in the
    // sheet is skipped.
    const auto wire = [this](const char *name, void (SettingsSheetController::*action)()) {
        if (auto *button = outlet<QAbstractButton>(name))
            connect(button, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
    };
    wire("textFontButton", &SettingsSheetController::selectTextFont);
    wire("fieldsFontButton", &SettingsSheetController::selectFieldsFont);
    wire("findBoxFontButton", &SettingsSheetController::selectFindBoxFont);
    wire("applyTextFontButton", &SettingsSheetController::applyTextFontToAllNew);
    wire("applyFieldsFontButton", &SettingsSheetController::applyFieldsFontToAllNew);
    wire("applyFindBoxFontButton", &SettingsSheetController::applyFindBoxFontToAllNew);

    // The keys of every tabbed dialog turn the tabs from wherever the keyboard is in the sheet: Qt's tab
    // widget knows only Ctrl+Tab, and only while the keyboard is inside it (not on the sheet's buttons).
    if (m_tabView) {
        // Steps to the next enabled tab and wraps at both ends. Adding count keeps the remainder
        // from going negative: with 4 tabs, going back from tab 0 gives (0 - 1 + 4) % 4 = 3. The
        // loop makes at most count tries, so it ends even when no tab is enabled.
        const auto turn = [this](int step) {
            const int count = m_tabView->count();
            int index = m_tabView->currentIndex();
            for (int tried = 0; tried < count; ++tried) {
                index = (index + step + count) % count;
                if (m_tabView->isTabEnabled(index)) {
                    m_tabView->setCurrentIndex(index);
                    break;
                }
            }
            // Brings the keyboard into the tab widget when it was elsewhere, for example on one of
            // the sheet's buttons, so that it follows the tab just shown.
            if (!m_tabView->isAncestorOf(QApplication::focusWidget()))
                m_tabView->setFocus(Qt::TabFocusReason);
        };
        // Qt usually reports Shift+Tab as Key_Backtab, but it can also arrive as Key_Tab with
        // Shift, so both forms are registered for going back.
        const std::pair<QKeySequence, int> keys[] = { { QKeySequence(Qt::CTRL | Qt::Key_Tab), 1 },
            { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1 },
            { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1 }, { QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1 },
            { QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1 } };
        for (const auto &[key, step] : keys) {
            auto *shortcut = new QShortcut(key, this);
            // A structured binding cannot be captured by name in a C++17 lambda, so step is copied
            // through an init capture. turn is copied as well, since the shortcut outlives this
            // block.
            connect(shortcut, &QShortcut::activated, this, [turn, step = step] { turn(step); });
        }
    }
}

void SettingsSheetController::beginSheetWithSettings(DatafileSettingsData *settings, const QString &path,
    QWidget *window, EditorWindowController *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    // Stored before the sheet begins because prepare() reads the settings and the path. The
    // settings are a plain pointer that the sheet does not own, so they must live until the sheet
    // is finished. The controller and window are QPointers and turn null if those objects are
    // destroyed.
    m_settings = settings;
    m_path = path;
    m_windowController = delegate;
    m_datafileWindow = window;
    beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);

    // Only a datafile that another copy holds is left unwritten: a datafile read-only by its own
    // setting still gets its settings written back.
    DatafileDocument *document = delegate ? delegate->datafileDocument() : nullptr;
    if (document && document->lockedByAnotherCopy())
        HXAlert::beginSheet(this, HXAlert::Informational, text("Changes to Datafile Settings will not be saved"),
            text("This datafile has been opened as read-only, so no changes can be saved."), text("OK"), QString(),
            QString(), nullptr);
}

// Returns false without settings. The same sheet object can serve several datafiles in turn, so
// state left from the last one, such as the chosen tab, the font being changed and the layout
// flags, is reset here as well as the widgets.
bool SettingsSheetController::prepare()
{
    if (!m_settings)
        return false;
    DatafileSettingsData &settings = *m_settings;
    m_tabView->setCurrentIndex(0);

    // An untitled datafile has no path to put in the list, so its box is cleared and disabled.
    const QStringList autoOpen = HXUserDefaults::standardUserDefaults().stringArrayForKey(AutoOpenKey);
    m_autoOpenCheck->setChecked(!m_path.isEmpty() && autoOpen.contains(m_path));
    m_autoOpenCheck->setEnabled(!m_path.isEmpty());
    // With None, changeFont() ignores any font until one of the three font buttons has been
    // pressed.
    m_currentFontStat = FontKind::None;

    m_saveChangesCheck->setChecked(settings.autoSaveChanges());
    m_customSortingCheck->setChecked(settings.customSorting());
    m_networkSharedCheck->setChecked(settings.networkShared());
    m_readOnlyCheck->setChecked(settings.readOnly());
    // A stored warning shows as checked only together with read-only. okay() writes back what the
    // box shows, so a warning stored without read-only becomes false on OK.
    m_readOnlyWarningCheck->setChecked(settings.readOnly() && settings.readOnlyWarning());
    m_readOnlyWarningCheck->setEnabled(settings.readOnly());
    m_networkSharedCheck->setEnabled(!settings.readOnly());
    m_hideMarginsDialogCheck->setChecked(settings.hideMargins());
    m_automaticallyEnableLinksCheck->setChecked(settings.automaticallyEnableLinks());
    // A pooled sheet last showed another datafile: the box shows this one's setting.
    m_openToLastRecordCheck->setChecked(settings.openToLastRecord());

    m_fieldWrappingCheck->setChecked(settings.fieldWrapping());
    m_liveFieldWrappingCheck->setChecked(settings.liveFieldWrapping());
    selectTag(m_fieldWrappingCriterionMatrix, settings.fieldWrappingCriteriaIsSpeed() ? 1 : 0, 0);
    // Setting the box above emitted no clicked signal, so the dependent widgets are enabled or
    // disabled by this call.
    fieldWrappingCheckHit();

    selectTag(m_addressStartMatrix, settings.addressStartsAtLineNumber() ? 1 : 0, 1);
    selectTag(m_newRecordLocationMatrix, settings.newRecordLocation(), NewRecordAfterCurrent);
    selectTag(m_openToRecordMatrix, settings.openToRecord(), OpenToMostRecent);
    m_pasteClipboardCheck->setChecked(settings.pasteClipboard());

    // The sheet works on copies of the fonts. A font picked in the dialog changes these members
    // and the displays, and reaches the settings only in okay().
    m_textFont = settings.textFont();
    m_fieldsFont = settings.fieldsFont();
    m_findBoxFont = settings.findBoxFont();
    updateTextFontStat();
    updateFieldsFontStat();
    updateFindBoxFontStat();

    m_textName->setText(settings.textName());
    m_textName->selectAll();

    m_dontPrintEmptyFieldsCheck->setChecked(settings.basicViewDontPrintEmptyFields());
    m_printBoldFieldNamesCheck->setChecked(settings.basicViewPrintBoldFieldNames());
    m_printRecordNumbersCheck->setChecked(settings.basicViewPrintRecordNumbers());

    const QVariantList fields = settings.fields();
    // The free-form text's name is passed along because it labels the last item of both menus.
    addFieldsToPopups(fields, settings.textName());

    // The rows keep the order of settings.fields(), because addressFieldNamesHit() uses the row
    // number as an index into that list.
    m_addressFieldNameList->clear();
    for (const QVariant &field : fields)
        m_addressFieldNameList->addItem(HXValue::toString(field.toMap().value(QStringLiteral("Name"))));

    // The address block: free-form when so stored or when there is no field to lay out.
    const bool fieldMode = !settings.addressInText() && !fields.isEmpty();
    // Clearing and filling the view emits textChanged. The flag keeps that from marking the layout
    // as edited.
    m_loadingLayout = true;
    m_addressBlockText->clear();
    const QByteArray storedLayout = settings.addressBlockLayout();
    const std::optional<AddressBlockLayout> layout = AddressBlockLayout::decode(storedLayout);
    // When decoding fails the view stays empty. The flag lets okay() tell that empty view from a
    // layout the user really emptied.
    m_layoutUndecoded = !layout;
    if (layout)
        SettingsTextAttachmentCell::setDocumentLayout(m_addressBlockText->document(), *layout);
    m_loadingLayout = false;
    m_layoutEdited = false;
    m_addressModeFreeformRadio->setChecked(!fieldMode);
    m_addressModeFieldsRadio->setChecked(fieldMode);
    // Must come before the lines below. With no fields, the mode is free-form by now and disabling
    // the fields button keeps the user from leaving it.
    addressModeRadioHit(fieldMode);
    m_addressModeFieldsRadio->setEnabled(!fields.isEmpty());
    if (fields.isEmpty())
        m_addressFieldNameList->setEnabled(false);

    m_addressFreeformEndBlankRadio->setChecked(!settings.addressFixedLineCount());
    m_addressFreeformEndLinesRadio->setChecked(settings.addressFixedLineCount());
    m_addressFreeformStartField->setText(QString::number(settings.addressBlockStartingLine()));
    m_addressFreeformEndLinesField->setText(QString::number(settings.addressBlockLineCount()));
    m_addressSpecialCharacterField->setText(settings.addressSpecialCharacter());
    if (fieldMode) {
        // This runs after the edited flag was cleared, but setLayoutViewFont() raises the loading
        // flag itself, so the layout still counts as unedited.
        setLayoutViewFont();
        m_addressFieldNameList->clearSelection();
        m_addressFieldNameList->scrollToTop();
    } else {
        // The start and end buttons have their final state only now, so the enabling done by
        // addressModeRadioHit() above is worked out again.
        addressFreeformStartRadioHit();
        m_addressFreeformEndLinesField->setEnabled(m_addressFreeformEndLinesRadio->isChecked());
    }
    // Set last because addressModeRadioHit() moves the focus to the layout view in field mode. The
    // name was selected above, so typing replaces it.
    m_textName->setFocus();
    return HXSheetController::prepare();
}

void SettingsSheetController::hit()
{
    // Only the enabling changes. A disabled box keeps its check mark, and okay() stores that mark.
    m_readOnlyWarningCheck->setEnabled(m_readOnlyCheck->isChecked());
    m_networkSharedCheck->setEnabled(!m_readOnlyCheck->isChecked());
    HXSheetController::hit();
}

void SettingsSheetController::fieldWrappingCheckHit()
{
    // The dependent choices are disabled but not cleared, so they come back as they were when
    // wrapping is switched on again.
    const bool wrapping = m_fieldWrappingCheck->isChecked();
    m_liveFieldWrappingCheck->setEnabled(wrapping);
    for (QAbstractButton *cell : m_fieldWrappingCriterionMatrix->buttons())
        cell->setEnabled(wrapping);
}

void SettingsSheetController::addressModeRadioHit(bool fieldMode)
{
    // Qt does not let the checked button of an exclusive group be unchecked directly. The switch
    // is made by whichever of these two calls checks its button, which unchecks the other.
    m_addressModeFreeformRadio->setChecked(!fieldMode);
    m_addressModeFieldsRadio->setChecked(fieldMode);
    m_addressFreeformStartField->setEnabled(!fieldMode);
    m_addressSpecialCharacterField->setEnabled(!fieldMode);
    m_addressFreeformEndBlankRadio->setEnabled(!fieldMode);
    m_addressFreeformEndLinesRadio->setEnabled(!fieldMode);
    for (QAbstractButton *cell : m_addressStartMatrix->buttons())
        cell->setEnabled(!fieldMode);
    // The line count needs both free-form mode and a fixed number of lines, so the mode alone does
    // not decide it.
    m_addressFreeformEndLinesField->setEnabled(!fieldMode && m_addressFreeformEndLinesRadio->isChecked());
    m_addressFieldNameList->setEnabled(fieldMode);
    m_addressBlockText->setReadOnly(!fieldMode);
    m_addressBlockText->setEnabled(fieldMode);
    // The lines above enabled both start fields for free-form mode. addressFreeformStartRadioHit()
    // then leaves enabled only the one that belongs to the chosen start button.
    if (fieldMode)
        m_addressBlockText->setFocus();
    else
        addressFreeformStartRadioHit();
}

void SettingsSheetController::addressFreeformStartRadioHit()
{
    // In field mode both start fields must stay disabled, and going on would enable one of them.
    if (m_addressModeFieldsRadio->isChecked())
        return;
    const bool atLineNumber = m_addressStartMatrix->checkedId() == 1;
    m_addressFreeformStartField->setEnabled(atLineNumber);
    m_addressSpecialCharacterField->setEnabled(!atLineNumber);
    QLineEdit *enabled = atLineNumber ? m_addressFreeformStartField : m_addressSpecialCharacterField;
    enabled->selectAll();
}

void SettingsSheetController::addressFreeformEndRadioHit()
{
    // Choosing a fixed count moves the keyboard to the count field with its text selected.
    // Choosing the blank-line end disables that field and selects the starting line's text,
    // without moving the focus.
    const bool fixed = m_addressFreeformEndLinesRadio->isChecked();
    m_addressFreeformEndLinesField->setEnabled(fixed);
    if (fixed) {
        m_addressFreeformEndLinesField->selectAll();
        m_addressFreeformEndLinesField->setFocus();
    } else {
        m_addressFreeformStartField->selectAll();
    }
}

void SettingsSheetController::addressFieldNamesHit(int row)
{
    if (!m_settings)
        return;
    const QVariantList fields = m_settings->fields();
    // The row is checked against the settings' current field list, not the list widget, so a row
    // beyond that list is ignored.
    if (row < 0 || row >= fields.size())
        return;
    // A call made in free-form mode switches the mode first, since the layout view is read-only
    // and disabled there.
    if (!m_addressModeFieldsRadio->isChecked())
        addressModeRadioHit(true);
    const QVariantMap field = fields.at(row).toMap();
    // textCursor() returns a copy, so the cursor is set back on the view afterwards to bring the
    // caret to where the insertion left it. The insertion also emits textChanged, which marks the
    // layout as edited.
    QTextCursor cursor = m_addressBlockText->textCursor();
    SettingsTextAttachmentCell::insertToken(cursor, HXValue::toString(field.value(QStringLiteral("Name"))),
        HXValue::toString(field.value(QStringLiteral("Identifier"))));
    m_addressBlockText->setTextCursor(cursor);
    m_addressBlockText->setFocus();
}

void SettingsSheetController::okay()
{
    if (!m_settings)
        return;
    // Both menus hold the same items in the same order, so equal indexes mean the same field. The
    // last item, the free-form text, may serve as both. With 3 fields the indexes run from 0 to 3:
    // both at 1 brings up the alert, both at 3 passes. The return comes before anything is written
    // and leaves the sheet open.
    const int titleIndex = m_titleFieldPopup->currentIndex();
    if (titleIndex == m_urlFieldPopup->currentIndex() && titleIndex != m_titleFieldPopup->count() - 1) {
        HXAlert::beginSheet(this, HXAlert::Informational,
            text("The Title field and the URL field are the same. Please change one of them."),
            text("The title and the URL cannot both be put into the same field."), text("OK"), QString(), QString(),
            nullptr);
        return;
    }

    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    QStringList autoOpen = defaults.stringArrayForKey(AutoOpenKey);
    // Remembers whether the path is already in the list, so the user defaults are rewritten only
    // when the box differs from it.
    const bool listed = autoOpen.contains(m_path);
    const bool autoOpenOn = m_autoOpenCheck->isChecked();

    DatafileSettingsData &settings = *m_settings;
    settings.setNetworkShared(m_networkSharedCheck->isChecked());
    settings.setHideMargins(m_hideMarginsDialogCheck->isChecked());
    settings.setAutomaticallyEnableLinks(m_automaticallyEnableLinksCheck->isChecked());
    settings.setReadOnly(m_readOnlyCheck->isChecked());
    settings.setReadOnlyWarning(m_readOnlyWarningCheck->isChecked());
    // selectedTag() needs the value still stored, so it is read as an argument before the setter
    // replaces it.
    settings.setNewRecordLocation(
        selectedTag(m_newRecordLocationMatrix, settings.newRecordLocation(), NewRecordAfterCurrent));
    settings.setOpenToRecord(selectedTag(m_openToRecordMatrix, settings.openToRecord(), OpenToMostRecent));
    settings.setAutoSaveChanges(m_saveChangesCheck->isChecked());
    settings.setOpenToLastRecord(m_openToLastRecordCheck->isChecked());
    settings.setCustomSorting(m_customSortingCheck->isChecked());
    settings.setTextName(m_textName->text());
    settings.setPasteClipboard(m_pasteClipboardCheck->isChecked());
    // The accessors supply a default font when the family is empty. Only family and pixel size are
    // written, so a bold or italic style picked in the dialog is not kept.
    settings.setFieldsFontName(fieldsFont().family());
    settings.setFieldsFontSize(fieldsFont().pixelSize());
    settings.setFindBoxFontName(findBoxFont().family());
    settings.setFindBoxFontSize(findBoxFont().pixelSize());
    settings.setTextFontName(textFont().family());
    settings.setTextFontSize(textFont().pixelSize());
    settings.setBasicViewDontPrintEmptyFields(m_dontPrintEmptyFieldsCheck->isChecked());
    settings.setBasicViewPrintBoldFieldNames(m_printBoldFieldNamesCheck->isChecked());
    settings.setBasicViewPrintRecordNumbers(m_printRecordNumbersCheck->isChecked());
    settings.setFieldWrapping(m_fieldWrappingCheck->isChecked());
    settings.setLiveFieldWrapping(m_liveFieldWrappingCheck->isChecked());
    settings.setFieldWrappingCriteriaIsSpeed(m_fieldWrappingCriterionMatrix->checkedId() == 1);
    // currentData() reads Qt::UserRole, so the field's identifier is stored rather than its name.
    // The free-form item gives "Text".
    settings.setTitleField(m_titleFieldPopup->currentData().toString());
    settings.setUrlField(m_urlFieldPopup->currentData().toString());
    const bool freeform = m_addressModeFreeformRadio->isChecked();
    settings.setAddressInText(freeform);

    // Only the chosen mode's values are written. The other mode's stored values stay, so they are
    // still there if the user switches back later.
    if (freeform) {
        settings.setAddressStartsAtLineNumber(m_addressStartMatrix->checkedId() == 1);
        settings.setAddressBlockStartingLine(integerValue(m_addressFreeformStartField));
        settings.setAddressSpecialCharacter(m_addressSpecialCharacterField->text());
        settings.setAddressBlockLineCount(integerValue(m_addressFreeformEndLinesField));
        settings.setAddressFixedLineCount(m_addressFreeformEndLinesRadio->isChecked());
    } else if (!(m_layoutUndecoded && !m_layoutEdited)) {
        // A layout this version cannot read stays as it was until the user makes a new one.
        setLayoutViewFont();
        // Encoding an untouched view after a failed decode would replace the stored bytes with an
        // empty layout, which is why the condition above rules that case out.
        settings.setAddressBlockLayout(
            SettingsTextAttachmentCell::layoutFromDocument(m_addressBlockText->document()).encode());
    }

    settings.setDatafileSettingsDidChange(true);
    if (m_windowController && m_windowController->datafileDocument())
        m_windowController->datafileDocument()->setSettingsConfirmed(true);

    // The path is appended only when it was not listed, so it is not entered twice. removeAll()
    // also clears out repeated entries.
    if (autoOpenOn != listed && !m_path.isEmpty()) {
        if (autoOpenOn)
            autoOpen.append(m_path);
        else
            autoOpen.removeAll(m_path);
        QVariantList paths;
        for (const QString &listed : std::as_const(autoOpen))
            paths.append(listed);
        defaults.removeObjectForKey(AutoOpenKey);
        defaults.setObject(paths, AutoOpenKey);
    }

    // Runs after the settings are written, so the window is refreshed with the new values in
    // place. The pointer is null if the window has been destroyed.
    if (EditorWindowController *window = m_windowController) {
        window->setupTables();
        window->adjustFindBox();
        window->activateFindBox();
        if (window->mainWindow())
            window->mainWindow()->update();
    }
    HXSheetController::okay();
    // Closing the font dialog counts as a rejection and emits no fontSelected, so a font not yet
    // confirmed there is dropped.
    if (m_fontDialog)
        m_fontDialog->close();
}

void SettingsSheetController::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("FileSettings.html"));
}

QFont SettingsSheetController::textFont() const
{
    // An empty family counts as no font, and a newly constructed settings object then supplies the
    // one for new datafiles. The other two accessors work the same way.
    return m_textFont.family().isEmpty() ? DatafileSettingsData().textFont() : m_textFont;
}

QFont SettingsSheetController::fieldsFont() const
{
    return m_fieldsFont.family().isEmpty() ? DatafileSettingsData().fieldsFont() : m_fieldsFont;
}

QFont SettingsSheetController::findBoxFont() const
{
    return m_findBoxFont.family().isEmpty() ? DatafileSettingsData().findBoxFont() : m_findBoxFont;
}

void SettingsSheetController::selectTextFont()
{
    selectFont(FontKind::Text);
}

void SettingsSheetController::selectFieldsFont()
{
    selectFont(FontKind::Fields);
}

void SettingsSheetController::selectFindBoxFont()
{
    selectFont(FontKind::FindBox);
}

void SettingsSheetController::selectFont(FontKind kind)
{
    // One dialog serves all three fonts and its signal does not say which is meant. The kind is
    // remembered here and changeFont() picks the target by it.
    m_currentFontStat = kind;
    QFont font = kind == FontKind::Text ? textFont() : kind == FontKind::Fields ? fieldsFont() : findBoxFont();
    // The dialog speaks in points; a datafile's sizes are pixels, one for one.
    font.setPointSizeF(std::max(1, font.pixelSize()));
    // The dialog is created on first use and kept for later ones. open() returns at once, and the
    // choice arrives through fontSelected.
    if (!m_fontDialog) {
        m_fontDialog = new QFontDialog(this);
        m_fontDialog->setOption(QFontDialog::DontUseNativeDialog);
        m_fontDialog->setWindowModality(Qt::WindowModal);
        connect(m_fontDialog, &QFontDialog::fontSelected, this, [this](const QFont &chosen) { changeFont(chosen); });
    }
    m_fontDialog->setCurrentFont(font);
    m_fontDialog->open();
}

void SettingsSheetController::changeFont(const QFont &chosen)
{
    if (m_currentFontStat == FontKind::None)
        return;
    QFont font(chosen);
    // pointSizeF() is -1 for a font whose size was set in pixels, and the pixel size is used then.
    // The number is cut to a whole one of at least 1: 13.5 points become 13 pixels, 0.4 becomes 1.
    const double size = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : chosen.pixelSize();
    font.setPixelSize(std::max(1, int(size)));
    switch (m_currentFontStat) {
    case FontKind::Text:
        m_textFont = font;
        updateTextFontStat();
        break;
    case FontKind::Fields:
        m_fieldsFont = font;
        updateFieldsFontStat();
        break;
    case FontKind::FindBox:
        m_findBoxFont = font;
        updateFindBoxFontStat();
        break;
    case FontKind::None:
        break;
    }
}

void SettingsSheetController::applyFontToAllNew(const QFont &font, const QString &nameKey, const QString &sizeKey)
{
    // Takes the font as the sheet shows it now, even if OK has not been pressed. The open
    // datafile's settings are not touched.
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setString(font.family(), nameKey);
    defaults.setInteger(font.pixelSize(), sizeKey);
}

void SettingsSheetController::applyTextFontToAllNew()
{
    applyFontToAllNew(textFont(), QStringLiteral("DefaultTextFontName"), QStringLiteral("DefaultTextFontSize"));
}

void SettingsSheetController::applyFieldsFontToAllNew()
{
    applyFontToAllNew(fieldsFont(), QStringLiteral("DefaultFieldsFontName"), QStringLiteral("DefaultFieldsFontSize"));
}

void SettingsSheetController::applyFindBoxFontToAllNew()
{
    applyFontToAllNew(
        findBoxFont(), QStringLiteral("DefaultFindBoxFontName"), QStringLiteral("DefaultFindBoxFontSize"));
}

int SettingsSheetController::fontStatHeight(const QFont &font)
{
    // "T" reaches up and "g" reaches below the baseline, so together they span a typical line. A
    // box of 15.2 gives 21.2, rounded up to 22, while one of 80 gives 86 and is cut to 70.
    const double height = QFontMetricsF(font).boundingRect(QStringLiteral("Tg")).height() + 6.0;
    return int(std::ceil(std::min(height, 70.0)));
}

void SettingsSheetController::updateFontStat(QLabel *stat, const QFont &font)
{
    stat->setFont(font);
    stat->setText(QStringLiteral("%1 %2").arg(font.family()).arg(font.pixelSize()));
    // The display grows and shrinks about its centre: the layout centres it in its row.
    stat->setFixedHeight(fontStatHeight(font));
    update();
}

void SettingsSheetController::updateTextFontStat()
{
    updateFontStat(m_textFontStat, textFont());
}

void SettingsSheetController::updateFieldsFontStat()
{
    updateFontStat(m_fieldsFontStat, fieldsFont());
}

void SettingsSheetController::updateFindBoxFontStat()
{
    updateFontStat(m_findBoxFontStat, findBoxFont());
}

void SettingsSheetController::addFieldsToPopups(const QVariantList &fields, const QString &textFieldName)
{
    for (QComboBox *popup : { m_titleFieldPopup, m_urlFieldPopup }) {
        // Cleared first because the menus may still hold another datafile's fields.
        popup->clear();
        for (int i = 0; i < fields.size(); ++i) {
            const QVariantMap field = fields.at(i).toMap();
            popup->addItem(HXValue::toString(field.value(QStringLiteral("Name"))),
                HXValue::toString(field.value(QStringLiteral("Identifier"))));
            popup->setItemData(i, i, TagRole);
        }
        // This item must stay last: okay() and selectRepresentedObject() both recognise it by its
        // position at count() - 1.
        popup->addItem(textFieldName, QStringLiteral("Text"));
        popup->setItemData(popup->count() - 1, int(TextItemTag), TagRole);
    }
    if (!m_settings)
        return;
    selectRepresentedObject(m_titleFieldPopup, m_settings->titleField());
    selectRepresentedObject(m_urlFieldPopup, m_settings->urlField());
}

void SettingsSheetController::selectRepresentedObject(QComboBox *popup, const QString &identifier)
{
    // A field that is gone falls back to the free-form text, so OK never stores a field of none.
    const int index = popup->findData(identifier);
    popup->setCurrentIndex(index >= 0 ? index : popup->count() - 1);
}

void SettingsSheetController::setLayoutViewFont()
{
    const QFont font = SettingsTextAttachmentCell::tokenFont();
    m_addressBlockText->document()->setDefaultFont(font);
    // The earlier value is put back at the end rather than false, so a call made during loading
    // does not end the loading state.
    const bool loading = m_loadingLayout;
    m_loadingLayout = true; // a font change is no edit of the layout
    // A separate cursor covers the whole document, so the view's own caret and selection stay
    // where they are.
    QTextCursor all(m_addressBlockText->document());
    all.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFont(font);
    // Merging changes only the font properties and leaves the other character properties in place.
    // Setting the format outright would replace them too.
    all.mergeCharFormat(format);
    m_loadingLayout = loading;
}

void SettingsSheetController::selectTag(QButtonGroup *group, int tag, int fallbackTag)
{
    // button() returns null for an id that no button has, and the fallback is tried then. If that
    // is missing too, the group's selection stays as it was.
    QAbstractButton *cell = group->button(tag);
    if (!cell)
        cell = group->button(fallbackTag);
    if (cell)
        cell->setChecked(true);
}

int SettingsSheetController::selectedTag(QButtonGroup *group, int storedValue, int fallbackTag)
{
    // The fallback must be the one prepare() gave selectTag(). A stored openToRecord of 2 has no
    // button and shows as 0: leaving 0 chosen returns 2, while picking the first-record button
    // returns 3. With nothing checked the id is -1 and the stored value is returned.
    const int tag = group->checkedId();
    // A stored value no cell has shows as the fallback cell; it stays as stored while that is chosen.
    if (tag == fallbackTag && !group->button(storedValue))
        return storedValue;
    return tag < 0 ? storedValue : tag;
}
