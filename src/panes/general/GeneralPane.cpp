/*
 * Shows check boxes and a date format list and keeps them in step with the user defaults.
 * makeMainView builds the page and a table from check box to key; willSelect then fills the
 * controls from the values in force and notes in m_shown what they show. A click leads to checkHit
 * or dateFormatHit, which pass the new value through m_shown to be stored. Before the view is made
 * there is no m_ui, and willSelect does nothing.
 */
#include "GeneralPane.h"

#include "ui_GeneralPane.h"

#include "PaneDefaults.h"
#include "PaneHelpKey.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXWorkspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QSignalBlocker>

namespace {
const QString dateFormatKey = QStringLiteral("GeneralDateTimeFormat");
const QString timeKey = QStringLiteral("GeneralTimeInDateStamp");
const QString alternatingKey = QStringLiteral("GeneralUseAlternatingColors");

QString text(const char *english)
{
    return QCoreApplication::translate("GeneralPane", english);
}

HXUserDefaults &defaults()
{
    return HXUserDefaults::standardUserDefaults();
}
} // namespace

GeneralPane::GeneralPane(const HXPreferencePaneBundle &bundle)
    : HXPreferencePane(bundle)
{
}

// Defined here, where Ui::GeneralPane is a complete type: the header only forward-declares it, and
// the unique_ptr could not delete it there.
GeneralPane::~GeneralPane() = default;

QWidget *GeneralPane::makeMainView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::GeneralPane>();
    m_ui->setupUi(view);
    view->setObjectName(QStringLiteral("GeneralPaneView"));
    m_switches = {
        { m_ui->caseSensitiveCheck, { QStringLiteral("GeneralCaseSensitiveSearch") } },
        { m_ui->highlightFindFieldCheck, { QStringLiteral("GeneralHighlightFindField") } },
        { m_ui->highlightFieldTextCheck, { QStringLiteral("GeneralHighlightFieldText") } },
        { m_ui->spellCheck, { QStringLiteral("GeneralSpellCheckerOff"), true } },
        { m_ui->alternatingColorsCheck, { alternatingKey } },
        { m_ui->timeInDateStampCheck, { timeKey } },
        { m_ui->showSecondsCheck, { QStringLiteral("GeneralShowSecondsInTimeStamp") } },
        { m_ui->quitAfterLastFileCheck, { QStringLiteral("GeneralQuitAfterLastFile") } },
    };
    // The date stamp's date styles; any other stored value means no date.
    QComboBox *formats = m_ui->dateFormatPopup;
    // Each item carries the stored number as its data, and the numbers do not follow the list
    // order: Medium is the second item but stores 3. Look items up by data, not by index.
    formats->addItem(text("Short"), qint64(1));
    formats->addItem(text("Medium"), qint64(3));
    formats->addItem(text("Long"), qint64(2));
    formats->addItem(text("Full"), qint64(4));
    formats->insertSeparator(formats->count());
    formats->addItem(text("No date"), qint64(0));

    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it) {
        QCheckBox *check = it.key();
        // clicked comes from the user and not from setChecked, so filling the page in willSelect
        // stores nothing.
        connect(check, &QCheckBox::clicked, this, [this, check] { checkHit(check); });
    }
    connect(formats, &QComboBox::activated, this, [this] { dateFormatHit(); });
    connect(m_ui->helpButton, &QPushButton::clicked, this, [this] { helpButtonHit(); });
    new PaneHelpKey(view, m_ui->helpButton);
    setInitialKeyView(m_ui->caseSensitiveCheck);
    // Needs the switch table and the list's items, so it comes after both.
    willSelect();
    return view;
}

void GeneralPane::willSelect()
{
    // What is in force now: the keys may have changed while the pane was not shown.
    if (!m_ui)
        return;
    PaneDefaults::ShownValues::refresh();
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it) {
        const bool value = defaults().boolForKey(it->key);
        // The comparison flips inverted keys: a stored true for the spell checker key gives true
        // != true, an unticked box.
        it.key()->setChecked(value != it->inverted);
        m_shown.show(it->key, value);
    }
    const int index = m_ui->dateFormatPopup->findData(defaults().integerForKey(dateFormatKey));
    m_ui->dateFormatPopup->setCurrentIndex(index >= 0 ? index : m_ui->dateFormatPopup->findData(qint64(0)));
    // Notes the number shown, not the one stored: a stored 7 matches no item, shows as "No date"
    // and is noted as 0.
    m_shown.show(dateFormatKey, m_ui->dateFormatPopup->currentData().toLongLong());
    enableControls();
}

void GeneralPane::checkHit(QCheckBox *check)
{
    const Switch key = m_switches.value(check);
    if (key.key.isEmpty())
        return;
    // Read before storing, so that the notification goes out only if the value in force really
    // changed.
    const bool before = defaults().boolForKey(key.key);
    // The flip of willSelect in reverse: ticking the spell checker box gives true != true, so its
    // key gets false.
    m_shown.storeIfEdited(key.key, check->isChecked() != key.inverted);
    // The datafile windows recolour their tables at once.
    if (key.key == alternatingKey && before != defaults().boolForKey(key.key))
        HXNotificationCenter::defaultCenter().post(UseAlternatingColorChanged);
    enableControls();
}

void GeneralPane::dateFormatHit()
{
    m_shown.storeIfEdited(dateFormatKey, m_ui->dateFormatPopup->currentData().toLongLong());
}

void GeneralPane::enableControls()
{
    // Only dims the box; its tick and its stored key stay as they are.
    m_ui->showSecondsCheck->setEnabled(m_ui->timeInDateStampCheck->isChecked());
}

void GeneralPane::helpButtonHit()
{
    HXWorkspace::openHelpPage(QStringLiteral("Qu3PrefsGeneral.html"));
}

// The plugin's factory: the bundle's principal class.
class GeneralFactory : public QObject, public HXPreferencePaneFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HXPreferencePaneFactory_iid)
    Q_INTERFACES(HXPreferencePaneFactory)

public:
    HXPreferencePane *makePane(const QString &principalClass, const HXPreferencePaneBundle &bundle) override
    {
        return principalClass == QLatin1String("GeneralPane") ? new GeneralPane(bundle) : nullptr;
    }
};

#include "GeneralPane.moc"
