#include "ToneSink.h"

#include "platform/HXModules.h"
#include "platform/HXSystemLog.h"

#include <QLibrary>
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

// libasound is opened at the first tone, not at start: only dialing uses it.
struct Alsa
{
    decltype(&snd_lib_error_set_handler) libErrorSetHandler = nullptr;
    decltype(&snd_pcm_open) pcmOpen = nullptr;
    decltype(&snd_pcm_set_params) pcmSetParams = nullptr;
    decltype(&snd_pcm_writei) pcmWritei = nullptr;
    decltype(&snd_pcm_recover) pcmRecover = nullptr;
    decltype(&snd_pcm_drain) pcmDrain = nullptr;
    decltype(&snd_pcm_close) pcmClose = nullptr;

    /// The library's functions, or null when it or one of them is missing (then tones are silent).
    static const Alsa *get()
    {
        static const Alsa *loaded = []() -> const Alsa * {
            static QLibrary library(QStringLiteral("asound"), 2);
            static Alsa functions;
            if (!library.load())
                return nullptr;
            auto resolve = [](auto &function, const char *name) {
                return HXModules::resolveInto(library, function, name);
            };
            const bool all = resolve(functions.libErrorSetHandler, "snd_lib_error_set_handler")
                && resolve(functions.pcmOpen, "snd_pcm_open") && resolve(functions.pcmSetParams, "snd_pcm_set_params")
                && resolve(functions.pcmWritei, "snd_pcm_writei") && resolve(functions.pcmRecover, "snd_pcm_recover")
                && resolve(functions.pcmDrain, "snd_pcm_drain") && resolve(functions.pcmClose, "snd_pcm_close");
            if (!all)
                return nullptr;
            functions.libErrorSetHandler(quietAlsaErrors);
            return &functions;
        }();
        return loaded;
    }
};

class AlsaToneSink : public ToneSink
{
public:
    void play(const QByteArray &samples) override
    {
        if (samples.isEmpty())
            return;
        // Written on a pool thread: the dialer's own timers keep the slots, the device keeps the sound.
        QThreadPool::globalInstance()->start([samples] {
            const Alsa *alsa = Alsa::get();
            if (!alsa)
                return; // no sound library: silence, the waits stay the same
            snd_pcm_t *pcm = nullptr;
            if (alsa->pcmOpen(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
                return; // no sound device: silence, the waits stay the same
            if (alsa->pcmSetParams(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                    ToneGenerator::SampleRate, 1, 200000)
                < 0) {
                alsa->pcmClose(pcm);
                return;
            }
            const auto *data = reinterpret_cast<const qint16 *>(samples.constData());
            snd_pcm_uframes_t left = snd_pcm_uframes_t(samples.size() / 2);
            while (left > 0) {
                snd_pcm_sframes_t written = alsa->pcmWritei(pcm, data, left);
                if (written < 0)
                    written = alsa->pcmRecover(pcm, int(written), 1);
                if (written < 0)
                    break;
                data += written;
                left -= snd_pcm_uframes_t(written);
            }
            alsa->pcmDrain(pcm);
            alsa->pcmClose(pcm);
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
