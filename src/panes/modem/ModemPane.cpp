/*
 * Lets the user name a serial port, two command strings and a dialing delay, and stores them in
 * the user defaults. fill loads the controls and notes in m_shown what they show; it runs when the
 * view is made and again each time the pane is selected. Edits reach modemPathHit and commandsHit,
 * which store a value only where it differs from what was noted, and didUnselect calls both once
 * more for text still being typed. showPathNote keeps the two hints beside the controls up to
 * date.
 */
#include "ModemPane.h"

#include "ui_ModemPane.h"

#include "PaneDefaults.h"
#include "PaneHelpKey.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXWorkspace.h"

#include <QCollator>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

namespace {
const QString pathKey = QStringLiteral("ModemPreferredPath");
const QString nameKey = QStringLiteral("ModemPreferredName");
const QString startKey = QStringLiteral("ModemStartCallsString");
const QString endKey = QStringLiteral("ModemEndCallsString");
const QString delayKey = QStringLiteral("ModemDialingDelayTicks");

QString text(const char *english)
{
    return QCoreApplication::translate("ModemPane", english);
}

HXUserDefaults &defaults()
{
    return HXUserDefaults::standardUserDefaults();
}
} // namespace

ModemPane::ModemPane(const HXPreferencePaneBundle &bundle)
    : HXPreferencePane(bundle)
{
}

// Stays in this file because deleting m_ui needs the full Ui::ModemPane type.
ModemPane::~ModemPane() = default;

QStringList ModemPane::serialDevices(const QString &folder)
{
    const QDir dir(folder);
    // QDir::System is what lets device nodes through: they are not regular files, so QDir::Files
    // alone would leave them out.
    QStringList names = dir.entryList({ QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*") },
        QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    // ttyS2 before ttyS10, as a user counts them.
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(
        names.begin(), names.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    QStringList paths;
    for (const QString &name : std::as_const(names))
        paths.append(dir.filePath(name));
    return paths;
}

QWidget *ModemPane::makeMainView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::ModemPane>();
    m_ui->setupUi(view);
    view->setObjectName(QStringLiteral("ModemPaneView"));
    // lineEdit() is null unless the combo box is editable, so the form must keep modemPath
    // editable.
    m_ui->modemPath->lineEdit()->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    m_ui->modemPath->lineEdit()->setAccessibleName(m_ui->modemPath->accessibleName());

    // What the dialers use when nothing is stored, shown as each field's empty text.
    const QVariantMap registered = defaults().registeredDefaults();
    m_ui->startText->setPlaceholderText(registered.value(startKey).toString());
    m_ui->endText->setPlaceholderText(registered.value(endKey).toString());
    // The spin box shows this text in place of the number when it stands at its minimum.
    m_ui->delaySpin->setSpecialValueText(text("none"));
    // Comes before the connections, so the first filling calls no handler.
    fill();

    connect(m_ui->modemPath->lineEdit(), &QLineEdit::editingFinished, this, [this] { modemPathHit(); });
    connect(m_ui->modemPath, &QComboBox::activated, this, [this] { modemPathHit(); });
    // Typing only refreshes the hint; the path is stored when editing finishes or a port is picked
    // from the list.
    connect(m_ui->modemPath, &QComboBox::editTextChanged, this, [this] { showPathNote(); });
    connect(m_ui->startText, &QLineEdit::editingFinished, this, [this] { commandsHit(); });
    connect(m_ui->endText, &QLineEdit::editingFinished, this, [this] { commandsHit(); });
    // Unlike the signals of the text fields, valueChanged also comes from setValue in code, which
    // is why fill blocks it.
    connect(m_ui->delaySpin, &QSpinBox::valueChanged, this, [this] { commandsHit(); });
    connect(m_ui->helpButton, &QPushButton::clicked, this, [this] { helpButtonHit(); });
    new PaneHelpKey(view, m_ui->helpButton);
    setInitialKeyView(m_ui->modemPath);
    return view;
}

void ModemPane::fill()
{
    PaneDefaults::ShownValues::refresh();
    const QString start = PaneDefaults::string(startKey);
    const QString end = PaneDefaults::string(endKey);
    const qint64 delay = defaults().integerForKey(delayKey);
    const QString path = PaneDefaults::string(pathKey);
    {
        // Without this, setValue would run commandsHit before the new values are noted below, and
        // it would compare the fields with old notes.
        const QSignalBlocker blockDelay(m_ui->delaySpin);
        const QSignalBlocker blockPath(m_ui->modemPath);
        m_ui->startText->setText(start);
        m_ui->endText->setText(end);
        m_ui->delaySpin->setValue(int(delay));
        // A modem plugged in since the pane was last shown is listed.
        m_ui->modemPath->clear();
        // Adding items to an empty combo box makes the first one current and puts it in the edit
        // field, so the stored path has to be set afterwards.
        m_ui->modemPath->addItems(serialDevices());
        m_ui->modemPath->setEditText(path);
    }
    m_shown.show(startKey, start);
    m_shown.show(endKey, end);
    // Taken back from the spin box, which limits the value to its range; a stored delay outside it
    // then does not look like an edit.
    m_shown.show(delayKey, qint64(m_ui->delaySpin->value()));
    // Trimmed as in modemPathHit, so that blanks around a stored path do not count as a change.
    m_shown.show(pathKey, path.trimmed());
    // The blocked signals did not refresh the hints, so it is done here.
    showPathNote();
}

void ModemPane::showPathNote()
{
    const QString path = m_ui->modemPath->currentText().trimmed();
    QString note;
    // Empty text asks for a port, worded by whether the list has any. A path that exists leaves
    // the note empty; whether the port can be opened is not tested.
    if (path.isEmpty())
        note = m_ui->modemPath->count() ? text("Choose the port of your modem, or type its path.")
                                        : text("No serial port was found. Type the path of your modem's port.");
    else if (!QFileInfo::exists(path))
        note = text("There is no port at this path now.");
    m_ui->pathNote->setText(note);
    // With nothing to say the hint is not there: an empty label would be read out by its box's title.
    m_ui->pathNote->setVisible(!note.isEmpty());
    // For example, 10 ticks give 10 * 3 / 60.0 = 0.5 s; dividing by the integer 60 would give 0.
    const int ticks = m_ui->delaySpin->value();
    // The dialers wait three times the delay after dialing; a tick is 1/60 second.
    m_ui->delayNote->setText(text("waits %1 s after dialing").arg(QLocale().toString(ticks * 3 / 60.0, 'f', 1)));
}

void ModemPane::willSelect()
{
    // What is in force now: another copy of the program may have changed it since the pane was shown.
    if (m_ui)
        fill();
}

void ModemPane::didUnselect()
{
    // Leaving the pane may not have ended the editing of a field, so what it holds now is stored
    // here. Both calls return at once if the view was never made.
    modemPathHit();
    commandsHit();
}

void ModemPane::modemPathHit()
{
    if (!m_ui)
        return;
    const QString path = m_ui->modemPath->currentText().trimmed();
    // The name follows the path and is written only along with it: "/dev/ttyUSB0" gives "ttyUSB0",
    // and an empty path gives an empty name.
    if (m_shown.storeIfEdited(pathKey, path))
        PaneDefaults::storeIfChanged(nameKey, path.isEmpty() ? QString() : QFileInfo(path).fileName());
    showPathNote();
}

void ModemPane::commandsHit()
{
    if (!m_ui)
        return;
    for (const auto &[key, field] : { std::pair { startKey, m_ui->startText }, std::pair { endKey, m_ui->endText } }) {
        // An untouched field is skipped before the test for empty text, so an empty field the user
        // did not change removes nothing.
        if (!m_shown.edited(key, field->text()))
            continue;
        // An emptied field gives the command back to what the program uses when none is set.
        if (field->text().isEmpty()) {
            // Notes the empty text as shown, so that the next call, such as the one from
            // didUnselect, does not take it for a new edit.
            m_shown.show(key, field->text());
            if (defaults().hasPersistentValue(key))
                defaults().removeObjectForKey(key);
            continue;
        }
        m_shown.storeIfEdited(key, field->text());
    }
    m_shown.storeIfEdited(delayKey, qint64(m_ui->delaySpin->value()));
    showPathNote();
}

void ModemPane::helpButtonHit()
{
    HXWorkspace::openHelpPage(QStringLiteral("Qu3PrefsModem.html"));
}

// The plugin's factory: the bundle's principal class.
class LineboxFactory : public QObject, public HXPreferencePaneFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HXPreferencePaneFactory_iid)
    Q_INTERFACES(HXPreferencePaneFactory)

public:
    HXPreferencePane *makePane(const QString &principalClass, const HXPreferencePaneBundle &bundle) override
    {
        // The name must match exactly; for any other the caller gets null.
        return principalClass == QLatin1String("ModemPane") ? new ModemPane(bundle) : nullptr;
    }
};

#include "ModemPane.moc"
