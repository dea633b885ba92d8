#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// The resource fork of a file that comes from the original platform, and the resources in it.
///
/// Linux file systems have no second fork: copies of such files carry it beside them or inside them.
/// `read` looks, in this order, at the double form "._name" beside the file, at the same name in a
/// "__MACOSX" folder that an unzip leaves in an enclosing folder, at the extended attribute the
/// platform's copy tools write (a "user." name ending in ".ResourceFork"), and at the file itself when
/// it is a MacBinary II/III or single-form container, which also holds the data fork.
///
/// Every length and offset read from a container or a fork is checked against what holds it: nothing
/// is read past an end, and a container or map that does not fit gives nothing.
class ResourceFork
{
public:
    enum class Source { None, DoubleBeside, DoubleUnderMacosx, ExtendedAttribute, MacBinary, SingleFile };

    struct Forks
    {
        bool readable = false; ///< whether the file itself could be read
        QByteArray dataFork; ///< the file's bytes, or the data fork its container holds
        std::optional<QByteArray> resourceFork;
        Source source = Source::None; ///< where the resource fork was found
    };

    /// The forks of the file at `path`.
    static Forks read(const QString &path);

    /// The entry `entryId` (1 data fork, 2 resource fork) of a single-form (0x00051600) or double-form
    /// (0x00051607) container; none when `bytes` is neither or the entry is missing or does not fit.
    static std::optional<QByteArray> appleEntry(const QByteArray &bytes, quint32 entryId);

    struct MacBinaryForks
    {
        QByteArray dataFork;
        QByteArray resourceFork;
    };
    /// The two forks of a MacBinary II or III file: a valid header with its CRC, and forks that fit.
    static std::optional<MacBinaryForks> macBinary(const QByteArray &bytes);
    /// The CRC of a MacBinary header (CCITT, initial value 0).
    static quint16 macBinaryCrc(const char *data, qsizetype length);

    /// The data of the first resource of `type` in the classic resource map of `fork` (index 1 of that
    /// type, in the map's order); none without one or when the map or the data do not fit.
    static std::optional<QByteArray> firstResourceOfType(const QByteArray &fork, quint32 type);

    static constexpr quint32 fourCharCode(const char (&code)[5])
    {
        return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16 | quint32(quint8(code[2])) << 8
            | quint32(quint8(code[3]));
    }
};
