#pragma once

#include <QByteArray>
#include <QString>

/// Touch-tones: the sounds "n222s_0" … "n222s_9" made as the telephone's tone pairs, and where they
/// are played.
namespace ToneGenerator {
constexpr int SampleRate = 8000;
/// The samples of one 14-tick slot of tone, about 150 ms; the rest of the slot is silence.
constexpr int ToneSamples = SampleRate * 150 / 1000;
/// The two frequencies of a digit's tone; false for anything but 0 to 9.
bool frequencies(QChar digit, int *low, int *high);
/// The first sample of slot `index` (slots are 14 ticks each).
qsizetype slotStart(qsizetype index);
/// One stream for the digits of `text` (signed 16-bit, mono, at SampleRate): per digit its slot,
/// tone then silence; other characters add nothing.
QByteArray render(const QString &text);
/// The name of a digit's sound ("n222s_5").
QString soundName(QChar digit);
} // namespace ToneGenerator

/// Plays a stream of samples without blocking the caller.
class ToneSink
{
public:
    virtual ~ToneSink() = default;
    virtual void play(const QByteArray &samples) = 0;

    /// The sound device's sink (ALSA's default device; silence where there is none).
    static ToneSink *shared();
    static void setShared(ToneSink *sink);
};
