#pragma once

#include "data/HXKeyedAccessorData.h"

#include <QByteArray>
#include <QFont>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class SubsetSortCriteriaData;

/// The settings of one datafile: a keyed accessor over the dictionary stored under "Settings", with a
/// typed getter and setter per key and a default for every key that is missing.
///
/// Every key is described once, in the table keys() gives (name, type, default, whether its setter marks
/// the settings changed); the named getters and setters below are thin wrappers over it. Getters never
/// store a default, so a file whose settings did not hold a key is written back without it. Keys this
/// class does not know stay in the dictionary and are written back unchanged.
///
/// Setters store booleans, 32-bit integers and single-precision reals as property-list numbers; a string
/// setter given a null QString, and a data setter given a null QByteArray, removes the key. Only the four
/// view-geometry setters (split heights and view frames) raise the settings-changed flag themselves;
/// callers that change settings raise it with setDatafileSettingsDidChange().
class DatafileSettingsData : public HXKeyedAccessorData
{
public:
    enum class Type { Bool, Integer, Real, String, Array, Dictionary, Data };

    /// One enumerator per settings key, named as the key.
    enum class Key {
        DataVersion,
        SyncID,
        DeletedRecords,
        PalmCompatible,
        Fields,
        TextName,
        TextColumnWidth,
        TitleField,
        URLField,
        iPodFileNameField,
        iPodNoteLinkField,
        Mode,
        ListSplitHeight,
        BasicSplitHeight,
        ListViewFrame,
        BasicViewFrame,
        FieldWrapping,
        LiveFieldWrapping,
        FieldWrappingCriteria,
        OpenToRecord,
        OpenToLastRecord,
        MostRecentRecord,
        NewRecordLocation,
        AutoSaveChanges,
        AutoSaveMinutes,
        ReadOnly,
        ReadOnlyWarning,
        NetworkShared,
        CustomSorting,
        Criteria,
        AutomaticallyEnableLinks,
        PasteClipboard,
        AutoPasteForURLs,
        AllowEmbeddedImages,
        FieldsFontName,
        FieldsFontSize,
        FindBoxFontName,
        FindBoxFontSize,
        TextFontName,
        TextFontSize,
        AutoAddContentFieldID,
        AutoAddPrefix,
        AutoAddSuffix,
        AutoAddNumber,
        AutoAddDigitCount,
        LastAutoAddInteger,
        AddressInText,
        AddressStartsAtLineNumber,
        AddressBlockStartingLine,
        AddressSpecialCharacter,
        AddressFixedLineCount,
        AddressBlockLineCount,
        AddressBlockLayout,
        HideMargins,
        DontPrintEmptyFields,
        PrintBoldFieldNames,
        PrintRecordNumbers,
        BVTopMargin,
        BVBottomMargin,
        BVLeftMargin,
        BVRightMargin,
        BVUseInches,
        BVHeader,
        BasicViewPrintInfo,
        LVTopMargin,
        LVBottomMargin,
        LVLeftMargin,
        LVRightMargin,
        LVUseInches,
        LVHeader,
        ListViewPrintInfo,
        KeyCount
    };

    struct KeyInfo
    {
        Key key;
        QString name;
        Type type;
        /// The default of the key; invalid (none) for the keys whose default is computed when read
        /// (the fonts and "TextName") or that have none ("Criteria", the archived data).
        QVariant defaultValue;
        /// The key's setter raises the settings-changed flag (the view geometry).
        bool marksChanged = false;
    };

    static inline const QString CriteriaKey = QStringLiteral("Criteria");

    /// Every key, in the order of Key.
    static const QList<KeyInfo> &keys();
    static const KeyInfo &keyInfo(Key key);
    static QString keyName(Key key) { return keyInfo(key).name; }

    /// New settings over an empty dictionary: every default in force.
    DatafileSettingsData() = default;
    static std::shared_ptr<DatafileSettingsData> settings() { return std::make_shared<DatafileSettingsData>(); }
    /// Settings over a dictionary read from a file; none (after the system-log message) when its
    /// "DataFormat" is above 1.
    static std::shared_ptr<DatafileSettingsData> settingsWithDictionary(const QVariantMap &dictionary)
    {
        return makeWithDictionary<DatafileSettingsData>(dictionary);
    }

    /// The default of `key` at this moment: the fonts' defaults come from the user defaults
    /// (`DefaultFieldsFontName`, else "Helvetica"; `DefaultFieldsFontSize` when at least 1, else 12; the
    /// same for FindBox and Text), "TextName" from the localized "Freeform Text Area".
    QVariant defaultValue(Key key) const;
    /// The stored value read as the key's type, else the default.
    bool boolValue(Key key) const;
    int integerValue(Key key) const;
    float realValue(Key key) const;
    QString stringValue(Key key) const;
    QByteArray dataValue(Key key) const;
    /// Stores `value` as the key's type (a null string or data, or an invalid QVariant, removes the key),
    /// raising the settings-changed flag for the view-geometry keys.
    void setValue(Key key, const QVariant &value);

    bool datafileSettingsDidChange() const { return m_datafileSettingsDidChange; }
    void setDatafileSettingsDidChange(bool changed) { m_datafileSettingsDidChange = changed; }

    /// The field definitions ("Fields"), in display order; empty when none are stored. This is a copy:
    /// change it and store it back with setFields().
    QVariantList fields() const { return arrayForKey(keyName(Key::Fields), QVariantList()); }
    void setFields(const QVariantList &fields) { setArray(fields, keyName(Key::Fields)); }
    /// A new FieldDefinition: a new UUID "Identifier", the name, "Width" 150.0 and no "Show".
    static QVariantMap newFieldDefinition(const QString &name);
    /// A field definition's "Show" flag; a missing "Show" means shown.
    static bool fieldIsShown(const QVariantMap &fieldDefinition);

    /// The identifiers of the records deleted since the last synchronisation ("DeletedRecords").
    QStringList deletedIdentifiers() const;
    void setDeletedIdentifiers(const QStringList &identifiers);
    /// Appends `identifier` to "DeletedRecords" (made when missing) and stores the list back.
    void addDeletedIdentifier(const QString &identifier);

    /// The stored sizes; a stored size below 1 reads as a missing one (the default).
    int fieldsFontSize() const { return fontSize(Key::FieldsFontSize); }
    int findBoxFontSize() const { return fontSize(Key::FindBoxFontSize); }
    int textFontSize() const { return fontSize(Key::TextFontSize); }
    /// The font of that name at that size in pixels; the user font of that size when no font of the name
    /// is installed. Needs a QGuiApplication.
    QFont fieldsFont() const { return font(fieldsFontName(), fieldsFontSize()); }
    QFont findBoxFont() const { return font(findBoxFontName(), findBoxFontSize()); }
    QFont textFont() const { return font(textFontName(), textFontSize()); }

    /// The page setups: none when the key is missing or its data is not a page setup archived here
    /// (an archive written by the original platform cannot be decoded and reads as none; its bytes stay
    /// in the dictionary untouched until a page setup is stored). Storing none removes the key.
    std::optional<QPageLayout> basicViewPrintInfo() const { return pageSetup(Key::BasicViewPrintInfo); }
    void setBasicViewPrintInfo(const std::optional<QPageLayout> &layout)
    {
        setPageSetup(Key::BasicViewPrintInfo, layout);
    }
    std::optional<QPageLayout> listViewPrintInfo() const { return pageSetup(Key::ListViewPrintInfo); }
    void setListViewPrintInfo(const std::optional<QPageLayout> &layout)
    {
        setPageSetup(Key::ListViewPrintInfo, layout);
    }
    /// The archived form of a page setup, and back (none for data that is not one).
    static QByteArray archivePageSetup(const QPageLayout &layout);
    static std::optional<QPageLayout> unarchivePageSetup(const QByteArray &data);

    /// The stored sort and selection criteria, raw: the dictionary under "Criteria" (empty when missing or
    /// not a dictionary), exactly as stored, also when its "DataFormat" is newer than this version reads.
    /// Reading never changes it, so such a dictionary is written back unchanged until criteria are stored.
    QVariantMap criteriaDictionary() const { return dictionaryForKey(CriteriaKey, QVariantMap()); }
    /// Stores `criteria` as given under "Criteria"; an empty map is stored too (use setCriteria(nullptr)
    /// to remove the key).
    void setCriteriaDictionary(const QVariantMap &criteria) { setDictionary(criteria, CriteriaKey); }
    /// The stored criteria as a criteria accessor of class T, made from a copy of "Criteria" (an empty one
    /// when missing). When the stored dictionary is of a newer format (logged), a new default T instead:
    /// callers always get an object, and the stored dictionary stays as it was.
    template <class T> std::shared_ptr<T> criteriaAs() const
    {
        if (auto stored = keyedAccessorForKey<T>(CriteriaKey))
            return stored;
        return std::make_shared<T>();
    }
    /// The stored criteria: a new selection criteria object over a copy of "Criteria" (an empty one when
    /// missing). When that dictionary's "DataFormat" is newer (logged), new default criteria, so callers
    /// never get none; the stored dictionary is then written back unchanged until criteria are stored.
    /// Changes persist only through setCriteria().
    std::shared_ptr<SubsetSortCriteriaData> criteria() const;
    /// Stores a copy of the criteria's dictionary stamped with its "DataFormat"; none removes "Criteria".
    void setCriteria(const HXKeyedAccessorData *criteria) { setKeyedAccessor(criteria, CriteriaKey); }

    // One getter and one setter per key.
    QString syncID() const { return stringValue(Key::SyncID); }
    void setSyncID(const QString &value) { setValue(Key::SyncID, value); }
    bool palmCompatible() const { return boolValue(Key::PalmCompatible); }
    void setPalmCompatible(bool value) { setValue(Key::PalmCompatible, value); }
    QString textName() const { return stringValue(Key::TextName); }
    void setTextName(const QString &value) { setValue(Key::TextName, value); }
    float textColumnWidth() const { return realValue(Key::TextColumnWidth); }
    void setTextColumnWidth(float value) { setValue(Key::TextColumnWidth, value); }
    QString titleField() const { return stringValue(Key::TitleField); }
    void setTitleField(const QString &value) { setValue(Key::TitleField, value); }
    QString urlField() const { return stringValue(Key::URLField); }
    void setUrlField(const QString &value) { setValue(Key::URLField, value); }
    QString iPodFileNameField() const { return stringValue(Key::iPodFileNameField); }
    void setiPodFileNameField(const QString &value) { setValue(Key::iPodFileNameField, value); }
    QString iPodNoteLinkField() const { return stringValue(Key::iPodNoteLinkField); }
    void setiPodNoteLinkField(const QString &value) { setValue(Key::iPodNoteLinkField, value); }
    QString mode() const { return stringValue(Key::Mode); }
    void setMode(const QString &value) { setValue(Key::Mode, value); }
    float listSplitHeight() const { return realValue(Key::ListSplitHeight); }
    void setListSplitHeight(float value) { setValue(Key::ListSplitHeight, value); }
    float basicSplitHeight() const { return realValue(Key::BasicSplitHeight); }
    void setBasicSplitHeight(float value) { setValue(Key::BasicSplitHeight, value); }
    QString listViewFrame() const { return stringValue(Key::ListViewFrame); }
    void setListViewFrame(const QString &value) { setValue(Key::ListViewFrame, value); }
    QString basicViewFrame() const { return stringValue(Key::BasicViewFrame); }
    void setBasicViewFrame(const QString &value) { setValue(Key::BasicViewFrame, value); }
    bool fieldWrapping() const { return boolValue(Key::FieldWrapping); }
    void setFieldWrapping(bool value) { setValue(Key::FieldWrapping, value); }
    bool liveFieldWrapping() const { return boolValue(Key::LiveFieldWrapping); }
    void setLiveFieldWrapping(bool value) { setValue(Key::LiveFieldWrapping, value); }
    bool fieldWrappingCriteriaIsSpeed() const { return boolValue(Key::FieldWrappingCriteria); }
    void setFieldWrappingCriteriaIsSpeed(bool value) { setValue(Key::FieldWrappingCriteria, value); }
    int openToRecord() const { return integerValue(Key::OpenToRecord); }
    void setOpenToRecord(int value) { setValue(Key::OpenToRecord, value); }
    bool openToLastRecord() const { return boolValue(Key::OpenToLastRecord); }
    void setOpenToLastRecord(bool value) { setValue(Key::OpenToLastRecord, value); }
    QString mostRecentRecord() const { return stringValue(Key::MostRecentRecord); }
    void setMostRecentRecord(const QString &value) { setValue(Key::MostRecentRecord, value); }
    int newRecordLocation() const { return integerValue(Key::NewRecordLocation); }
    void setNewRecordLocation(int value) { setValue(Key::NewRecordLocation, value); }
    bool autoSaveChanges() const { return boolValue(Key::AutoSaveChanges); }
    void setAutoSaveChanges(bool value) { setValue(Key::AutoSaveChanges, value); }
    QString autoSaveMinutes() const { return stringValue(Key::AutoSaveMinutes); }
    void setAutoSaveMinutes(const QString &value) { setValue(Key::AutoSaveMinutes, value); }
    bool readOnly() const { return boolValue(Key::ReadOnly); }
    void setReadOnly(bool value) { setValue(Key::ReadOnly, value); }
    bool readOnlyWarning() const { return boolValue(Key::ReadOnlyWarning); }
    void setReadOnlyWarning(bool value) { setValue(Key::ReadOnlyWarning, value); }
    bool networkShared() const { return boolValue(Key::NetworkShared); }
    void setNetworkShared(bool value) { setValue(Key::NetworkShared, value); }
    bool customSorting() const { return boolValue(Key::CustomSorting); }
    void setCustomSorting(bool value) { setValue(Key::CustomSorting, value); }
    bool automaticallyEnableLinks() const { return boolValue(Key::AutomaticallyEnableLinks); }
    void setAutomaticallyEnableLinks(bool value) { setValue(Key::AutomaticallyEnableLinks, value); }
    bool pasteClipboard() const { return boolValue(Key::PasteClipboard); }
    void setPasteClipboard(bool value) { setValue(Key::PasteClipboard, value); }
    bool autoPasteForURLs() const { return boolValue(Key::AutoPasteForURLs); }
    void setAutoPasteForURLs(bool value) { setValue(Key::AutoPasteForURLs, value); }
    bool allowEmbeddedImages() const { return boolValue(Key::AllowEmbeddedImages); }
    void setAllowEmbeddedImages(bool value) { setValue(Key::AllowEmbeddedImages, value); }
    QString fieldsFontName() const { return stringValue(Key::FieldsFontName); }
    void setFieldsFontName(const QString &value) { setValue(Key::FieldsFontName, value); }
    void setFieldsFontSize(int value) { setValue(Key::FieldsFontSize, value); }
    QString findBoxFontName() const { return stringValue(Key::FindBoxFontName); }
    void setFindBoxFontName(const QString &value) { setValue(Key::FindBoxFontName, value); }
    void setFindBoxFontSize(int value) { setValue(Key::FindBoxFontSize, value); }
    QString textFontName() const { return stringValue(Key::TextFontName); }
    void setTextFontName(const QString &value) { setValue(Key::TextFontName, value); }
    void setTextFontSize(int value) { setValue(Key::TextFontSize, value); }
    QString autoAddContentFieldID() const { return stringValue(Key::AutoAddContentFieldID); }
    void setAutoAddContentFieldID(const QString &value) { setValue(Key::AutoAddContentFieldID, value); }
    QString autoAddPrefix() const { return stringValue(Key::AutoAddPrefix); }
    void setAutoAddPrefix(const QString &value) { setValue(Key::AutoAddPrefix, value); }
    QString autoAddSuffix() const { return stringValue(Key::AutoAddSuffix); }
    void setAutoAddSuffix(const QString &value) { setValue(Key::AutoAddSuffix, value); }
    bool autoAddNumber() const { return boolValue(Key::AutoAddNumber); }
    void setAutoAddNumber(bool value) { setValue(Key::AutoAddNumber, value); }
    int autoAddDigitCount() const { return integerValue(Key::AutoAddDigitCount); }
    void setAutoAddDigitCount(int value) { setValue(Key::AutoAddDigitCount, value); }
    int lastAutoAddInteger() const { return integerValue(Key::LastAutoAddInteger); }
    void setLastAutoAddInteger(int value) { setValue(Key::LastAutoAddInteger, value); }
    bool addressInText() const { return boolValue(Key::AddressInText); }
    void setAddressInText(bool value) { setValue(Key::AddressInText, value); }
    bool addressStartsAtLineNumber() const { return boolValue(Key::AddressStartsAtLineNumber); }
    void setAddressStartsAtLineNumber(bool value) { setValue(Key::AddressStartsAtLineNumber, value); }
    int addressBlockStartingLine() const { return integerValue(Key::AddressBlockStartingLine); }
    void setAddressBlockStartingLine(int value) { setValue(Key::AddressBlockStartingLine, value); }
    QString addressSpecialCharacter() const { return stringValue(Key::AddressSpecialCharacter); }
    void setAddressSpecialCharacter(const QString &value) { setValue(Key::AddressSpecialCharacter, value); }
    bool addressFixedLineCount() const { return boolValue(Key::AddressFixedLineCount); }
    void setAddressFixedLineCount(bool value) { setValue(Key::AddressFixedLineCount, value); }
    int addressBlockLineCount() const { return integerValue(Key::AddressBlockLineCount); }
    void setAddressBlockLineCount(int value) { setValue(Key::AddressBlockLineCount, value); }
    QByteArray addressBlockLayout() const { return dataValue(Key::AddressBlockLayout); }
    void setAddressBlockLayout(const QByteArray &value) { setValue(Key::AddressBlockLayout, value); }
    bool hideMargins() const { return boolValue(Key::HideMargins); }
    void setHideMargins(bool value) { setValue(Key::HideMargins, value); }
    bool basicViewDontPrintEmptyFields() const { return boolValue(Key::DontPrintEmptyFields); }
    void setBasicViewDontPrintEmptyFields(bool value) { setValue(Key::DontPrintEmptyFields, value); }
    bool basicViewPrintBoldFieldNames() const { return boolValue(Key::PrintBoldFieldNames); }
    void setBasicViewPrintBoldFieldNames(bool value) { setValue(Key::PrintBoldFieldNames, value); }
    bool basicViewPrintRecordNumbers() const { return boolValue(Key::PrintRecordNumbers); }
    void setBasicViewPrintRecordNumbers(bool value) { setValue(Key::PrintRecordNumbers, value); }
    float basicViewPrintTopMargin() const { return realValue(Key::BVTopMargin); }
    void setBasicViewPrintTopMargin(float value) { setValue(Key::BVTopMargin, value); }
    float basicViewPrintBottomMargin() const { return realValue(Key::BVBottomMargin); }
    void setBasicViewPrintBottomMargin(float value) { setValue(Key::BVBottomMargin, value); }
    float basicViewPrintLeftMargin() const { return realValue(Key::BVLeftMargin); }
    void setBasicViewPrintLeftMargin(float value) { setValue(Key::BVLeftMargin, value); }
    float basicViewPrintRightMargin() const { return realValue(Key::BVRightMargin); }
    void setBasicViewPrintRightMargin(float value) { setValue(Key::BVRightMargin, value); }
    bool basicViewPrintUseInches() const { return boolValue(Key::BVUseInches); }
    void setBasicViewPrintUseInches(bool value) { setValue(Key::BVUseInches, value); }
    bool basicViewPrintHeader() const { return boolValue(Key::BVHeader); }
    void setBasicViewPrintHeader(bool value) { setValue(Key::BVHeader, value); }
    float listViewPrintTopMargin() const { return realValue(Key::LVTopMargin); }
    void setListViewPrintTopMargin(float value) { setValue(Key::LVTopMargin, value); }
    float listViewPrintBottomMargin() const { return realValue(Key::LVBottomMargin); }
    void setListViewPrintBottomMargin(float value) { setValue(Key::LVBottomMargin, value); }
    float listViewPrintLeftMargin() const { return realValue(Key::LVLeftMargin); }
    void setListViewPrintLeftMargin(float value) { setValue(Key::LVLeftMargin, value); }
    float listViewPrintRightMargin() const { return realValue(Key::LVRightMargin); }
    void setListViewPrintRightMargin(float value) { setValue(Key::LVRightMargin, value); }
    bool listViewPrintUseInches() const { return boolValue(Key::LVUseInches); }
    void setListViewPrintUseInches(bool value) { setValue(Key::LVUseInches, value); }
    bool listViewPrintHeader() const { return boolValue(Key::LVHeader); }
    void setListViewPrintHeader(bool value) { setValue(Key::LVHeader, value); }

private:
    int fontSize(Key key) const;
    static QFont font(const QString &name, int size);
    std::optional<QPageLayout> pageSetup(Key key) const;
    void setPageSetup(Key key, const std::optional<QPageLayout> &layout);

    bool m_datafileSettingsDidChange = false;
};

using DatafileSettingsDataPtr = std::shared_ptr<DatafileSettingsData>;
