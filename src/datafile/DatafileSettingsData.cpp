/*
 * Keeps one static table that gives each datafile setting its dictionary name, stored type and
 * default, and reads and writes settings through it. The typed getters look up a key's row and
 * pass its name and default to the dictionary accessors, so a setting that was never stored reads
 * as its default. setValue() goes the other way, converting by the row's type or removing the
 * entry. Page layouts are kept in the same dictionary as tagged byte arrays, which are checked in
 * full before a layout is built from them.
 */
#include "DatafileSettingsData.h"

#include "SubsetSortCriteriaData.h"

#include "categories/HXStringCategories.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXValue.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFontDatabase>
#include <QIODevice>
#include <QMarginsF>
#include <QPageSize>
#include <QSizeF>

#include <limits>

namespace {

using Key = DatafileSettingsData::Key;
using Type = DatafileSettingsData::Type;
using KeyInfo = DatafileSettingsData::KeyInfo;

// A row given no default holds an invalid QVariant: defaultValue() computes one for the text
// area's name and the fonts, while Criteria and the Data rows have none.
KeyInfo row(Key key, const char *name, Type type, const QVariant &defaultValue = QVariant(), bool marksChanged = false)
{
    return KeyInfo { key, QString::fromLatin1(name), type, defaultValue, marksChanged };
}

QVariant text(const char *value)
{
    return QString::fromLatin1(value);
}

// The rows must stand in the order of the Key enum, because keyInfo() uses the enum value as an
// index. A new key needs its row at the same position as its enumerator.
QList<KeyInfo> makeKeys()
{
    // Names the last argument of the rows for split heights and view frames, the ones whose change
    // setValue() flags.
    const bool geometry = true;
    const QList<KeyInfo> keys = {
        // Identity, format and synchronisation.
        row(Key::DataVersion, "DataVersion", Type::Integer, 1),
        row(Key::SyncID, "SyncID", Type::String, text("")),
        row(Key::DeletedRecords, "DeletedRecords", Type::Array, QVariantList()),
        row(Key::PalmCompatible, "PalmCompatible", Type::Bool, false),
        // Fields and the free-form text.
        row(Key::Fields, "Fields", Type::Array, QVariantList()),
        row(Key::TextName, "TextName", Type::String),
        row(Key::TextColumnWidth, "TextColumnWidth", Type::Real, 300.0),
        row(Key::TitleField, "TitleField", Type::String, text("Text")),
        row(Key::URLField, "URLField", Type::String, text("Text")),
        row(Key::iPodFileNameField, "iPodFileNameField", Type::String, text("")),
        row(Key::iPodNoteLinkField, "iPodNoteLinkField", Type::String, text("")),
        // Views and window.
        row(Key::Mode, "Mode", Type::String, text("Basic")),
        row(Key::ListSplitHeight, "ListSplitHeight", Type::Real, -1.0, geometry),
        row(Key::BasicSplitHeight, "BasicSplitHeight", Type::Real, -1.0, geometry),
        row(Key::ListViewFrame, "ListViewFrame", Type::String, text(""), geometry),
        row(Key::BasicViewFrame, "BasicViewFrame", Type::String, text(""), geometry),
        row(Key::FieldWrapping, "FieldWrapping", Type::Bool, false),
        row(Key::LiveFieldWrapping, "LiveFieldWrapping", Type::Bool, false),
        row(Key::FieldWrappingCriteria, "FieldWrappingCriteria", Type::Bool, false),
        // Opening, editing and saving.
        row(Key::OpenToRecord, "OpenToRecord", Type::Integer, 3),
        row(Key::OpenToLastRecord, "OpenToLastRecord", Type::Bool, false),
        row(Key::MostRecentRecord, "MostRecentRecord", Type::String, text("")),
        row(Key::NewRecordLocation, "NewRecordLocation", Type::Integer, 0),
        row(Key::AutoSaveChanges, "AutoSaveChanges", Type::Bool, false),
        row(Key::AutoSaveMinutes, "AutoSaveMinutes", Type::String, text("")),
        row(Key::ReadOnly, "ReadOnly", Type::Bool, false),
        row(Key::ReadOnlyWarning, "ReadOnlyWarning", Type::Bool, false),
        row(Key::NetworkShared, "NetworkShared", Type::Bool, false),
        row(Key::CustomSorting, "CustomSorting", Type::Bool, false),
        row(Key::Criteria, "Criteria", Type::Dictionary),
        // Links and web pages.
        row(Key::AutomaticallyEnableLinks, "AutomaticallyEnableLinks", Type::Bool, true),
        row(Key::PasteClipboard, "PasteClipboard", Type::Bool, true),
        row(Key::AutoPasteForURLs, "AutoPasteForURLs", Type::Bool, true),
        row(Key::AllowEmbeddedImages, "AllowEmbeddedImages", Type::Bool, true),
        // Fonts: defaults computed from the user defaults when read.
        row(Key::FieldsFontName, "FieldsFontName", Type::String),
        row(Key::FieldsFontSize, "FieldsFontSize", Type::Integer),
        row(Key::FindBoxFontName, "FindBoxFontName", Type::String),
        row(Key::FindBoxFontSize, "FindBoxFontSize", Type::Integer),
        row(Key::TextFontName, "TextFontName", Type::String),
        row(Key::TextFontSize, "TextFontSize", Type::Integer),
        // Automatic content of new records.
        row(Key::AutoAddContentFieldID, "AutoAddContentFieldID", Type::String, text("")),
        row(Key::AutoAddPrefix, "AutoAddPrefix", Type::String, text("")),
        row(Key::AutoAddSuffix, "AutoAddSuffix", Type::String, text("")),
        row(Key::AutoAddNumber, "AutoAddNumber", Type::Bool, false),
        row(Key::AutoAddDigitCount, "AutoAddDigitCount", Type::Integer, 1),
        row(Key::LastAutoAddInteger, "LastAutoAddInteger", Type::Integer, 0),
        // Address block.
        row(Key::AddressInText, "AddressInText", Type::Bool, true),
        row(Key::AddressStartsAtLineNumber, "AddressStartsAtLineNumber", Type::Bool, true),
        row(Key::AddressBlockStartingLine, "AddressBlockStartingLine", Type::Integer, 1),
        row(Key::AddressSpecialCharacter, "AddressSpecialCharacter", Type::String, text("~%")),
        row(Key::AddressFixedLineCount, "AddressFixedLineCount", Type::Bool, false),
        row(Key::AddressBlockLineCount, "AddressBlockLineCount", Type::Integer, 0),
        row(Key::AddressBlockLayout, "AddressBlockLayout", Type::Data),
        // Printing; margins in points.
        row(Key::HideMargins, "HideMargins", Type::Bool, false),
        row(Key::DontPrintEmptyFields, "DontPrintEmptyFields", Type::Bool, false),
        row(Key::PrintBoldFieldNames, "PrintBoldFieldNames", Type::Bool, false),
        row(Key::PrintRecordNumbers, "PrintRecordNumbers", Type::Bool, false),
        row(Key::BVTopMargin, "BVTopMargin", Type::Real, 72.0),
        row(Key::BVBottomMargin, "BVBottomMargin", Type::Real, 72.0),
        row(Key::BVLeftMargin, "BVLeftMargin", Type::Real, 72.0),
        row(Key::BVRightMargin, "BVRightMargin", Type::Real, 72.0),
        row(Key::BVUseInches, "BVUseInches", Type::Bool, true),
        row(Key::BVHeader, "BVHeader", Type::Bool, true),
        row(Key::BasicViewPrintInfo, "BasicViewPrintInfo", Type::Data),
        // The List view's top and bottom margins are half the others.
        row(Key::LVTopMargin, "LVTopMargin", Type::Real, 36.0),
        row(Key::LVBottomMargin, "LVBottomMargin", Type::Real, 36.0),
        row(Key::LVLeftMargin, "LVLeftMargin", Type::Real, 72.0),
        row(Key::LVRightMargin, "LVRightMargin", Type::Real, 72.0),
        row(Key::LVUseInches, "LVUseInches", Type::Bool, true),
        row(Key::LVHeader, "LVHeader", Type::Bool, true),
        row(Key::ListViewPrintInfo, "ListViewPrintInfo", Type::Data),
    };
    // These checks run only in builds with assertions. Without them, a row out of place would make
    // its key read and write under another setting's name.
    Q_ASSERT(keys.size() == int(Key::KeyCount));
    for (int i = 0; i < keys.size(); ++i)
        Q_ASSERT(int(keys.at(i).key) == i);
    return keys;
}

// Names of entries in the user defaults, not the values themselves.
struct FontDefaults
{
    const char *nameDefault;
    const char *sizeDefault;
};

// Name and size keys of one font share a pair. Any key not listed gets the text font's pair, so
// callers must pass font keys only.
FontDefaults fontDefaults(Key key)
{
    switch (key) {
    case Key::FieldsFontName:
    case Key::FieldsFontSize:
        return { "DefaultFieldsFontName", "DefaultFieldsFontSize" };
    case Key::FindBoxFontName:
    case Key::FindBoxFontSize:
        return { "DefaultFindBoxFontName", "DefaultFindBoxFontSize" };
    default:
        return { "DefaultTextFontName", "DefaultTextFontSize" };
    }
}

// A user default of any type but string is ignored, and the name is then Helvetica.
QString defaultFontName(Key key)
{
    const QVariant value
        = HXUserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(fontDefaults(key).nameDefault));
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("Helvetica");
}

// The range is tested on the 64-bit value before it is narrowed: 14 stays 14, while 0, -3 and
// 5000000000 all give 12.
int defaultFontSize(Key key)
{
    const qint64 size
        = HXUserDefaults::standardUserDefaults().integerForKey(QString::fromLatin1(fontDefaults(key).sizeDefault));
    return size >= 1 && size <= std::numeric_limits<int>::max() ? int(size) : 12;
}

// A page setup archived here: a marker, then the layout through QDataStream. Anything else (the original
// platform's typed-stream archives among them) is not a page setup.
const QByteArray pageSetupMarker = QByteArrayLiteral("QuarlPageSetup1");

} // namespace

// Built on the first call and kept until the program ends, so references to its rows and their
// names can be held freely.
const QList<KeyInfo> &DatafileSettingsData::keys()
{
    static const QList<KeyInfo> table = makeKeys();
    return table;
}

const KeyInfo &DatafileSettingsData::keyInfo(Key key)
{
    return keys().at(int(key));
}

// Font defaults and the text area's name are worked out on each call, not cached, so a changed
// user default shows at once in datafiles that store no font of their own.
QVariant DatafileSettingsData::defaultValue(Key key) const
{
    switch (key) {
    case Key::TextName:
        return QCoreApplication::translate("Localizable", "Freeform Text Area");
    case Key::FieldsFontName:
    case Key::FindBoxFontName:
    case Key::TextFontName:
        return defaultFontName(key);
    case Key::FieldsFontSize:
    case Key::FindBoxFontSize:
    case Key::TextFontSize:
        return defaultFontSize(key);
    default:
        return keyInfo(key).defaultValue;
    }
}

bool DatafileSettingsData::boolValue(Key key) const
{
    const QString &name = keyInfo(key).name;
    return boolForKey(name, defaultValue(key).toBool());
}

// No range check is made here. For font sizes use fontSize(), which refuses a stored value below
// 1.
int DatafileSettingsData::integerValue(Key key) const
{
    const QString &name = keyInfo(key).name;
    return integerForKey(name, defaultValue(key).toInt());
}

float DatafileSettingsData::realValue(Key key) const
{
    const QString &name = keyInfo(key).name;
    return floatForKey(name, defaultValue(key).toFloat());
}

QString DatafileSettingsData::stringValue(Key key) const
{
    const QString &name = keyInfo(key).name;
    // A stored value without a text form (a dictionary under a string key) reads as the default.
    return stringForKey(name, defaultValue(key).toString());
}

// Data rows have no default: a missing value reads as an empty array, which unarchivePageSetup()
// turns into no page setup.
QByteArray DatafileSettingsData::dataValue(Key key) const
{
    return dataForKey(keyInfo(key).name, QByteArray());
}

// Converts the value to the type in the key's row before storing it, so that the dictionary holds
// the type the matching getter expects.
void DatafileSettingsData::setValue(Key key, const QVariant &value)
{
    const KeyInfo &info = keyInfo(key);
    // An invalid value removes the entry, and the next read gives the default again.
    if (!value.isValid()) {
        removeObjectForKey(info.name);
    } else {
        switch (info.type) {
        case Type::Bool:
            setBool(HXValue::toBool(value), info.name);
            break;
        case Type::Integer:
            setInteger(int(HXValue::toInteger(value)), info.name);
            break;
        case Type::Real:
            setFloat(float(HXValue::toDouble(value)), info.name);
            break;
        case Type::String:
            setString(value.toString(), info.name);
            break;
        case Type::Data:
            setData(value.toByteArray(), info.name);
            break;
        // Containers are stored as given, with no conversion, so the caller must pass a list for
        // an Array key and a map for a Dictionary key.
        case Type::Array:
        case Type::Dictionary:
            setObject(value, info.name);
            break;
        }
    }
    // Reached after a removal as well as a store, and without comparing old and new values:
    // setting a split height to the number it already has still raises the flag.
    if (info.marksChanged)
        m_datafileSettingsDidChange = true;
}

// Uses the datafile's own size when it is at least 1, otherwise the user's default size. A stored
// 0 with a user default of 14 gives 14.
int DatafileSettingsData::fontSize(Key key) const
{
    const QString &name = keyInfo(key).name;
    if (settingExistsForKey(name)) {
        // The fallback of 0 fails the next test, so a read that falls back ends at the default
        // size too.
        const int stored = integerForKey(name, 0);
        if (stored >= 1)
            return stored;
    }
    return defaultFontSize(key);
}

// A family that is not installed is replaced by the system's general font instead of whatever the
// font matching would pick. The default name Helvetica ends there too on a system without it.
QFont DatafileSettingsData::font(const QString &name, int size)
{
    QFont result;
    if (!name.isEmpty() && QFontDatabase::families().contains(name, Qt::CaseInsensitive))
        result = QFont(name);
    else
        result = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The size is in pixels, not points, and Qt accepts only pixel sizes above zero, hence the
    // lower bound of 1.
    result.setPixelSize(qMax(1, size));
    return result;
}

// Only builds the definition; the caller adds it to Fields. The fresh identifier keeps two fields
// of the same name apart.
QVariantMap DatafileSettingsData::newFieldDefinition(const QString &name)
{
    return QVariantMap {
        { QStringLiteral("Identifier"), HXStringCategories::universallyUniqueIdentifier() },
        { QStringLiteral("Name"), name },
        { QStringLiteral("Width"), 150.0 },
    };
}

// A definition without "Show" is shown, which is the case for one just made by
// newFieldDefinition().
bool DatafileSettingsData::fieldIsShown(const QVariantMap &fieldDefinition)
{
    const auto it = fieldDefinition.constFind(QStringLiteral("Show"));
    return it == fieldDefinition.constEnd() || HXValue::toBool(*it, true);
}

// Order and duplicates are kept, and each stored element is converted to text.
QStringList DatafileSettingsData::deletedIdentifiers() const
{
    QStringList result;
    const QVariantList stored = arrayForKey(keyName(Key::DeletedRecords), QVariantList());
    result.reserve(stored.size());
    for (const QVariant &identifier : stored)
        result.append(HXValue::toString(identifier));
    return result;
}

// Replaces the whole list. DatafileFile::writeSettingsOnly() does not write this list but keeps
// the one already in the file.
void DatafileSettingsData::setDeletedIdentifiers(const QStringList &identifiers)
{
    QVariantList list;
    list.reserve(identifiers.size());
    for (const QString &identifier : identifiers)
        list.append(identifier);
    setArray(list, keyName(Key::DeletedRecords));
}

// Appends to the stored list itself, not to the converted one from deletedIdentifiers(), so
// earlier elements keep their types. Adding the same identifier twice leaves it there twice.
void DatafileSettingsData::addDeletedIdentifier(const QString &identifier)
{
    QVariantList list = arrayForKey(keyName(Key::DeletedRecords), QVariantList());
    list.append(identifier);
    setArray(list, keyName(Key::DeletedRecords));
}

// The fields must be written in the order and with the types that unarchivePageSetup() reads. The
// layout's minimum margins are not stored, so they come back as zero.
QByteArray DatafileSettingsData::archivePageSetup(const QPageLayout &layout)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Fixes the encoding of the Qt types, so that a newer Qt still writes and reads the same
    // bytes. The reader sets the same version.
    out.setVersion(QDataStream::Qt_6_4);
    // Written raw because the stream operator would put a four-byte length before the 15 marker
    // bytes, and the reader's test of the first bytes would then fail.
    out.writeRawData(pageSetupMarker.constData(), int(pageSetupMarker.size()));
    const QPageSize size = layout.pageSize();
    out << qint32(size.id()) << size.name() << size.size(QPageSize::Point) << qint32(layout.orientation())
        << qint32(layout.units()) << layout.margins() << qint32(layout.mode());
    return data;
}

// Gives a layout only when the marker, the length and the value ranges all fit; anything else
// gives no value, so callers can pass whatever bytes the datafile holds.
std::optional<QPageLayout> DatafileSettingsData::unarchivePageSetup(const QByteArray &data)
{
    if (!data.startsWith(pageSetupMarker))
        return std::nullopt;
    // The stream keeps its own reference to the bytes after the marker, so the temporary array may
    // go away.
    QDataStream in(data.mid(pageSetupMarker.size()));
    in.setVersion(QDataStream::Qt_6_4);
    qint32 id = 0, orientation = 0, units = 0, mode = 0;
    QString name;
    QSizeF points;
    QMarginsF margins;
    in >> id >> name >> points >> orientation >> units >> margins >> mode;
    // A truncated archive shows in the stream's status, and one with bytes left over in atEnd().
    // The numbers are checked before they are cast to enums: an orientation of 2, for example, is
    // neither portrait nor landscape and is refused.
    if (in.status() != QDataStream::Ok || !in.atEnd() || id < 0 || id > QPageSize::LastPageSize
        || orientation < QPageLayout::Portrait || orientation > QPageLayout::Landscape
        || units < QPageLayout::Millimeter || units > QPageLayout::Cicero || mode < QPageLayout::StandardMode
        || mode > QPageLayout::FullPageMode)
        return std::nullopt;
    // A custom size is known only by its stored points and name. For a standard size the id is
    // enough, and the points and name that were read are ignored.
    const QPageSize size
        = id == QPageSize::Custom ? QPageSize(points, QPageSize::Point, name) : QPageSize(QPageSize::PageSizeId(id));
    // The checks above do not cover the stored points, so a custom size with a negative width is
    // caught here.
    if (!size.isValid())
        return std::nullopt;
    // The order matters. The units come first because margins are taken in the layout's current
    // units, and the mode comes before the margins because the standard mode refuses margins
    // outside its limits while the full-page mode takes any. A left margin of 600 points on
    // portrait A4, 595 points wide, can be restored only once the full-page mode is set.
    QPageLayout layout(size, QPageLayout::Orientation(orientation), QMarginsF(), QPageLayout::Unit(units));
    layout.setMode(QPageLayout::Mode(mode));
    layout.setMargins(margins);
    return layout;
}

std::optional<QPageLayout> DatafileSettingsData::pageSetup(Key key) const
{
    return unarchivePageSetup(dataValue(key));
}

// An absent or invalid layout removes the entry instead of being archived, so pageSetup() then
// reports no page setup.
void DatafileSettingsData::setPageSetup(Key key, const std::optional<QPageLayout> &layout)
{
    if (layout && layout->isValid())
        setData(archivePageSetup(*layout), keyName(key));
    else
        removeObjectForKey(keyName(key));
}

// DatafileFile::makeContents() passes the result to the catalog as its sort criteria.
std::shared_ptr<SubsetSortCriteriaData> DatafileSettingsData::criteria() const
{
    return criteriaAs<SubsetSortCriteriaData>();
}
