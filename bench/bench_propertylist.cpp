// Reads and writes a datafile-shaped property list of 100,000 records (about 185 MB of XML), and one of
// 20,000 records to show how the times scale.
//
// The parent generates each file with the codec's writer; a fresh child process then reads it, writes
// it back, checks the bytes against the file and reports its best times and peak memory, so that the
// peak belongs to the read and write alone. Another child reads and writes the same bytes with libplist
// (linked into this benchmark only), and the parent prints our speed against it.
#include "platform/HXPropertyList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <plist/plist.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace {

constexpr int RecordCount = 100000;
constexpr int SmallRecordCount = 20000;
constexpr double ReadGoal = 3.0;
constexpr double WriteGoal = 1.5;
// Peak memory of reading and writing, against the file's size.
constexpr double MemoryGoal = 4.0;
// Each side reads and writes this many times and keeps its best times: the machine is shared, and the
// best run is the one least disturbed. Each first runs once more untimed (ours for its peak memory): a
// run that starts the thread pool and maps fresh memory, a cost of the process's first reading that
// would otherwise weigh on the small file's time per record far more than on the large one's.
constexpr int Runs = 4;
// Against libplist on the same bytes, in the same run.
constexpr double ReadRatioGoal = 3.0;
constexpr double WriteRatioGoal = 2.0;
// Time per record at 100,000 records against 20,000.
constexpr double ScalingGoal = 1.3;

const char *const Words[] = { "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "meeting", "café",
    "Zürich", "call", "tomorrow", "invoice", "&", "notes", "project", "address", "<draft>", "phone", "afternoon",
    "garden", "library", "record" };

QString word(QRandomGenerator &random)
{
    return QString::fromUtf8(Words[random.bounded(int(std::size(Words)))]);
}

QString paragraph(QRandomGenerator &random, int words)
{
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i)
            text += random.bounded(40) == 0 ? QStringLiteral("\n") : QStringLiteral(" ");
        text += word(random);
    }
    return text;
}

QString uuid(QRandomGenerator &random)
{
    const quint64 a = random.generate64(), b = random.generate64();
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(a >> 32, 8, 16, QLatin1Char('0'))
        .arg((a >> 16) & 0xFFFF, 4, 16, QLatin1Char('0'))
        .arg(a & 0xFFFF, 4, 16, QLatin1Char('0'))
        .arg(b >> 48, 4, 16, QLatin1Char('0'))
        .arg(b & 0xFFFFFFFFFFFFull, 12, 16, QLatin1Char('0'))
        .toUpper();
}

QVariantMap datafile(int recordCount)
{
    QRandomGenerator random(20061);
    const QStringList fieldNames { QStringLiteral("Name"), QStringLiteral("Company"), QStringLiteral("Phone"),
        QStringLiteral("Mobile"), QStringLiteral("Email"), QStringLiteral("Street"), QStringLiteral("City"),
        QStringLiteral("Zip"), QStringLiteral("Country"), QStringLiteral("Birthday") };
    const QStringList users { QStringLiteral("Ann Example"), QStringLiteral("Bob Sample"),
        QStringLiteral("Chloé Test") };
    const QDateTime base(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

    QVariantMap records;
    QVariantList catalog;
    for (int i = 0; i < recordCount; ++i) {
        QVariantMap fields;
        for (const QString &name : fieldNames)
            fields.insert(name, word(random) + QLatin1Char(' ') + QString::number(random.bounded(100000)));
        const QString id = uuid(random);
        QVariantMap record {
            { QStringLiteral("Fields"), fields },
            { QStringLiteral("TextString"), paragraph(random, 80) },
            { QStringLiteral("DateCreated"), base.addSecs(random.bounded(700000000)) },
            { QStringLiteral("DateModified"), base.addSecs(random.bounded(700000000)) },
            { QStringLiteral("DateViewed"), base.addSecs(random.bounded(700000000)) },
            { QStringLiteral("UserCreated"), users.at(random.bounded(3)) },
            { QStringLiteral("UserModified"), users.at(random.bounded(3)) },
            { QStringLiteral("UserViewed"), users.at(random.bounded(3)) },
            { QStringLiteral("Marked"), random.bounded(2) == 0 },
            { QStringLiteral("Locked"), false },
            { QStringLiteral("Label"), QStringLiteral("None") },
            { QStringLiteral("UUID"), id },
        };
        records.insert(id, record);
        catalog.append(id);
    }
    QVariantList fieldDefinitions;
    for (const QString &name : fieldNames)
        fieldDefinitions.append(
            QVariantMap { { QStringLiteral("Name"), name }, { QStringLiteral("Width"), qint64(120) } });
    const QVariantMap settings {
        { QStringLiteral("Fields"), fieldDefinitions },
        { QStringLiteral("ReadOnly"), false },
        { QStringLiteral("FontSize"), 12.5 },
        { QStringLiteral("SortTerms"), QVariantList { QStringLiteral("Name") } },
    };
    return { { QStringLiteral("Settings"), settings }, { QStringLiteral("Records"), records },
        { QStringLiteral("Catalog"), catalog } };
}

bool sameAsFile(const QByteArray &bytes, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qsizetype at = 0; at < bytes.size();) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n <= 0 || std::memcmp(chunk.constData(), bytes.constData() + at, size_t(n)) != 0)
            return false;
        at += n;
    }
    return true;
}

/// The peak resident memory of this program since it started: VmHWM, kept for the running program
/// alone. (getrusage's maximum also counts the parent's memory at the fork that started it.)
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024 / 1e6;
    return 0;
}

int measure(const QString &path)
{
    const double fileMB = double(QFile(path).size()) / 1e6;
    double readSeconds = 0, writeSeconds = 0, peakMB = 0, readPeakMB = 0;
    qsizetype records = 0;
    bool same = true;
    for (int run = 0; run <= Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        HXPropertyList::ReadError error;
        QVariant value = HXPropertyList::readFile(path, &error);
        const double read = timer.nsecsElapsed() / 1e9;
        if (!value.isValid()) {
            std::printf("read failed: %s\n", qPrintable(error.message));
            return 1;
        }
        records = value.toMap().value(QStringLiteral("Records")).toMap().size();
        if (run == 0)
            readPeakMB = peakMegabytes();
        timer.restart();
        const QByteArray bytes = HXPropertyList::writeXml(value);
        const double write = timer.nsecsElapsed() / 1e9;
        same = same && sameAsFile(bytes, path);
        if (run == 0) {
            // The first run's peak: later runs reuse freed memory and only add noise.
            peakMB = peakMegabytes();
            continue;
        }
        readSeconds = run == 1 ? read : std::min(readSeconds, read);
        writeSeconds = run == 1 ? write : std::min(writeSeconds, write);
    }

    std::printf("records:      %lld\n", (long long)records);
    std::printf("file:         %.1f MB\n", fileMB);
    std::printf("read:         %.2f s   (best of %d; goal < %.1f s)  %s\n", readSeconds, Runs, ReadGoal,
        readSeconds < ReadGoal ? "met" : "MISSED");
    std::printf("write:        %.2f s   (best of %d; goal < %.1f s)  %s\n", writeSeconds, Runs, WriteGoal,
        writeSeconds < WriteGoal ? "met" : "MISSED");
    // The goal is the large file's: in a small one the program's own few dozen megabytes weigh too.
    if (records >= RecordCount)
        std::printf("peak memory:  %.0f MB = %.2fx the file   (goal < %.0fx)  %s\n", peakMB, peakMB / fileMB,
            MemoryGoal, peakMB / fileMB < MemoryGoal ? "met" : "MISSED");
    else
        std::printf("peak memory:  %.0f MB = %.2fx the file\n", peakMB, peakMB / fileMB);
    std::printf("  reading alone: %.0f MB = %.2fx (writing adds the text written, held with the values read)\n",
        readPeakMB, readPeakMB / fileMB);
    std::printf("written back: %s\n", same ? "byte-identical" : "DIFFERENT");
    std::printf("threads:      %d\n", QThreadPool::globalInstance()->maxThreadCount());
    std::printf("RESULT %.6f %.6f\n", readSeconds, writeSeconds);
    return same ? 0 : 1;
}

/// libplist on the same file: the bytes are read first, since its reader takes memory only.
int measureLibplist(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    double readSeconds = 0, writeSeconds = 0;
    uint32_t length = 0;
    for (int run = 0; run <= Runs; ++run) {
        file.seek(0);
        QElapsedTimer timer;
        timer.start();
        const QByteArray bytes = file.readAll();
        plist_t root = nullptr;
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
        const double read = timer.nsecsElapsed() / 1e9;
        if (!root) {
            std::printf("libplist could not read the file\n");
            return 1;
        }
        timer.restart();
        char *xml = nullptr;
        plist_to_xml(root, &xml, &length);
        const double write = timer.nsecsElapsed() / 1e9;
        plist_to_xml_free(xml);
        plist_free(root);
        if (run == 0)
            continue;
        readSeconds = run == 1 ? read : std::min(readSeconds, read);
        writeSeconds = run == 1 ? write : std::min(writeSeconds, write);
    }
    std::printf("RESULT %.6f %.6f\n", readSeconds, writeSeconds);
    return length > 0 ? 0 : 1;
}

struct Times {
    double read = 0;
    double write = 0;
    bool ok = false;
};

/// Runs this program on `path` in `mode`, echoing what it prints but its closing RESULT line.
Times runChild(const QString &mode, const QString &path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { mode, path });
    Times times;
    if (!child.waitForFinished(-1))
        return times;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("RESULT ")) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3) {
                times.read = parts.at(1).toDouble();
                times.write = parts.at(2).toDouble();
            }
        } else if (!line.isEmpty()) {
            std::printf("  %s\n", line.constData());
        }
    }
    times.ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && times.read > 0;
    std::fflush(stdout);
    return times;
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--measure"))
        return measure(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("--libplist"))
        return measureLibplist(args.at(2));
    // A file to profile the reader and writer on: --generate <path> <records>.
    if (args.size() == 4 && args.at(1) == QLatin1String("--generate"))
        return HXPropertyList::writeFile(args.at(2), datafile(args.at(3).toInt())) ? 0 : 1;

    QTemporaryDir dir;
    bool ok = true;
    Times ours[2], theirs[2];
    const int counts[2] = { SmallRecordCount, RecordCount };
    for (int size = 0; size < 2; ++size) {
        const int count = counts[size];
        const QString path = dir.filePath(QStringLiteral("bench-%1.plist").arg(count));
        {
            QElapsedTimer timer;
            timer.start();
            const QVariantMap value = datafile(count);
            const double built = timer.nsecsElapsed() / 1e9;
            timer.restart();
            QString error;
            if (!HXPropertyList::writeFile(path, value, &error)) {
                std::printf("write failed: %s\n", qPrintable(error));
                return 1;
            }
            std::printf("== %d records: generated in %.2f s, written to a file in %.2f s\n", count, built,
                timer.nsecsElapsed() / 1e9);
            std::fflush(stdout);
        }
        std::printf("ours:\n");
        ours[size] = runChild(QStringLiteral("--measure"), path);
        theirs[size] = runChild(QStringLiteral("--libplist"), path);
        ok = ok && ours[size].ok && theirs[size].ok;
        if (!ours[size].ok || !theirs[size].ok)
            continue;
        std::printf("libplist:     read %.2f s, write %.2f s\n", theirs[size].read, theirs[size].write);
        const double readRatio = theirs[size].read / ours[size].read;
        const double writeRatio = theirs[size].write / ours[size].write;
        std::printf("read:  %.2fx as fast as libplist   (goal >= %.1fx)  %s\n", readRatio, ReadRatioGoal,
            verdict(readRatio >= ReadRatioGoal));
        std::printf("write: %.2fx as fast as libplist   (goal >= %.1fx)  %s\n", writeRatio, WriteRatioGoal,
            verdict(writeRatio >= WriteRatioGoal));
    }
    if (ours[0].ok && ours[1].ok) {
        const double scale = double(counts[1]) / counts[0];
        const double readScaling = ours[1].read / (ours[0].read * scale);
        const double writeScaling = ours[1].write / (ours[0].write * scale);
        std::printf("== scaling, time per record at %d against %d records\n", counts[1], counts[0]);
        std::printf("read:  %.2fx   (goal within %.1fx)  %s\n", readScaling, ScalingGoal,
            verdict(readScaling <= ScalingGoal && readScaling >= 1.0 / ScalingGoal));
        std::printf("write: %.2fx   (goal within %.1fx)  %s\n", writeScaling, ScalingGoal,
            verdict(writeScaling <= ScalingGoal && writeScaling >= 1.0 / ScalingGoal));
    }
    return ok ? 0 : 1;
}
