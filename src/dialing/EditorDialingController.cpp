/*
 * Carries a dial from the request to the closed port, either as modem commands or as tones from
 * the speaker. A dial without a sheet goes through runDetached(), where the completion callback
 * disposes of both the runner and the port. The two sheets instead keep one runner and one port as
 * members, and success, a failed write and Cancel alike pass through endDial(). Modem dials take
 * their port from openForDialing(), and whoever receives it must delete it, because a port left
 * open makes the next dial on that modem beep.
 */
#include "EditorDialingController.h"

#include "DialPlan.h"
#include "DialRunner.h"
#include "SerialPort.h"

#include "controllers/HXSound.h"
#include "controllers/HXAlert.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace {
QString tr_(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

// A dial of its own: the runner lives until its plan is done.
void runDetached(const DialPlan &plan, SerialPort *port, QWidget *window, const QString &modemPath)
{
    // Owned by the application rather than the window, so closing the window does not stop a dial;
    // the guarded pointer turns null if the window goes first.
    auto *runner = new DialRunner(QCoreApplication::instance());
    QPointer<QWidget> guard(window);
    runner->run(plan, port, [runner, port, guard, modemPath](bool ok, const QString &error) {
        delete port; // restores the device and closes it
        if (!ok)
            EditorDialingController::reportModemFailure(guard, tr_("The modem stopped taking the number"), modemPath, error);
        // Deleted later because this callback is called from the runner's own step(), for an empty
        // plan even before run() has returned.
        runner->deleteLater();
    });
}
} // namespace

void EditorDialingController::reportModemFailure(
    QWidget *window, const QString &title, const QString &modemPath, const QString &reason)
{
    HXAlert::beginSheet(window, HXAlert::Critical, title, modemPath + QStringLiteral(": ") + reason,
        QCoreApplication::translate("Shared", "OK"), QString(), QString(), {});
}

void EditorDialingController::writeEndOfCall(SerialPort *port)
{
    const QString end = DialPlans::endCallsString();
    if (port && !end.isEmpty())
        port->writeToPort((end + QLatin1Char('\r')).toUtf8());
}

SerialPort *EditorDialingController::openForDialing(const QString &modemPath, QWidget *window)
{
    if (SerialPort::isOpen(modemPath)) {
        HXSound::beep(); // one dial at a time on a modem
        return nullptr;
    }
    QString error;
    SerialPort *port = SerialPort::openSerialPort(modemPath, &error);
    if (!port)
        reportModemFailure(window, tr_("The modem could not be opened"), modemPath, error);
    return port;
}

void EditorDialingController::dialPhoneNumber(
    const QString &dialString, const QString &modemPath, bool useSpeakerDialing, QWidget *window)
{
    if (useSpeakerDialing) {
        doSpeakerDialing(dialString);
        return;
    }
    const DialPlan plan = DialPlans::modemWithoutSheet(dialString, DialPlans::dialingDelayTicks());
    if (plan.isEmpty()) {
        HXSound::beep(); // a command the modem would cut short
        return;
    }
    if (SerialPort *port = openForDialing(modemPath, window))
        runDetached(plan, port, window, modemPath);
}

void EditorDialingController::doSpeakerDialing(const QString &text)
{
    const DialPlan plan = DialPlans::tones(text);
    if (!plan.isEmpty())
        runDetached(plan, nullptr, nullptr, QString());
}

void EditorDialingController::doDirectPhoneDialing(const QString &text, const QString &modemPath, QWidget *window)
{
    SerialPort *port = openForDialing(modemPath, window);
    if (!port)
        return;
    // Without digits the plan is empty and the runner finishes at once, which closes the port
    // again straight away.
    DialPlan plan = DialPlans::tones(text);
    runDetached(plan, port, window, modemPath);
}

// The now-dialing sheet.

NumberBeingDialedController::NumberBeingDialedController()
    : m_runner(new DialRunner(this))
{
}

NumberBeingDialedController::~NumberBeingDialedController()
{
    delete m_port;
}

void NumberBeingDialedController::setup()
{
    m_nowDialingField = outlet<QLabel>("nowDialingField");
}

bool NumberBeingDialedController::isDialing() const
{
    return m_runner->isRunning();
}

void NumberBeingDialedController::dialPhoneShowingNumber(
    const QString &dialString, QWidget *window, const QString &modemPath, bool useSpeakerDialing)
{
    m_useSpeakerDialing = useSpeakerDialing;
    m_modemPath = modemPath;
    DialPlan plan;
    if (useSpeakerDialing) {
        plan = DialPlans::tones(dialString);
    } else {
        plan = DialPlans::modemNowDialing(dialString, DialPlans::dialingDelayTicks());
        if (plan.isEmpty()) {
            HXSound::beep();
            return;
        }
        // A modem that cannot be opened is reported; no sheet pretends to dial.
        m_port = EditorDialingController::openForDialing(modemPath, window);
        if (!m_port)
            return;
    }
    // The sheet comes up before the plan runs: a speaker dial without digits completes inside
    // run(), and endDial() must then find a sheet to close.
    beginSheetModalForWindow(window, this,
        [this](HXSheetController *sheet, int returnCode, const QVariant &) { dialExtensionsDidEnd(sheet, returnCode); });
    m_nowDialingField->setText(dialString);
    repaint();
    QPointer<QWidget> guard(window);
    m_runner->run(plan, m_port, [this, guard](bool ok, const QString &error) {
        // The last wait is over: the port closes without a hang-up, so a call not yet answered stays.
        const QString path = m_modemPath;
        endDial();
        if (!ok)
            EditorDialingController::reportModemFailure(
                guard, QCoreApplication::translate("Localizable", "The modem stopped taking the number"), path, error);
    });
}

void NumberBeingDialedController::cancel()
{
    // The runner is stopped first so that no step of the plan can write after the end-of-call
    // string; the port must stay open until that string is out.
    m_runner->cancel();
    if (!m_useSpeakerDialing)
        EditorDialingController::writeEndOfCall(m_port);
    endDial();
}

void NumberBeingDialedController::endDial()
{
    m_runner->cancel();
    delete m_port;
    m_port = nullptr;
    m_modemPath.clear();
    // Calls the base class by name: a plain cancel() would reach the override, which calls
    // endDial() again without end.
    HXSheetController::cancel();
}

// The extension sheet.

DialExtensionsSheetController::DialExtensionsSheetController()
    : m_runner(new DialRunner(this))
{
}

DialExtensionsSheetController::~DialExtensionsSheetController()
{
    delete m_port;
}

void DialExtensionsSheetController::setup()
{
    m_nowDialingField = outlet<QLabel>("nowDialingField");
    m_nextNumberField = outlet<QLabel>("nextNumberField");
    m_dialNextButton = outlet<QPushButton>("dialNextButton");
    m_dialNextButton->setDefault(true);
    m_dialNextButton->setAutoDefault(true);
    connect(m_dialNextButton, &QPushButton::clicked, this, [this] { dialNextNumber(); });
}

bool DialExtensionsSheetController::isDialing() const
{
    return m_runner->isRunning();
}

void DialExtensionsSheetController::dialExtensions(
    const QStringList &parts, QWidget *window, const QString &modemPath, bool useSpeakerDialing)
{
    m_useSpeakerDialing = useSpeakerDialing;
    // dialNextNumber() counts up before it dials, so -1 makes part 0 the first.
    m_currentNumberIndex = -1;
    m_numberCount = int(parts.size());
    m_modemPath = modemPath;
    m_numberArray = parts;
    m_window = window;
    if (!useSpeakerDialing) {
        // Every part is tried before the port opens, so a third part that is too long refuses the
        // dial before the first has gone out. The delay and the last-part flag change just the
        // waits, not the length of a command, so 0 and false do here.
        for (qsizetype i = 0; i < parts.size(); ++i)
            if (DialPlans::modemExtension(parts.at(i), 0, i == 0, false).isEmpty()) {
                HXSound::beep();
                return;
            }
        m_port = EditorDialingController::openForDialing(modemPath, window);
        if (!m_port)
            return;
    }
    beginSheetModalForWindow(window, this,
        [this](HXSheetController *sheet, int returnCode, const QVariant &) { dialExtensionsDidEnd(sheet, returnCode); });
    m_nowDialingField->clear();
    m_nextNumberField->clear();
    repaint();
    dialNextNumber();
}

void DialExtensionsSheetController::dialNextNumber()
{
    if (m_runner->isRunning())
        return; // Dial Next waits for the part being dialled
    ++m_currentNumberIndex;
    // With two parts the index runs 0, 1; the end of part 1 closes the sheet through
    // partDialled(), so this branch takes a list without parts or a call made after the last one.
    if (m_currentNumberIndex >= m_numberCount) {
        endDial();
        return;
    }
    const QString part = m_numberArray.at(m_currentNumberIndex);
    const bool last = m_currentNumberIndex == m_numberCount - 1;
    m_nowDialingField->setText(part);
    m_nextNumberField->setText(last ? QString() : m_numberArray.at(m_currentNumberIndex + 1));
    // Stays off until partDialled() turns it on again, which it does not do after the last part.
    m_dialNextButton->setEnabled(false);
    repaint();
    // The same port serves all parts; just the first modem plan includes the wait after opening,
    // and just the last one the dialing delay.
    const DialPlan plan = m_useSpeakerDialing
        ? DialPlans::tones(part)
        : DialPlans::modemExtension(part, DialPlans::dialingDelayTicks(), m_currentNumberIndex == 0, last);
    m_runner->run(plan, m_port, [this, last](bool ok, const QString &error) { partDialled(ok, error, last); });
}

void DialExtensionsSheetController::partDialled(bool ok, const QString &error, bool last)
{
    if (!ok) {
        // Path and window are taken out first, since endDial() clears the path and closes the
        // sheet.
        const QString path = m_modemPath;
        QPointer<QWidget> window = m_window;
        endDial();
        EditorDialingController::reportModemFailure(
            window, QCoreApplication::translate("Localizable", "The modem stopped taking the number"), path, error);
        return;
    }
    if (last) {
        // As after a plain dial: the port is closed, nothing written.
        endDial();
        return;
    }
    // The runner has already marked itself idle when it calls back, so a click now gets past the
    // check in dialNextNumber().
    m_dialNextButton->setEnabled(true);
    m_dialNextButton->setFocus();
}

void DialExtensionsSheetController::cancel()
{
    m_runner->cancel();
    if (!m_useSpeakerDialing)
        EditorDialingController::writeEndOfCall(m_port);
    endDial();
}

void DialExtensionsSheetController::endDial()
{
    m_runner->cancel();
    delete m_port;
    m_port = nullptr;
    m_modemPath.clear();
    m_numberArray.clear();
    HXSheetController::cancel();
}
