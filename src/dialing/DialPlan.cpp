/*
 * Builds dial plans, which are lists of steps that write bytes to a modem, sound tones or wait a
 * number of ticks; nothing is sent from here. The modem builders read the start string from the
 * user defaults at each call and check the finished plan against the write limit. An empty plan
 * means there is nothing that can be dialled.
 */
#include "DialPlan.h"

#include "platform/HXUserDefaults.h"
#include "platform/HXValue.h"

#include <algorithm>

namespace DialPlans {

int dialingDelayTicks()
{
    const QString text = HXUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("ModemDialingDelayTicks"));
    // Read as text, as the modem pane stores it; a negative or huge delay is kept to an hour.
    const qint64 ticks = HXValue::toInteger(text.isEmpty()
            ? HXUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("ModemDialingDelayTicks"))
            : QVariant(text));
    // Clamped while still 64 bits wide, so the cast cannot overflow: -5 gives 0 and 99999 gives
    // 3600.
    return int(std::clamp<qint64>(ticks, 0, 3600));
}

QString startCallsString()
{
    return HXUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("ModemStartCallsString"));
}

QString endCallsString()
{
    return HXUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("ModemEndCallsString"));
}

QString cleanDialString(const QString &dialString)
{
    QString clean;
    clean.reserve(dialString.size());
    // Control characters are dropped because a carriage return inside the number would end the
    // modem command early.
    for (QChar c : dialString)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            clean.append(c);
    return clean;
}

DialStep wait(int ticks)
{
    DialStep step;
    step.kind = DialStep::Wait;
    step.ticks = ticks;
    return step;
}

DialStep write(const QByteArray &bytes)
{
    DialStep step;
    step.kind = DialStep::Write;
    step.bytes = bytes;
    return step;
}

DialPlan tones(const QString &text)
{
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    if (digits.isEmpty())
        return {};
    DialStep step;
    step.kind = DialStep::Tones;
    step.digits = digits;
    // The wait covers the sounding time, so "555-01" becomes the digits "55501" and a wait of five
    // times ToneTicks.
    return { step, wait(ToneTicks * int(digits.size())) };
}

namespace {
DialPlan checked(const DialPlan &plan)
{
    // An oversized plan is dropped whole, since a shortened command could dial a different number.
    return fits(plan) ? plan : DialPlan();
}
} // namespace

DialPlan modemWithoutSheet(const QString &dialString, int delayTicks)
{
    return checked({ write((startCallsString() + dialString + QStringLiteral(";\r\n")).toUtf8()), wait(3 * delayTicks) });
}

DialPlan modemNowDialing(const QString &dialString, int delayTicks)
{
    return checked(
        { wait(60), write((startCallsString() + dialString + QStringLiteral(";\r")).toUtf8()), wait(3 * delayTicks) });
}

DialPlan modemExtension(const QString &part, int delayTicks, bool first, bool last)
{
    DialPlan plan;
    if (first)
        plan.append(wait(60));
    // "+++" with silence on both sides is the Hayes escape to command mode; without the pauses the
    // modem may take it as data. With a delay of 60, a part that is both first and last waits 60 +
    // 90 + 90 + 180 = 420 ticks.
    plan.append({ wait(90), write("+++"), wait(90), write(startCallsString().toUtf8()),
        write((part + QStringLiteral(";\r")).toUtf8()) });
    if (last)
        plan.append(wait(3 * delayTicks));
    return checked(plan);
}

bool fits(const DialPlan &plan)
{
    // The limit applies to each write by itself, in UTF-8 bytes and not characters; exactly
    // MaximumWrite still fits.
    for (const DialStep &step : plan)
        if (step.kind == DialStep::Write && step.bytes.size() > MaximumWrite)
            return false;
    return true;
}

int totalTicks(const DialPlan &plan)
{
    int ticks = 0;
    // Tone steps add nothing here, because tones() puts their duration in the wait that follows.
    for (const DialStep &step : plan)
        if (step.kind == DialStep::Wait)
            ticks += step.ticks;
    return ticks;
}

} // namespace DialPlans
