// The field commands: the field-list sheet and the helpers the field operations share.

#include "EditorTableController.h"
#include "EditorWindowController.h"
#include "ModifyFieldsSheetController.h"
#include "categories/HXStringCategories.h"
#include "datafile/DatafileSettingsData.h"
#include "platform/HXNotificationCenter.h"

#include <QMainWindow>
#include <QScrollBar>
#include <QSplitter>
#include <QTextEdit>

namespace {
QVariantMap newFieldDefinition(const QString &name)
{
    QVariantMap definition;
    definition.insert(QStringLiteral("Identifier"), HXStringCategories::universallyUniqueIdentifier());
    definition.insert(QStringLiteral("Name"), name);
    definition.insert(QStringLiteral("Width"), 150.0);
    return definition;
}
} // namespace

void EditorWindowController::modifyFields()
{
    if (m_isClone || m_nowSyncing)
        return;
    endEditing();
    DatafileSettingsData *settings = this->settings();
    const QVariantMap sheetSettings { { QStringLiteral("Fields"), settings->fields() },
        { QStringLiteral("SyncID"), settings->syncID() } };
    auto *sheet = HXSheetController::controller<ModifyFieldsSheetController>();
    sheet->beginModifyFieldsForWindow(m_mainWindow, sheetSettings, this,
        [this](HXSheetController *ended, int returnCode, const QVariant &) { modifyFieldsDidEnd(ended, returnCode); });
}

void EditorWindowController::modifyFieldsDidEnd(HXSheetController *sheet, int returnCode)
{
    auto *fieldsSheet = qobject_cast<ModifyFieldsSheetController *>(sheet);
    if (returnCode != HXSheetController::OkayReturn || !fieldsSheet) {
        m_fieldsDeleted = false;
        return;
    }
    DatafileSettingsData *settings = this->settings();
    settings->setFields(fieldsSheet->fields());
    if (m_fieldsDeleted) {
        m_fieldsDeleted = false;
        removeDeletedFields();
    }
    if (settings->fields().isEmpty() && settings->mode() == QLatin1String("Basic"))
        switchView();
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DatafileFieldFormatChangedNotification"), document());
}

QString EditorWindowController::addNewFieldWithName(const QString &name)
{
    const QVariantMap definition = newFieldDefinition(name);
    QVariantList fields = settings()->fields();
    fields.prepend(definition);
    settings()->setFields(fields);
    return definition.value(QStringLiteral("Identifier")).toString();
}

QString EditorWindowController::appendNewFieldWithName(const QString &name)
{
    // Always the end: a long list must not get the new field somewhere in its middle.
    const QVariantMap definition = newFieldDefinition(name);
    QVariantList fields = settings()->fields();
    fields.append(definition);
    settings()->setFields(fields);
    return definition.value(QStringLiteral("Identifier")).toString();
}

void EditorWindowController::resetSpliterView()
{
    if (m_splitterTopBox->height() > 12)
        return;
    const double total = m_splitterView->height();
    const double divider = m_splitterView->handleWidth();
    const double upper = (total - divider - 24.0) * 0.5;
    const double lower = total - divider - upper - 12.0;
    m_splitterView->setSizes({ int(upper), int(lower) });
    // Switching the scroller off and on makes the text view lay its text out for the new height.
    const Qt::ScrollBarPolicy policy = m_freeformTextView->verticalScrollBarPolicy();
    m_freeformTextView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_freeformTextView->update();
    m_freeformTextView->setVerticalScrollBarPolicy(policy);
    m_freeformTextView->update();
    m_splitterView->update();
    setCurrentSplitHeight(upper);
    m_splitViewPrefsSet = true;
}

void EditorWindowController::registerFieldActions()
{
    addActionHandler(QStringLiteral("modifyFields:"), [this](QAction *) { modifyFields(); });
    registerTextElementActions();
}
