/*
 * Fills the dialing controls from the user defaults, keeps the dialing sets as a list in memory
 * and writes back what the user edits. awakeFromNib loads the values and notes in m_shown what the
 * controls hold, and later writes of all but the templates are measured against that. The table is
 * rebuilt from the list after a change, and the selected row fills the three text fields. The list
 * itself is stored by makeDefault and when the pane is left, after which other code is told by
 * notification. Row 0 is special: it can be neither changed nor removed.
 */
#include "DialingPane.h"

#include "ui_DialingPane.h"

#include "PaneDefaults.h"

#include "categories/HXTextViewCategories.h"
#include "controllers/HXSound.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXValue.h"
#include "platform/HXWorkspace.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>

namespace {
// The first four are keys inside one stored dialing set, the other six keys of the user defaults.
// They are the stored format: with a different string, values already saved are no longer found.
const QString setNameKey = QStringLiteral("SetName");
const QString prefixKey = QStringLiteral("Prefix");
const QString suffixKey = QStringLiteral("Suffix");
const QString isDefaultKey = QStringLiteral("IsDefault");
const QString listKey = QStringLiteral("DialingSetList");
const QString bracketKey = QStringLiteral("PhoneNumberBracket");
const QString useBracketKey = QStringLiteral("UsePhoneNumberBracket");
const QString showNowDialingKey = QStringLiteral("ShowNowDialing");
const QString speakerKey = QStringLiteral("UseSpeakerDialing");
const QString templatesKey = QStringLiteral("PhoneNumberTemplates");

HXUserDefaults &defaults()
{
    return HXUserDefaults::standardUserDefaults();
}

// All four keys are present in each set built here, so whole lists can be compared by value.
QVariantMap makeSet(const QString &name, const QString &prefix, const QString &suffix, bool isDefault)
{
    return { { setNameKey, name }, { prefixKey, prefix }, { suffixKey, suffix }, { isDefaultKey, isDefault } };
}

QString text(const QVariantMap &set, const QString &key)
{
    const QVariant value = set.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// A stored entry as a whole set: strings else "", the mark by the property-list truth rules.
QVariantMap wholeSet(const QVariantMap &set)
{
    return makeSet(text(set, setNameKey), text(set, prefixKey), text(set, suffixKey),
        HXValue::toBool(set.value(isDefaultKey)));
}
} // namespace

DialingPane::DialingPane(const HXPreferencePaneBundle &bundle)
    : HXPreferencePane(bundle)
{
    // The callback holds a bare `this`, so the observer must be removed before the pane is gone;
    // the destructor does so.
    HXNotificationCenter::defaultCenter().addObserver(this, PreferencesWindowNotification, nullptr,
        [this](const HXNotification &note) { windowCallback(note.userInfo); });
}

bool DialingPane::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is tested first because the casts to QKeyEvent are valid only for these two
    // types.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) && m_ui && watched->isWidgetType()
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        QWidget *view = m_ui->helpButton->parentWidget() ? m_ui->helpButton->window() : nullptr;
        auto *widget = static_cast<QWidget *>(watched);
        // F1 counts only when it is bound for this pane's view or a widget inside it, and only
        // while that view is visible; elsewhere it goes on to the base class.
        if (mainView() && view && (mainView() == widget || mainView()->isAncestorOf(widget)) && mainView()->isVisible()) {
            // Accepting the override makes Qt deliver F1 as a key press instead of firing a
            // shortcut. That press then clicks Help and is consumed.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                m_ui->helpButton->click();
            return event->type() == QEvent::KeyPress;
        }
    }
    return HXPreferencePane::eventFilter(watched, event);
}

DialingPane::~DialingPane()
{
    HXNotificationCenter::defaultCenter().removeObserver(this);
}

QString DialingPane::builtInTemplates()
{
    return QStringLiteral("nnn-nnnn\nnnn-nnn-nnnn\nnnn nnn-nnnn\n(nnn)nnn-nnnn\n(nnn) nnn-nnnn");
}

QWidget *DialingPane::makeMainView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::DialingPane>();
    m_ui->setupUi(view);
    view->setObjectName(QStringLiteral("DialingPaneView"));

    m_modemSpeakerMatrix = new QButtonGroup(view);
    m_modemSpeakerMatrix->setObjectName(QStringLiteral("modemSpeakerMatrix"));
    // The ids carry meaning: 0 is the modem and 1 the speaker, as awakeFromNib and
    // modemSpeakerMatrixHit expect.
    m_modemSpeakerMatrix->addButton(m_ui->modemRadio, 0);
    m_modemSpeakerMatrix->addButton(m_ui->speakerRadio, 1);

    QTableWidget *table = m_ui->dialingSetTable;
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({ QCoreApplication::translate("Localizable", "Name"), QStringLiteral("D") });
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the next control, as in any dialog; the arrow keys walk its rows.
    table->setTabKeyNavigation(false);

    // Sent on Return or when the field loses focus, not at each letter. Text still pending when
    // the pane is left is picked up by didUnselect.
    connect(m_ui->bracketText, &QLineEdit::editingFinished, this, [this] { prefHit(); });
    // clicked comes from the user alone, not from setChecked, so filling the controls does not
    // store anything. The same holds for idClicked below.
    connect(m_ui->bracketCheck, &QCheckBox::clicked, this, [this] { prefHit(); });
    connect(m_ui->showNowDialingCheck, &QCheckBox::clicked, this, [this] { prefHit(); });
    connect(m_ui->phoneNumberTemplatesText, &QTextEdit::textChanged, this, [this] {
        if (!m_filling) // filling the view is no edit
            phoneNumberTemplatesTextHit();
    });
    connect(m_modemSpeakerMatrix, &QButtonGroup::idClicked, this, [this](int id) { modemSpeakerMatrixHit(id); });
    connect(m_ui->helpButton, &QPushButton::clicked, this, [this] { helpButtonHit(); });
    // F1 in the pane is the pane's help, before the application's own F1 (the help book's front page).
    qApp->installEventFilter(this);
    connect(m_ui->addItemButton, &QPushButton::clicked, this, [this] { addItem(); });
    connect(m_ui->makeDefaultButton, &QPushButton::clicked, this, [this] { makeDefault(); });
    connect(m_ui->removeItemButton, &QPushButton::clicked, this, [this] { removeItem(); });
    connect(m_ui->changeItemButton, &QPushButton::clicked, this, [this] { changeItem(); });
    // textChanged also comes from setText, so the Add button follows the name when a selected row
    // fills it.
    connect(m_ui->dialingSetName, &QLineEdit::textChanged, this, [this] { enableControls(); });
    // A row chosen by click or arrow key shows its set, so that Change starts from what it holds.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { tableViewSelectionDidChange(); });

    // The connections already exist here, which is why awakeFromNib has to mark its own filling of
    // the templates text.
    awakeFromNib();
    setInitialKeyView(m_ui->dialingSetName);
    return view;
}

void DialingPane::awakeFromNib()
{
    // Holds off the templates' textChanged handler, which would otherwise store the text just
    // loaded.
    m_filling = true;
    // Must come before the reads below, or they could show values another process has since
    // replaced.
    PaneDefaults::ShownValues::refresh();
    auto &store = defaults();
    const QVariant bracket = store.objectForKey(bracketKey);
    // With no value at all the bracket is a single backslash; a stored empty string is valid and
    // stays empty.
    m_phoneNumberBracket = bracket.isValid() ? store.stringForKey(bracketKey) : QStringLiteral("\\");
    m_ui->bracketText->setText(m_phoneNumberBracket);
    m_useBracket = store.boolForKey(useBracketKey);
    m_ui->bracketCheck->setChecked(m_useBracket);
    m_showNowDialing = store.boolForKey(showNowDialingKey);
    m_ui->showNowDialingCheck->setChecked(m_showNowDialing);
    m_useSpeakerDialing = store.boolForKey(speakerKey);
    m_modemSpeakerMatrix->button(m_useSpeakerDialing ? 1 : 0)->setChecked(true);
    // Noted as shown, not stored: the backslash used for a missing bracket reaches the defaults
    // only if the user edits the field.
    m_shown.show(bracketKey, m_phoneNumberBracket);
    m_shown.show(useBracketKey, m_useBracket);
    m_shown.show(showNowDialingKey, m_showNowDialing);
    m_shown.show(speakerKey, m_useSpeakerDialing);

    // The stored templates, not the registered ones: a new user's pane stores the built-in ones.
    if (store.hasPersistentValue(templatesKey)) {
        HXTextViewCategories::setStringValue(m_ui->phoneNumberTemplatesText, store.stringForKey(templatesKey));
        m_filling = false;
    } else {
        HXTextViewCategories::setStringValue(m_ui->phoneNumberTemplatesText, builtInTemplates());
        m_filling = false;
        // The handler was held off while the text was set, so the built-in templates are stored by
        // this direct call.
        phoneNumberTemplatesTextHit();
    }

    // Entries that are no dictionaries are left out: the pane writes only whole sets.
    m_dialingSetList.clear();
    const QVariant stored = store.objectForKey(listKey);
    // A stored empty list stays empty; the two starting sets appear only when the key has no
    // value.
    if (stored.isValid()) {
        for (const QVariant &entry : stored.toList())
            if (entry.typeId() == QMetaType::QVariantMap)
                m_dialingSetList.append(wholeSet(entry.toMap()));
    } else {
        m_dialingSetList = { makeSet(QCoreApplication::translate("Localizable", "Basic"), QString(), QString(), true),
            makeSet(QCoreApplication::translate("Localizable", "Long Distance"), QStringLiteral("1"), QString(), false) };
    }
    // Noted after the entries were made whole, so dropping a malformed entry or filling in a
    // missing key does not count as the user's edit.
    m_shown.show(listKey, m_dialingSetList);
    reloadTable();
    // No row is selected, which also empties the three text fields.
    selectRow(-1);
    enableControls();
}

void DialingPane::willSelect()
{
    // Shown again: the controls take what is in force now, which another copy of the program may have
    // changed since the pane was last shown.
    if (m_ui && m_selectedBefore)
        awakeFromNib();
    // makeMainView fills the controls itself, so the first selection needs no second filling.
    m_selectedBefore = true;
}

void DialingPane::mainViewDidLoad()
{
    HXNotificationCenter::defaultCenter().post(PreferencesWindowNotification, this);
}

void DialingPane::willUnselect()
{
    // The list has to be stored before the notification, so that whoever reads the defaults on
    // hearing it finds the new sets. The notification is sent even if nothing changed.
    storeList();
    HXNotificationCenter::defaultCenter().post(DialingSetChanged);
}

void DialingPane::didUnselect()
{
    // Takes in bracket text whose editing was not finished when the pane was left.
    prefHit();
    HXNotificationCenter::defaultCenter().removeObserver(this);
}

QWidget *DialingPane::initialKeyView() const
{
    return m_ui ? m_ui->dialingSetName : nullptr;
}

void DialingPane::windowCallback(const QVariantMap &userInfo)
{
    // A notification without a "window" entry gives a null pointer and so clears m_window.
    m_window = userInfo.value(QStringLiteral("window")).value<QObject *>();
}

void DialingPane::prefHit()
{
    if (!m_ui)
        return;
    // Each control writes its own key, and only once the user changed it.
    m_phoneNumberBracket = m_ui->bracketText->text();
    m_shown.storeIfEdited(bracketKey, m_phoneNumberBracket);
    m_useBracket = m_ui->bracketCheck->isChecked();
    m_shown.storeIfEdited(useBracketKey, m_useBracket);
    m_showNowDialing = m_ui->showNowDialingCheck->isChecked();
    m_shown.storeIfEdited(showNowDialingKey, m_showNowDialing);
    enableControls();
}

void DialingPane::phoneNumberTemplatesTextHit()
{
    m_phoneNumberTemplates = HXTextViewCategories::stringValue(m_ui->phoneNumberTemplatesText);
    // Written at each edit without asking m_shown; the m_filling test in the connected handler is
    // what keeps loading from ending here.
    defaults().setString(m_phoneNumberTemplates, templatesKey);
}

void DialingPane::modemSpeakerMatrixHit(int tag)
{
    m_useSpeakerDialing = tag == 1;
    m_shown.storeIfEdited(speakerKey, m_useSpeakerDialing);
}

void DialingPane::helpButtonHit()
{
    HXWorkspace::openHelpPage(QStringLiteral("Qu3PrefsDialing.html"));
}

int DialingPane::selectedRow() const
{
    const QModelIndexList rows = m_ui->dialingSetTable->selectionModel()->selectedRows();
    // -1 stands for no selection, and the callers test for it.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void DialingPane::selectRow(int row)
{
    if (row < 0 || row >= m_dialingSetList.size())
        m_ui->dialingSetTable->clearSelection();
    else
        m_ui->dialingSetTable->selectRow(row);
    // Called directly because the selection model is silent when the selection stays the same, for
    // instance when row 0 is chosen again after its set was replaced. If the signal did come, the
    // second run sets the same texts.
    tableViewSelectionDidChange();
}

void DialingPane::reloadTable()
{
    QTableWidget *table = m_ui->dialingSetTable;
    // Shrinking or clearing the table can alter the selection, and the signal would overwrite the
    // text fields in the middle of the rebuild. Callers settle the selection afterwards.
    const QSignalBlocker blocker(table->selectionModel());
    table->clearContents();
    table->setRowCount(int(m_dialingSetList.size()));
    for (int row = 0; row < m_dialingSetList.size(); ++row) {
        const QVariantMap set = m_dialingSetList.at(row).toMap();
        auto *name = new QTableWidgetItem(text(set, setNameKey));
        name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        auto *mark = new QTableWidgetItem(HXValue::toBool(set.value(isDefaultKey)) ? QStringLiteral("D") : QString());
        mark->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        mark->setTextAlignment(Qt::AlignCenter);
        // The table owns the items from here on and deletes them at the next rebuild.
        table->setItem(row, 0, name);
        table->setItem(row, 1, mark);
    }
}

void DialingPane::tableViewSelectionDidChange()
{
    const int row = selectedRow();
    // Without a selection the set is empty, so the fields are cleared, ready for a new one.
    const QVariantMap set = row >= 0 ? m_dialingSetList.value(row).toMap() : QVariantMap();
    m_ui->dialingSetName->setText(text(set, setNameKey));
    m_ui->dialingPrefix->setText(text(set, prefixKey));
    m_ui->dialingSuffix->setText(text(set, suffixKey));
    enableControls();
}

void DialingPane::enableControls()
{
    // selectedRow() is -1 without a selection, so Change and Remove stay enabled then; pressing
    // them only beeps.
    const bool any = !m_dialingSetList.isEmpty();
    // The first set can be neither changed nor removed: its buttons say so while it is selected.
    const bool editable = any && selectedRow() != 0;
    m_ui->makeDefaultButton->setEnabled(any);
    m_ui->changeItemButton->setEnabled(editable);
    m_ui->removeItemButton->setEnabled(editable);
    m_ui->addItemButton->setEnabled(!m_ui->dialingSetName->text().isEmpty());
}

QStringList DialingPane::preferenceKeys() const
{
    return { useBracketKey, bracketKey };
}

void DialingPane::addItem()
{
    const QString name = m_ui->dialingSetName->text();
    if (name.isEmpty()) {
        HXSound::beep();
        return;
    }
    // The first set of an empty list becomes the default, and later ones are added unmarked. The
    // list is not stored yet.
    m_dialingSetList.append(
        makeSet(name, m_ui->dialingPrefix->text(), m_ui->dialingSuffix->text(), m_dialingSetList.isEmpty()));
    reloadTable();
    selectRow(int(m_dialingSetList.size()) - 1);
}

void DialingPane::makeDefault()
{
    if (m_dialingSetList.isEmpty())
        return;
    const int selected = selectedRow();
    for (int i = 0; i < m_dialingSetList.size(); ++i) {
        QVariantMap set = m_dialingSetList.at(i).toMap();
        // Each set is rewritten, so the mark moves: with row 2 of three selected, counting from 0,
        // sets 0 and 1 lose it and set 2 has it.
        set.insert(isDefaultKey, i == selected);
        // toMap() gave a copy, so the changed set has to be put back into the list.
        m_dialingSetList[i] = set;
    }
    {
        // The same row is selected again without a signal, so text typed into the fields but not
        // yet added survives. The blocker inside reloadTable restores the state it found, so
        // signals stay blocked until this one ends.
        const QSignalBlocker blocker(m_ui->dialingSetTable->selectionModel());
        reloadTable();
        if (selected >= 0)
            m_ui->dialingSetTable->selectRow(selected);
    }
    storeList();
}

void DialingPane::removeItem()
{
    const int selected = selectedRow();
    if (selected <= 0) {
        HXSound::beep(); // the first set stays
        return;
    }
    // The mark must be read before the removal, when the row number still points to this set.
    const bool wasDefault = HXValue::toBool(m_dialingSetList.at(selected).toMap().value(isDefaultKey));
    m_dialingSetList.removeAt(selected);
    reloadTable();
    // Row 0 exists, since only later rows get this far. If the removed set was the default,
    // makeDefault acts on this selection: of A, B and C with B marked, removing B leaves A as the
    // default.
    selectRow(0);
    if (wasDefault)
        makeDefault();
}

void DialingPane::changeItem()
{
    const int selected = selectedRow();
    // The name is checked before anything is removed. addItem refuses an empty name, and by then
    // the old set would already be gone.
    if (selected <= 0 || m_ui->dialingSetName->text().isEmpty()) {
        HXSound::beep();
        return;
    }
    const bool wasDefault = HXValue::toBool(m_dialingSetList.at(selected).toMap().value(isDefaultKey));
    // The fields' values are kept across the removal, which reselects nothing.
    const QString name = m_ui->dialingSetName->text();
    const QString prefix = m_ui->dialingPrefix->text();
    const QString suffix = m_ui->dialingSuffix->text();
    // A change is a removal followed by an addition, so the set moves to the end: changing B in A,
    // B, C gives A, C, B.
    m_dialingSetList.removeAt(selected);
    {
        const QSignalBlocker blocker(m_ui->dialingSetTable->selectionModel());
        reloadTable();
    }
    m_ui->dialingSetName->setText(name);
    m_ui->dialingPrefix->setText(prefix);
    m_ui->dialingSuffix->setText(suffix);
    // Reads the three fields just restored and selects the new row. Row 0 is still in the list, so
    // the set is added unmarked.
    addItem();
    // addItem left the new row selected, so makeDefault gives the mark back to the changed set.
    if (wasDefault)
        makeDefault();
}

void DialingPane::storeList()
{
    // A list the user did not change is not written: another copy may have stored a newer one.
    if (m_shown.storeIfEdited(listKey, m_dialingSetList))
        defaults().synchronize();
}

// The plugin's factory: the bundle's principal class.
class DialboxFactory : public QObject, public HXPreferencePaneFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HXPreferencePaneFactory_iid)
    Q_INTERFACES(HXPreferencePaneFactory)

public:
    HXPreferencePane *makePane(const QString &principalClass, const HXPreferencePaneBundle &bundle) override
    {
        // Another class name yields null. The pane is not kept here, so the caller has the only
        // pointer this function hands out.
        return principalClass == QLatin1String("DialingPane") ? new DialingPane(bundle) : nullptr;
    }
};

#include "DialingPane.moc"
