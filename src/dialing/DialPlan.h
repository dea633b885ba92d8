#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// What a dialer does, as timed steps: waits counted in ticks (1/60 s), writes of bytes to the modem
/// and touch-tones for digits. The dialers build plans; `DialRunner` carries them out.
struct DialStep
{
    enum Kind { Wait, Write, Tones };
    Kind kind = Wait;
    int ticks = 0; ///< Wait
    QByteArray bytes; ///< Write
    QString digits; ///< Tones (the digits' sounds start together with the following wait)

    bool operator==(const DialStep &other) const = default;
};
using DialPlan = QList<DialStep>;

namespace DialPlans {
/// A command longer than this is refused rather than cut (a cut one would lose its ";" and CR).
constexpr int MaximumWrite = 255;
/// The ticks of one touch-tone: the sound and the pause after it.
constexpr int ToneTicks = 14;

/// `ModemDialingDelayTicks` read as text ("125"), kept within 0 to 3600.
int dialingDelayTicks();
/// `ModemStartCallsString` ("atdt").
QString startCallsString();
/// `ModemEndCallsString` ("ath"), written with a CR when the user cancels a dial on its sheet.
QString endCallsString();
/// The dial string without control characters (C0 and DEL), which would end the command early.
QString cleanDialString(const QString &dialString);

DialStep wait(int ticks);
DialStep write(const QByteArray &bytes);
/// Touch-tones for the ASCII digits of `text`, then their ticks; other characters add nothing.
DialPlan tones(const QString &text);

/// The dialer without a sheet: start, dial string, ";" CR LF in one write, then 3 × d ticks.
/// Empty when the command is too long.
DialPlan modemWithoutSheet(const QString &dialString, int delayTicks);
/// The now-dialing sheet: 60 ticks for the opened port, start, dial string, ";" CR, then 3 × d ticks.
DialPlan modemNowDialing(const QString &dialString, int delayTicks);
/// One part of the extension sheet: 90 ticks, "+++", 90 ticks, start, then the part with ";" CR;
/// the last part then waits 3 × d ticks. `first` adds the 60 ticks after the port opened.
DialPlan modemExtension(const QString &part, int delayTicks, bool first, bool last);
/// Whether every write of the plan fits (a refused command gives an empty plan).
bool fits(const DialPlan &plan);
/// The sum of the plan's waits.
int totalTicks(const DialPlan &plan);
} // namespace DialPlans
