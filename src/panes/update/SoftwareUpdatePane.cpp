/*
 * Shows and stores how the program looks for updates, and shows the state of the last check.
 * willSelect fills the controls from the user defaults and notes their values in m_shown; prefHit
 * serves all three settings and stores those that differ from the notes. The check itself is only
 * requested, by a notification from checkNowHit. Its progress comes back through the status,
 * message and time keys, which showStatus reads whenever one of the two observers set up in the
 * constructor calls it.
 */
#include "SoftwareUpdatePane.h"

#include "ui_SoftwareUpdatePane.h"

#include "PaneDefaults.h"
#include "PaneHelpKey.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXWorkspace.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLocale>
#include <QSignalBlocker>

namespace {
const QString modeKey = QStringLiteral("SoftwareUpdateMode");
const QString frequencyKey = QStringLiteral("SoftwareUpdateFrequency");
const QString levelKey = QStringLiteral("SoftwareUpdateLevel");
// This key and the two below are only read here, for the status text.
const QString statusKey = QStringLiteral("SoftwareUpdateStatus");
const QString messageKey = QStringLiteral("SoftwareUpdateLastMessage");
const QString lastCheckKey = QStringLiteral("SoftwareUpdateLastCheck");

QString text(const char *english)
{
    return QCoreApplication::translate("SoftwareUpdatePane", english);
}

HXUserDefaults &defaults()
{
    return HXUserDefaults::standardUserDefaults();
}

// Shows `value` in `popup`: the item holding it, else the one holding `otherwise`.
void selectData(QComboBox *popup, qint64 value, qint64 otherwise)
{
    int index = popup->findData(value);
    // If neither value has an item, the index stays -1 and the popup shows no choice.
    if (index < 0)
        index = popup->findData(otherwise);
    popup->setCurrentIndex(index);
}
} // namespace

SoftwareUpdatePane::SoftwareUpdatePane(const HXPreferencePaneBundle &bundle)
    : HXPreferencePane(bundle)
{
    auto &center = HXNotificationCenter::defaultCenter();
    // The observers are in place before the view is, so showStatus has to cope with a null m_ui.
    center.addObserver(this, HXUpdateResetStatus, nullptr, [this](const HXNotification &) { showStatus(); });
    // The time of the last check is stored after the status that announces its end.
    center.addObserver(this, HXUserDefaults::DidChangeNotification, nullptr, [this](const HXNotification &note) {
        // Each change in the defaults may arrive here, those stored by this pane among them; only
        // the time of the last check calls for a new status.
        if (note.userInfo.value(QStringLiteral("Key")).toString() == lastCheckKey)
            showStatus();
    });
}

SoftwareUpdatePane::~SoftwareUpdatePane()
{
    // The observers hold this pane's pointer, so they must be gone before the object is.
    HXNotificationCenter::defaultCenter().removeObserver(this);
}

QWidget *SoftwareUpdatePane::makeMainView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::SoftwareUpdatePane>();
    m_ui->setupUi(view);
    view->setObjectName(QStringLiteral("SoftwareUpdatePaneView"));
    // The intervals of the automatic check: 0 a day, 2 four weeks, any other value a week.
    m_ui->frequencyPopup->addItem(text("Daily"), qint64(0));
    m_ui->frequencyPopup->addItem(text("Weekly"), qint64(1));
    m_ui->frequencyPopup->addItem(text("Every four weeks"), qint64(2));
    m_ui->levelPopup->addItem(text("General releases only"), qint64(0));
    m_ui->levelPopup->addItem(text("Beta releases too"), qint64(1));

    // clicked and activated come from the user alone, so willSelect can set the controls without
    // calling prefHit.
    connect(m_ui->automaticCheck, &QCheckBox::clicked, this, [this] { prefHit(); });
    connect(m_ui->frequencyPopup, &QComboBox::activated, this, [this] { prefHit(); });
    connect(m_ui->levelPopup, &QComboBox::activated, this, [this] { prefHit(); });
    connect(m_ui->checkNowButton, &QPushButton::clicked, this, [this] { checkNowHit(); });
    connect(m_ui->helpButton, &QPushButton::clicked, this, [this] { helpButtonHit(); });
    new PaneHelpKey(view, m_ui->helpButton);
    setInitialKeyView(m_ui->checkNowButton);
    // The popups must have their items by now, as willSelect selects by item data.
    willSelect();
    return view;
}

void SoftwareUpdatePane::willSelect()
{
    if (!m_ui)
        return;
    PaneDefaults::ShownValues::refresh();
    // Only 1 counts as automatic; any other stored mode shows an unticked box.
    m_ui->automaticCheck->setChecked(defaults().integerForKey(modeKey) == 1);
    // A stored value without an item, such as 5, shows as "Weekly".
    selectData(m_ui->frequencyPopup, defaults().integerForKey(frequencyKey), 1);
    // Everything but 1 is turned into 0 first, so an unknown level shows as "General releases
    // only".
    selectData(m_ui->levelPopup, defaults().integerForKey(levelKey) == 1 ? 1 : 0, 0);
    // The notes are taken from the controls, not from the defaults: a stored mode of 2 is noted as
    // 0, so a click on another control does not make it look edited.
    m_shown.show(modeKey, shownMode());
    m_shown.show(frequencyKey, m_ui->frequencyPopup->currentData().toLongLong());
    m_shown.show(levelKey, m_ui->levelPopup->currentData().toLongLong());
    enableControls();
    showStatus();
}

void SoftwareUpdatePane::prefHit()
{
    if (!m_ui)
        return;
    // Only the control the user changed is written.
    m_shown.storeIfEdited(modeKey, shownMode());
    m_shown.storeIfEdited(frequencyKey, m_ui->frequencyPopup->currentData().toLongLong());
    m_shown.storeIfEdited(levelKey, m_ui->levelPopup->currentData().toLongLong());
    enableControls();
}

qint64 SoftwareUpdatePane::shownMode() const
{
    // Uses m_ui unchecked; both callers have tested it before. The number has the same form in the
    // note and in the store, so the two can be compared.
    return m_ui->automaticCheck->isChecked() ? 1 : 0;
}

void SoftwareUpdatePane::enableControls()
{
    // Dims only the interval and its label; the release level can be changed with the automatic
    // check off too.
    const bool automatic = m_ui->automaticCheck->isChecked();
    m_ui->frequencyPopup->setEnabled(automatic);
    m_ui->frequencyLabel->setEnabled(automatic);
}

void SoftwareUpdatePane::checkNowHit()
{
    // Returns without waiting for a result; the status text changes later, through the observers.
    HXNotificationCenter::defaultCenter().post(CheckForUpdates);
}

void SoftwareUpdatePane::showStatus()
{
    if (!m_ui)
        return;
    // A stored message comes first; the status number matters only while there is none, and then 1
    // means that a check is running.
    QString message = PaneDefaults::string(messageKey);
    if (message.isEmpty())
        message = defaults().integerForKey(statusKey) == 1 ? text("Checking for new software...")
                                                           : text("No check has been made yet.");
    m_ui->statusMessage->setText(message);
    const QDateTime last = defaults().dateForKey(lastCheckKey);
    // Converted before it is split into date and time, since the day can change: 23:30 UTC is
    // 01:30 on the next day at UTC+2.
    const QDateTime local = last.toLocalTime();
    // A time that was never stored gives an invalid date, shown as "Never". The "%1, %2" goes
    // through translation, so a language can order date and time its own way.
    m_ui->lastCheckText->setText(last.isValid()
            ? text("%1, %2").arg(QLocale().toString(local.date(), QLocale::LongFormat),
                QLocale().toString(local.time(), QLocale::ShortFormat))
            : text("Never"));
}

void SoftwareUpdatePane::helpButtonHit()
{
    HXWorkspace::openHelpPage(QStringLiteral("Qu3PrefsUpdate.html"));
}

// The plugin's factory: the bundle's principal class.
class FreshboxFactory : public QObject, public HXPreferencePaneFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HXPreferencePaneFactory_iid)
    Q_INTERFACES(HXPreferencePaneFactory)

public:
    HXPreferencePane *makePane(const QString &principalClass, const HXPreferencePaneBundle &bundle) override
    {
        // Makes a pane for this one class name and answers null to others.
        return principalClass == QLatin1String("SoftwareUpdatePane") ? new SoftwareUpdatePane(bundle) : nullptr;
    }
};

#include "SoftwareUpdatePane.moc"
