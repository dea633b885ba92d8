#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

class DatafileSettingsData;
class RecordData;

/// The field-based address layout: fixed text and field tokens, in order.
///
/// Stored in the settings under "AddressBlockLayout" as data holding an XML property list:
///
///     <dict>
///         <key>HXAddressBlockLayout</key> <integer>1</integer>
///         <key>Runs</key>
///         <array>
///             <string>fixed text, line breaks as line feeds</string>
///             <dict> <key>FieldIdentifier</key> <string>UUID</string>
///                    <key>FieldName</key> <string>Name</string> </dict>
///             ...
///         </array>
///     </dict>
///
/// Layouts written by the original platform are typed-stream archives of a rich text, which cannot
/// be decoded here: they read as none, and their bytes stay in the settings until a new layout is
/// stored.
struct AddressBlockLayout
{
    /// A run is fixed text (`isToken` false) or one field token, resolved by `fieldName`.
    struct Run
    {
        bool isToken = false;
        QString text;
        QString fieldIdentifier;
        QString fieldName;

        static Run fixedText(const QString &text) { return Run { false, text, QString(), QString() }; }
        static Run token(const QString &identifier, const QString &name) { return Run { true, QString(), identifier, name }; }
        bool operator==(const Run &other) const = default;
    };

    QList<Run> runs;

    bool operator==(const AddressBlockLayout &other) const = default;

    /// Appends fixed text, joined to a fixed-text run before it.
    void appendText(const QString &text);
    void appendToken(const QString &identifier, const QString &name);

    /// The layout held by `data`; none for missing data, an archive of the original platform or
    /// anything else that is not a layout of the form above.
    static std::optional<AddressBlockLayout> decode(const QByteArray &data);
    QByteArray encode() const;
};

/// A record's address block, from its free-form text or from the field layout of the settings.
namespace AddressBlock {

/// The number (from 1) of the line after the line holding the first exact occurrence of `marker`;
/// 0 when the marker is empty, does not occur, or occurs on the last line. Lines end at LF, CR, CRLF,
/// U+2028, U+2029 and U+0085.
int lineFollowingLineWithString(const QString &marker, const QString &text);

/// The block taken from a free-form text by the settings' "AddressStartsAtLineNumber",
/// "AddressBlockStartingLine", "AddressSpecialCharacter", "AddressFixedLineCount" and
/// "AddressBlockLineCount". Lines of the result are separated by line feeds.
QString freeformAddressBlock(const DatafileSettingsData &settings, const QString &text);

/// The value, in `record`, of the first field definition whose "Name" equals `name`; none when no
/// field has that name or the value is missing or empty.
std::optional<QString> contentOfField(const QVariantList &fields, const QString &name, const RecordData *record);

/// The block built from the settings' layout: each token replaced by the value of the field of its
/// name, the lines left empty by missing values removed.
QString fieldBasedAddressBlock(const DatafileSettingsData &settings, const RecordData *record);

/// The block of `record` by the settings' "AddressInText" choice.
QString addressBlockForRecord(const DatafileSettingsData &settings, const RecordData *record);

} // namespace AddressBlock
