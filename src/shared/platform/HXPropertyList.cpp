#include "HXPropertyList.h"

#include "HXPropertyListPrivate.h"

#include "HXParallel.h"

#include "categories/HXFileManagerCategories.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace HXPropertyList {

namespace detail {

QVariant fail(ReadError *error, const QString &message, int line)
{
    if (error) {
        error->line = line;
        error->message = line > 0 ? tr("%1 on line %2.").arg(message).arg(line) : message + QLatin1Char('.');
    }
    return {};
}

TextEncoding markedEncoding(QByteArrayView data, qsizetype &markLength)
{
    struct Mark
    {
        const char *bytes;
        qsizetype length;
        TextEncoding encoding;
    };
    static constexpr Mark marks[] = {
        { "\x00\x00\xFE\xFF", 4, TextEncoding::Utf32BE },
        { "\xFF\xFE\x00\x00", 4, TextEncoding::Utf32LE },
        { "\xEF\xBB\xBF", 3, TextEncoding::Utf8 },
        { "\xFE\xFF", 2, TextEncoding::Utf16BE },
        { "\xFF\xFE", 2, TextEncoding::Utf16LE },
    };
    for (const Mark &mark : marks) {
        if (data.size() >= mark.length && std::memcmp(data.data(), mark.bytes, size_t(mark.length)) == 0) {
            markLength = mark.length;
            return mark.encoding;
        }
    }
    markLength = 0;
    return TextEncoding::Utf8;
}

} // namespace detail

namespace {

bool isHexOrSpace(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ' ' || c == '\t'
        || c == '\n' || c == '\r';
}

/// Tells the forms apart by their first bytes: "bplist", an XML tag, or anything else (the old text
/// form, whose data values `<0fbe 12>` also open with an angle bracket).
Format detect(const QByteArray &data)
{
    if (data.startsWith("bplist"))
        return Format::Binary;
    const char *p = data.constData();
    const char *end = p + data.size();
    if (data.size() >= 2
        && ((uchar(p[0]) == 0xFE && uchar(p[1]) == 0xFF) || (uchar(p[0]) == 0xFF && uchar(p[1]) == 0xFE))) {
        // UTF-16: look at the first significant character, skipping the zero bytes.
        for (p += 2; p < end; ++p) {
            if (*p == 0 || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
                continue;
            if (*p != '<')
                return Format::OpenStep;
            for (++p; p < end && (*p == 0 || *p == ' '); ++p) { }
            return p < end && (*p == '?' || *p == '!' || *p == 'p') ? Format::Xml : Format::OpenStep;
        }
        return Format::OpenStep;
    }
    if (data.startsWith("\xEF\xBB\xBF"))
        p += 3;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    if (p == end || *p != '<')
        return Format::OpenStep;
    for (++p; p < end && *p != '>'; ++p)
        if (!isHexOrSpace(*p))
            return Format::Xml;
    return Format::OpenStep;
}

/// What a document's first character says of it: that it may begin one of the forms, that the document
/// holds nothing but blanks, or that it begins none of them (a NUL, a control character, a letter
/// outside ASCII, bytes that are not text in the encoding its byte-order mark names).
struct Opening
{
    enum Kind { Undecided, Possible, Blank, Impossible } kind = Undecided;
    QString reason; ///< for Impossible
    int line = 1;
};

/// Finds a document's first character from its first bytes, fed in pieces as they are read: after a
/// byte-order mark, in the encoding the mark names (UTF-8 without one), past the blanks the old text
/// form skips. Binary and UTF-16 documents hold NUL bytes, so the bytes are never looked at one by one
/// without their encoding. Nothing but the few bytes of a character cut by a piece's end is kept.
class OpeningScanner
{
public:
    /// Takes the next bytes; `last` when no more follow. Answers whether the first character was found.
    bool feed(QByteArrayView bytes, bool last);
    const Opening &opening() const { return m_opening; }

private:
    bool decide(Opening::Kind kind, const QString &reason = QString())
    {
        m_opening.kind = kind;
        m_opening.reason = reason;
        return true;
    }
    QString encodingName() const;

    QByteArray m_pending;
    bool m_markRead = false;
    bool m_first = true; // no character has been taken after the mark
    bool m_afterCr = false;
    detail::TextEncoding m_encoding = detail::TextEncoding::Utf8;
    Opening m_opening;
};

QString OpeningScanner::encodingName() const
{
    switch (m_encoding) {
    case detail::TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case detail::TextEncoding::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case detail::TextEncoding::Utf16BE:
        return QStringLiteral("UTF-16BE");
    case detail::TextEncoding::Utf32LE:
        return QStringLiteral("UTF-32LE");
    case detail::TextEncoding::Utf32BE:
        return QStringLiteral("UTF-32BE");
    }
    return {};
}

bool OpeningScanner::feed(QByteArrayView bytes, bool last)
{
    if (m_opening.kind != Opening::Undecided)
        return true;
    QByteArray joined;
    if (!m_pending.isEmpty()) {
        joined = m_pending;
        joined.append(bytes);
        bytes = joined;
        m_pending.clear();
    }
    const uchar *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *end = p + bytes.size();
    if (!m_markRead) {
        if (bytes.size() < 4 && !last) {
            m_pending = bytes.toByteArray();
            return false;
        }
        m_markRead = true;
        qsizetype mark = 0;
        m_encoding = detail::markedEncoding(bytes, mark);
        p += mark;
    }
    while (p < end) {
        char32_t c = 0;
        const int length = detail::decodeCharacter(m_encoding, p, end - p, c);
        if (length == 0) {
            if (last)
                break;
            m_pending = QByteArray(reinterpret_cast<const char *>(p), end - p);
            return false;
        }
        if (length < 0)
            return decide(Opening::Impossible,
                detail::tr("It is not a property list: its first bytes are not %1 text").arg(encodingName()));
        p += length;
        const bool first = m_first;
        m_first = false;
        const bool afterCr = m_afterCr;
        m_afterCr = c == '\r';
        // The blanks of the old text form (XML's white space among them) and the line breaks it counts.
        if (c == '\r' || (c == '\n' && !afterCr) || c == 0x2028 || c == 0x2029)
            ++m_opening.line;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0x2028 || c == 0x2029
            || (c == 0xFEFF && first))
            continue;
        // "<" begins XML (and old-form data), "bplist" is a bare string's start too, and the old form's
        // values begin with a bracket, a quote or a bare string's character ("/" begins its comments).
        const bool bare = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '$' || c == '/' || c == ':' || c == '.' || c == '-';
        if (bare || c == '<' || c == '{' || c == '(' || c == '"' || c == '\'')
            return decide(Opening::Possible);
        const QString code = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        const QString shown = QChar::isPrint(c) && c > 0x20
            ? QStringLiteral("\"%1\" (%2)").arg(QString::fromUcs4(&c, 1), code)
            : code;
        return decide(Opening::Impossible, detail::tr("It is not a property list: its first character is %1").arg(shown));
    }
    if (!last)
        return false;
    return decide(Opening::Blank);
}

/// The opening of a document held whole.
Opening openingOf(QByteArrayView data)
{
    OpeningScanner scanner;
    scanner.feed(data, true);
    return scanner.opening();
}

/// Fills `error` for a document that begins no form; false then.
bool mayBeginForm(const Opening &opening, ReadError *error)
{
    switch (opening.kind) {
    case Opening::Impossible:
        detail::fail(error, opening.reason, opening.line);
        return false;
    case Opening::Blank:
        detail::fail(error, detail::tr("The property list is empty"));
        return false;
    case Opening::Undecided:
    case Opening::Possible:
        break;
    }
    return true;
}

int integerKind(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return 1;
    case QMetaType::Double:
    case QMetaType::Float:
        return 2;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return 3;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return 4;
    default:
        return 0;
    }
}

bool integersEqual(const QVariant &a, const QVariant &b)
{
    // Compare as sign and magnitude, so that an unsigned value above the signed range never
    // equals a negative one.
    auto split = [](const QVariant &v, bool &negative) -> quint64 {
        if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong) {
            negative = false;
            return v.toULongLong();
        }
        const qint64 s = v.toLongLong();
        negative = s < 0;
        return negative ? quint64(0) - quint64(s) : quint64(s);
    };
    bool na = false, nb = false;
    const quint64 ma = split(a, na), mb = split(b, nb);
    return ma == mb && (na == nb || ma == 0);
}

/// Gives the new file that replaces `original` what an in-place write would have kept: the owner and
/// group and the extended attributes (a user's tags and comments, access control lists). QSaveFile
/// keeps only the mode. Best effort: what the process may not set is left as the new file has it.
void keepFileAttributes(const QString &original, int fd)
{
    const QByteArray path = QFile::encodeName(original);
    struct stat info = {};
    if (fd < 0 || ::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    if (::fchown(fd, info.st_uid, info.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), info.st_gid);

    ssize_t size = ::listxattr(path.constData(), nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, '\0');
    size = ::listxattr(path.constData(), names.data(), size_t(names.size()));
    if (size <= 0)
        return;
    names.truncate(size);
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t length = ::getxattr(path.constData(), name.constData(), nullptr, 0);
        if (length < 0)
            continue;
        QByteArray value(length, '\0');
        const ssize_t got = ::getxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
        if (got >= 0)
            (void)::fsetxattr(fd, name.constData(), value.constData(), size_t(got), 0);
    }
}

} // namespace

namespace {

QVariant readAny(QByteArray &data, ReadError *error, Format *format, const detail::XmlRefill &refill,
    const ValueTransform *transform = nullptr, bool openingChecked = false)
{
    if (error)
        *error = ReadError();
    if (!openingChecked && !mayBeginForm(openingOf(data), error))
        return {};
    const Format f = detect(data);
    if (format)
        *format = f;
    switch (f) {
    case Format::Binary:
        return detail::readBinary(data, error);
    case Format::Xml:
        return detail::readXml(data, error, refill, transform);
    case Format::OpenStep:
        break;
    }
    return detail::readText(data, error);
}

bool preadFully(int fd, char *to, qsizetype length, qsizetype offset)
{
    while (length > 0) {
        const ssize_t n = ::pread(fd, to, size_t(length), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        offset += n;
        length -= n;
    }
    return true;
}

/// A large file is read in pieces on several threads: copying it out of the page cache into fresh
/// memory is otherwise a good part of opening it. False, with nothing to rely on in `to`, unless every
/// byte was read.
bool readWhole(int fd, char *to, qsizetype size)
{
    constexpr qsizetype Piece = 4 * 1024 * 1024;
    if (size < 2 * Piece)
        return false;
    const int pieces = int((size + Piece - 1) / Piece);
    std::atomic<bool> whole { true };
    HXParallel::forEach(pieces, [&](int piece) {
        const qsizetype offset = qsizetype(piece) * Piece;
        if (whole.load(std::memory_order_relaxed)
            && !preadFully(fd, to + offset, std::min(Piece, size - offset), offset))
            whole.store(false, std::memory_order_relaxed);
    });
    return whole.load();
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

/// What a read that ran out of memory answers: the system's own words, as for a file it cannot read.
QVariant outOfMemory(ReadError *error, const QString &path = QString())
{
    const QString reason = qt_error_string(ENOMEM);
    QVariant failed
        = detail::fail(error, path.isEmpty() ? reason : detail::tr("Cannot read \"%1\": %2").arg(path, reason));
    if (error)
        error->systemError = ENOMEM;
    return failed;
}

} // namespace

QVariant readOwned(QByteArray &&data, ReadError *error, Format *format)
{
    try {
        return readAny(data, error, format, {});
    } catch (const std::bad_alloc &) {
        data = QByteArray();
        return outOfMemory(error);
    }
}

QVariant read(const QByteArray &data, ReadError *error, Format *format)
{
    QByteArray copy = data;
    return readOwned(std::move(copy), error, format);
}

namespace {

QVariant readWholeFile(const QString &path, const ValueTransform &transform, ReadError *error, Format *format)
{
    // Only a regular file is read, checked on what was opened without waiting for a FIFO's writer.
    int openError = 0;
    const int fd = HXFileManagerCategories::openRegularFile(QFile::encodeName(path), &openError);
    if (fd < 0) {
        if (openError == EISDIR)
            return detail::fail(error, detail::tr("Cannot open \"%1\": it is a folder").arg(path));
        if (openError == HXFileManagerCategories::NotRegularFileError)
            return detail::fail(error, detail::tr("Cannot open \"%1\": it is not a regular file").arg(path));
        return detail::fail(error, detail::tr("Cannot open \"%1\": %2").arg(path, qt_error_string(openError)));
    }
    struct stat info = {};
    ::fstat(fd, &info);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return detail::fail(error, detail::tr("Cannot open \"%1\": %2").arg(path, file.errorString()));
    }
    const qint64 size = file.size();
    // A file that begins none of the forms is refused from its first bytes, before the rest is read:
    // a large file of zeros, say, would otherwise be held whole first. Only a run of blanks is read on.
    {
        OpeningScanner scanner;
        char head[64 * 1024];
        for (qint64 offset = 0;;) {
            ssize_t got = ::pread(fd, head, sizeof head, off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return detail::fail(error, detail::tr("Cannot read \"%1\": %2").arg(path, qt_error_string(errno)));
            offset += got;
            if (scanner.feed(QByteArrayView(head, got), got == 0))
                break;
        }
        if (!mayBeginForm(scanner.opening(), error))
            return {};
    }
    QByteArray data;
    if (size > 0) {
        // The whole file at once (a large one in pieces on several threads); a file that changes size
        // meanwhile is read to its end.
        data.resize(size);
        if (!readWhole(fd, data.data(), size) || !file.seek(size)) {
            const qint64 got = file.read(data.data(), size);
            if (got < 0)
                return detail::fail(error, detail::tr("Cannot read \"%1\": %2").arg(path, file.errorString()));
            data.truncate(got);
        }
    }
    const QByteArray rest = file.readAll();
    if (!rest.isEmpty())
        data.append(rest);
    if (file.error() != QFileDevice::NoError)
        return detail::fail(error, detail::tr("Cannot read \"%1\": %2").arg(path, file.errorString()));
    // The file stays open while it is read: the reader may give the bytes it has parsed back to the
    // system and, should it need them again, have them from the file, as long as the file is as it
    // was when it was read (the same file, size and modification time as before and after the read).
    struct stat after = {};
    const bool unchanged = ::fstat(fd, &after) == 0 && sameFile(info, after) && after.st_size == data.size();
    detail::XmlRefill refill;
    if (unchanged) {
        refill = [fd, after](qsizetype offset, char *to, qsizetype length) {
            struct stat now = {};
            if (::fstat(fd, &now) != 0 || !sameFile(after, now))
                return false;
            return preadFully(fd, to, length, offset);
        };
    }
    return readAny(data, error, format, refill, transform ? &transform : nullptr, true);
}

/// The whole read, where an allocation that fails (a file larger than the memory left) fails the read
/// and never ends the program; what was allocated for it is freed on the way out.
QVariant readWholeFileOrFail(const QString &path, const ValueTransform &transform, ReadError *error, Format *format)
{
    try {
        return readWholeFile(path, transform, error, format);
    } catch (const std::bad_alloc &) {
        return outOfMemory(error, path);
    }
}

} // namespace

QVariant readFile(const QString &path, ReadError *error, Format *format)
{
    return readWholeFileOrFail(path, ValueTransform(), error, format);
}

QVariant readFile(const QString &path, const ValueTransform &transform, ReadError *error)
{
    return readWholeFileOrFail(path, transform, error, nullptr);
}

QByteArray writeXml(const QVariant &root)
{
    return writeXml(root, nullptr);
}

bool writeFile(const QString &path, const QVariant &root, QString *error)
{
    // Unbuffered: a buffered flush takes a short write (a full disk) for success, and the commit then
    // replaces the old file by a truncated one. The text is written in pieces as it is made, which
    // spares a buffer of the whole document; the commit at the end still replaces the file at once.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // A value that cannot be written is reported before the file that cannot be opened.
        if (error) {
            QString reason;
            *error = writeXml(root, &reason).isEmpty() ? reason : file.errorString();
        }
        return false;
    }
    // QSaveFile writes through a symbolic link into its target; stat and listxattr follow it too.
    keepFileAttributes(path, file.handle());
    const auto sink = [&file](const char *data, qsizetype size) { return file.write(data, size) == size; };
    QString reason;
    switch (detail::writeXml(root, sink, &reason)) {
    case detail::XmlSinkResult::Written:
        break;
    case detail::XmlSinkResult::EncodingFailed:
        if (error)
            *error = reason;
        file.cancelWriting();
        return false;
    case detail::XmlSinkResult::SinkFailed:
        if (error)
            *error = file.error() != QFileDevice::NoError
                ? file.errorString()
                : QCoreApplication::translate(
                    "Shared", "The file could not be written completely: the disk may be full.");
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool strictEqual(const QVariant &a, const QVariant &b)
{
    const int ta = a.typeId(), tb = b.typeId();
    const int ka = integerKind(ta), kb = integerKind(tb);
    if (ka != kb)
        return false;
    switch (ka) {
    case 1:
        return integersEqual(a, b);
    case 2: {
        const double x = a.toDouble(), y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case 3: {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!strictEqual(la.at(i), lb.at(i)))
                return false;
        return true;
    }
    case 4: {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.size() != mb.size())
            return false;
        for (auto i = ma.cbegin(), j = mb.cbegin(); i != ma.cend(); ++i, ++j)
            if (i.key() != j.key() || !strictEqual(i.value(), j.value()))
                return false;
        return true;
    }
    default:
        break;
    }
    if (ta != tb)
        return false;
    if (ta == QMetaType::QDateTime) {
        const QDateTime da = a.toDateTime(), db = b.toDateTime();
        return da.isValid() == db.isValid() && (!da.isValid() || da.toMSecsSinceEpoch() == db.toMSecsSinceEpoch());
    }
    return a == b;
}

void keepFileAttributesOf(const QString &original, int fd)
{
    keepFileAttributes(original, fd);
}

} // namespace HXPropertyList
