// Reads and writes a datafile-shaped property list of 100,000 records (about 185 MB of XML).
//
// The parent generates the file with the codec's writer; a fresh child process then reads it, writes
// it back, checks the bytes against the file and reports its times and peak memory, so that the
// peak belongs to the read and write alone.
#include "platform/HXPropertyList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int RecordCount = 100000;
constexpr double ReadGoal = 3.0;
constexpr double WriteGoal = 1.5;
constexpr double MemoryGoal = 6.0;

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

QVariantMap datafile()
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
    for (int i = 0; i < RecordCount; ++i) {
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

int measure(const QString &path)
{
    const double fileMB = double(QFile(path).size()) / 1e6;
    QElapsedTimer timer;
    timer.start();
    HXPropertyList::ReadError error;
    QVariant value = HXPropertyList::readFile(path, &error);
    const double readSeconds = timer.nsecsElapsed() / 1e9;
    if (!value.isValid()) {
        std::printf("read failed: %s\n", qPrintable(error.message));
        return 1;
    }
    const qsizetype records = value.toMap().value(QStringLiteral("Records")).toMap().size();
    timer.restart();
    const QByteArray bytes = HXPropertyList::writeXml(value);
    const double writeSeconds = timer.nsecsElapsed() / 1e9;
    const bool same = sameAsFile(bytes, path);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMB = double(usage.ru_maxrss) * 1024 / 1e6;

    std::printf("records:      %lld\n", (long long)records);
    std::printf("file:         %.1f MB\n", fileMB);
    std::printf("read:         %.2f s   (goal < %.1f s)  %s\n", readSeconds, ReadGoal,
        readSeconds < ReadGoal ? "met" : "MISSED");
    std::printf("write:        %.2f s   (goal < %.1f s)  %s\n", writeSeconds, WriteGoal,
        writeSeconds < WriteGoal ? "met" : "MISSED");
    std::printf("peak memory:  %.0f MB = %.2fx the file   (goal < %.0fx)  %s\n", peakMB, peakMB / fileMB, MemoryGoal,
        peakMB / fileMB < MemoryGoal ? "met" : "MISSED");
    std::printf("written back: %s\n", same ? "byte-identical" : "DIFFERENT");
    return same && records == RecordCount ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--measure"))
        return measure(args.at(2));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.plist"));
    {
        QElapsedTimer timer;
        timer.start();
        const QVariantMap value = datafile();
        const double built = timer.nsecsElapsed() / 1e9;
        timer.restart();
        QString error;
        if (!HXPropertyList::writeFile(path, value, &error)) {
            std::printf("write failed: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("generated %d records in %.2f s, written to a file in %.2f s\n", RecordCount, built,
            timer.nsecsElapsed() / 1e9);
        std::fflush(stdout);
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(app.applicationFilePath(), { QStringLiteral("--measure"), path });
    if (!child.waitForFinished(-1))
        return 1;
    return child.exitCode();
}
