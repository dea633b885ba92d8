// Times reading a 1 MB and a 100 MB text file in an 8-bit encoding, each beside the same file read with ICU's
// detector alone in the same run: the second detector costs at most 1.5 times that. The files: Czech lines in
// windows-1250, where uchardet's reading is taken; French and German lines in ISO-8859-1, where the Latin reading
// is; a text of one line whose guillemets and inverted marks look for their partners in it. Exits non-zero when a
// goal is missed or a file reads wrong.
#include "categories/HXTextReading.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr qsizetype MB = 1024 * 1024;
constexpr double Goal = 1.5;

struct Sample
{
    const char *name;
    const char *encoding;
    QStringList lines;
    /// The text's lines end in LF; else it is one line of its sentences, each after a space.
    bool lineBreaks = true;
};

/// The text: the sample's lines, numbered, over and over up to `size` bytes once encoded.
QString textOf(const Sample &sample, qsizetype size)
{
    QString text;
    text.reserve(size + 256);
    for (qsizetype n = 0; text.size() < size; ++n)
        text += QString::number(n) + u' ' + sample.lines.at(n % sample.lines.size())
            + (sample.lineBreaks ? u'\n' : u' ');
    return text;
}

/// The best of `runs` reads of the file at `path` by `decode`, in milliseconds, into `best`; false when it
/// does not read as `text`.
template <typename Decode> bool timeRead(const QString &path, const QString &text, Decode decode, double &best)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<QString> read = decode(file.readAll());
    best = std::min(best, timer.nsecsElapsed() / 1e6);
    return read == text;
}

} // namespace

int main()
{
    const QList<Sample> samples {
        { "Czech, windows-1250", "windows-1250",
            { QStringLiteral("Soubor nelze uložit, protože disk je plný."),
                QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy."),
                QStringLiteral("Připojení k serveru bylo přerušeno."),
                QStringLiteral("Zadejte své uživatelské jméno a heslo.") } },
        { "French and German, ISO-8859-1", "ISO-8859-1",
            { QStringLiteral("Le fichier a été déplacé à la corbeille."),
                QStringLiteral("Die Datei konnte nicht geöffnet werden."),
                QStringLiteral("Il était une fois un garçon très curieux."),
                QStringLiteral("Größe ändern und Änderungen übernehmen?") } },
        // Marks that look for a partner in their line, in a text of one line.
        { "Guillemets and inverted marks, one line", "ISO-8859-1",
            { QStringLiteral("«Bonjour», dit-il."), QStringLiteral("¿Dónde está?"), QStringLiteral("¡Qué bien!") },
            false },
    };
    QTemporaryDir dir;
    bool ok = dir.isValid();
    for (const Sample &sample : samples) {
        for (const qsizetype size : { MB, 100 * MB }) {
            const QString text = textOf(sample, size);
            QStringEncoder encoder(sample.encoding);
            const QByteArray bytes = encoder.encode(text);
            const QString path = dir.filePath(QStringLiteral("text.txt"));
            QFile file(path);
            if (encoder.hasError() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                std::printf("** the %s file could not be written\n", sample.name);
                return 1;
            }
            file.close();
            // The two readings take turns, so that a busy machine slows both alike.
            const int runs = size > MB ? 3 : 20;
            double both = std::numeric_limits<double>::max(), icuAlone = both;
            bool readRight = true;
            for (int run = 0; run < runs; ++run) {
                readRight = timeRead(
                                path, text, [](const QByteArray &b) { return HXTextReading::decode(b); }, both)
                    && readRight;
                readRight
                    = timeRead(
                          path, text, [](const QByteArray &b) { return HXTextReading::decodeWithoutSecondDetector(b); },
                          icuAlone)
                    && readRight;
            }
            const double ratio = both / icuAlone;
            const bool met = readRight && ratio <= Goal;
            char label[96];
            std::snprintf(label, sizeof label, "%s, %lld MB", sample.name, static_cast<long long>(size / MB));
            std::printf("%-50s %9.2f ms   ICU's detector alone %9.2f ms   %5.2fx%s\n", label, both, icuAlone, ratio,
                !readRight ? "  ** read wrong"
                    : met  ? "  (goal met: at most 1.5x)"
                           : "  ** over the goal of 1.5x");
            ok = ok && met;
        }
    }
    return ok ? 0 : 1;
}
