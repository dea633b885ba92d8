#include "ToneSink.h"

#include "platform/HXSystemLog.h"

#include <QThreadPool>

#include <alsa/asoundlib.h>
#include <cmath>

namespace ToneGenerator {

bool frequencies(QChar digit, int *low, int *high)
{
    static const int rows[] = { 697, 770, 852, 941 };
    static const int columns[] = { 1209, 1336, 1477 };
    if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
        return false;
    const int d = digit.unicode() - '0';
    if (d == 0) {
        *low = rows[3];
        *high = columns[1];
    } else {
        *low = rows[(d - 1) / 3];
        *high = columns[(d - 1) % 3];
    }
    return true;
}

qsizetype slotStart(qsizetype index)
{
    // 14 ticks of 1/60 s, rounded per slot so that the slots never drift from the waits.
    return qsizetype(std::llround(double(index) * 14.0 * SampleRate / 60.0));
}

QByteArray render(const QString &text)
{
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    const qsizetype total = slotStart(digits.size());
    QByteArray samples(total * 2, '\0');
    auto *out = reinterpret_cast<qint16 *>(samples.data());
    for (qsizetype i = 0; i < digits.size(); ++i) {
        int low = 0, high = 0;
        frequencies(digits.at(i), &low, &high);
        const qsizetype start = slotStart(i);
        for (int n = 0; n < ToneSamples; ++n) {
            const double t = double(n) / SampleRate;
            // A short ramp at both ends keeps the tone free of clicks.
            const double ramp = std::min({ 1.0, n / 40.0, (ToneSamples - n) / 40.0 });
            const double value
                = ramp * 0.35 * (std::sin(2 * M_PI * low * t) + std::sin(2 * M_PI * high * t)) * 32767.0;
            out[start + n] = qint16(std::lround(value));
        }
    }
    return samples;
}

QString soundName(QChar digit)
{
    QString name = QStringLiteral("n222s_0");
    name[6] = digit;
    return name;
}

} // namespace ToneGenerator

namespace {
// ALSA reports a missing card on standard error by itself; here no device simply means silence.
void quietAlsaErrors(const char *, int, const char *, int, const char *, ...) { }

class AlsaToneSink : public ToneSink
{
public:
    AlsaToneSink() { snd_lib_error_set_handler(quietAlsaErrors); }

    void play(const QByteArray &samples) override
    {
        if (samples.isEmpty())
            return;
        // Written on a pool thread: the dialer's own timers keep the slots, the device keeps the sound.
        QThreadPool::globalInstance()->start([samples] {
            snd_pcm_t *pcm = nullptr;
            if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
                return; // no sound device: silence, the waits stay the same
            if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                    ToneGenerator::SampleRate, 1, 200000)
                < 0) {
                snd_pcm_close(pcm);
                return;
            }
            const auto *data = reinterpret_cast<const qint16 *>(samples.constData());
            snd_pcm_uframes_t left = snd_pcm_uframes_t(samples.size() / 2);
            while (left > 0) {
                snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, left);
                if (written < 0)
                    written = snd_pcm_recover(pcm, int(written), 1);
                if (written < 0)
                    break;
                data += written;
                left -= snd_pcm_uframes_t(written);
            }
            snd_pcm_drain(pcm);
            snd_pcm_close(pcm);
        });
    }
};

ToneSink *&sharedSink()
{
    static ToneSink *sink = new AlsaToneSink;
    return sink;
}
} // namespace

ToneSink *ToneSink::shared()
{
    return sharedSink();
}

void ToneSink::setShared(ToneSink *sink)
{
    sharedSink() = sink;
}
