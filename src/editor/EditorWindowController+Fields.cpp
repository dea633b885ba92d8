// The field commands: the field-list sheet and the helpers the field operations share.

#include "AddFieldWithContentSheetController.h"
#include "EditorTableController.h"
#include "EditorWindowController.h"
#include "FillEmptyFieldsSheetController.h"
#include "ModifyFieldsSheetController.h"
#include "ReplaceFieldContentSheetController.h"
#include "TotalFieldContentsSheetController.h"
#include "TransferFieldContentsSheetController.h"
#include "categories/HXFileManagerCategories.h"
#include "categories/HXStringCategories.h"
#include "categories/HXTextReading.h"
#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXParallel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMainWindow>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QTextEdit>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
QVariantMap newFieldDefinition(const QString &name)
{
    QVariantMap definition;
    definition.insert(QStringLiteral("Identifier"), HXStringCategories::universallyUniqueIdentifier());
    definition.insert(QStringLiteral("Name"), name);
    definition.insert(QStringLiteral("Width"), 150.0);
    return definition;
}

/// Calls `each(i)` for every i in [0, count), in pieces on the pool's idle threads beside this one when
/// there are many. Only for pure work: `each` reads records and makes or lets go of values nobody else
/// holds, and changes nothing shared (copying a shared Qt value changes only its atomic reference
/// count); the caller makes the changes on this thread once every piece is done. A walk over many
/// records waits on memory far more than it computes, so reading them side by side makes it quick.
template <class Each> void inPieces(qsizetype count, const Each &each)
{
    constexpr qsizetype pieceSize = 512;
    if (count < 2 * pieceSize) {
        for (qsizetype i = 0; i < count; ++i)
            each(i);
        return;
    }
    HXParallel::forEach(int((count + pieceSize - 1) / pieceSize), [&](int piece) {
        for (qsizetype i = qsizetype(piece) * pieceSize, end = std::min(count, i + pieceSize); i < end; ++i)
            each(i);
    });
}

/// The identifiers of a field list, to tell a record's values of defined fields from the others.
class DefinedIdentifiers
{
public:
    explicit DefinedIdentifiers(const QVariantList &fields)
    {
        for (const QVariant &field : fields)
            m_all.insert(field.toMap().value(QStringLiteral("Identifier")).toString());
        if (m_all.size() <= FewFields)
            for (const QString &id : std::as_const(m_all))
                m_few.push_back({ prefix(id), id });
    }

    bool contains(const QString &key) const
    {
        if (m_all.size() > FewFields)
            return m_all.contains(key);
        // A few identifiers are told apart by their storage or their first characters before a full
        // comparison: cheaper than hashing every value's whole key.
        for (const Few &few : m_few)
            if (few.id.constData() == key.constData() && few.id.size() == key.size())
                return true;
        const quint64 start = prefix(key);
        for (const Few &few : m_few)
            if (few.prefix == start && few.id.size() == key.size()
                && std::memcmp(few.id.constData(), key.constData(), size_t(key.size()) * sizeof(QChar)) == 0)
                return true;
        return false;
    }

private:
    static constexpr qsizetype FewFields = 32;
    struct Few
    {
        quint64 prefix;
        QString id;
    };
    static quint64 prefix(const QString &key)
    {
        quint64 value = 0;
        std::memcpy(&value, key.constData(), size_t(std::min<qsizetype>(key.size(), 4)) * sizeof(QChar));
        return value;
    }
    QSet<QString> m_all;
    std::vector<Few> m_few;
};
} // namespace

void EditorWindowController::modifyFields()
{
    if (m_isClone || nowSyncing())
        return;
    endEditing();
    DatafileSettingsData *settings = this->settings();
    const QVariantMap sheetSettings { { QStringLiteral("Fields"), settings->fields() },
        { QStringLiteral("SyncID"), settings->syncID() } };
    auto *sheet = HXSheetController::controller<ModifyFieldsSheetController>();
    sheet->beginModifyFieldsForWindow(m_mainWindow, sheetSettings, this,
        [this](HXSheetController *ended, int returnCode, const QVariant &) { modifyFieldsDidEnd(ended, returnCode); });
}

void EditorWindowController::modifyFieldsDidEnd(HXSheetController *sheet, int returnCode)
{
    auto *fieldsSheet = qobject_cast<ModifyFieldsSheetController *>(sheet);
    if (returnCode != HXSheetController::OkayReturn || !fieldsSheet) {
        m_fieldsDeleted = false;
        return;
    }
    DatafileSettingsData *settings = this->settings();
    settings->setFields(fieldsSheet->fields());
    if (m_fieldsDeleted) {
        m_fieldsDeleted = false;
        removeDeletedFields();
    }
    if (settings->fields().isEmpty() && settings->mode() == QLatin1String("Basic"))
        switchView();
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DatafileFieldFormatChangedNotification"), document());
}

QString EditorWindowController::addNewFieldWithName(const QString &name)
{
    const QVariantMap definition = newFieldDefinition(name);
    QVariantList fields = settings()->fields();
    fields.prepend(definition);
    settings()->setFields(fields);
    return definition.value(QStringLiteral("Identifier")).toString();
}

QString EditorWindowController::appendNewFieldWithName(const QString &name)
{
    // Always the end: a long list must not get the new field somewhere in its middle.
    const QVariantMap definition = newFieldDefinition(name);
    QVariantList fields = settings()->fields();
    fields.append(definition);
    settings()->setFields(fields);
    return definition.value(QStringLiteral("Identifier")).toString();
}

void EditorWindowController::resetSpliterView()
{
    if (m_splitterTopBox->height() > 12)
        return;
    const double total = m_splitterView->height();
    const double divider = m_splitterView->handleWidth();
    const double upper = (total - divider - 24.0) * 0.5;
    const double lower = total - divider - upper - 12.0;
    m_splitterView->setSizes({ int(upper), int(lower) });
    // Switching the scroller off and on makes the text view lay its text out for the new height.
    const Qt::ScrollBarPolicy policy = m_freeformTextView->verticalScrollBarPolicy();
    m_freeformTextView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_freeformTextView->update();
    m_freeformTextView->setVerticalScrollBarPolicy(policy);
    m_freeformTextView->update();
    m_splitterView->update();
    setCurrentSplitHeight(upper);
    m_splitViewPrefsSet = true;
}

void EditorWindowController::removeDeletedFields()
{
    if (m_tableController->currentTableViewName() == QLatin1String("Basic"))
        m_tableController->selectRow(0);
    DatafileDocument *datafile = datafileDocument();
    if (!m_catalog || !datafile || !datafile->records())
        return;
    const DefinedIdentifiers defined(settings()->fields());
    const QString autoAdd = settings()->autoAddContentFieldID();
    // Every record of the catalog, so that a subset selection leaves no stale values behind.
    const HXSortedArray &entries = m_catalog->sortedArray();
    const auto &collection = datafile->records()->collection();

    // First read, side by side: which records hold values of fields no longer defined, those values'
    // places and the entry of the dictionary read that holds the same map, so that the changes below
    // go straight to them.
    struct Found
    {
        RecordData *record = nullptr;
        bool autoAdd = false;
        std::optional<QVariantMap::const_iterator> readFields;
        int count = 0;
        QVariantMap::const_iterator values[4];
    };
    std::vector<Found> found(size_t(entries.size()));
    inPieces(entries.size(), [&](qsizetype i) {
        const QString *id = entries.at(i).identifier();
        if (!id)
            return;
        const auto it = collection.constFind(*id);
        if (it == collection.cend() || !*it)
            return;
        Found &record = found[size_t(i)];
        const QVariantMap &values = std::as_const(**it).fields();
        for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
            if (defined.contains(value.key()))
                continue;
            if (record.count < int(std::size(record.values)))
                record.values[record.count] = value;
            ++record.count;
            record.autoAdd = record.autoAdd || (!autoAdd.isEmpty() && value.key() == autoAdd);
        }
        if (!record.count)
            return;
        record.record = it->get();
        record.readFields = (*it)->readFieldsEntry();
    });

    // A record listed twice in the catalog is changed once: the places found are gone after that.
    std::vector<RecordData *> records;
    records.reserve(found.size());
    for (const Found &record : found)
        if (record.record)
            records.push_back(record.record);
    std::sort(records.begin(), records.end());
    if (std::adjacent_find(records.begin(), records.end()) != records.end()) {
        QSet<RecordData *> seen;
        for (Found &record : found) {
            if (!record.record)
                continue;
            if (seen.contains(record.record))
                record.record = nullptr;
            else
                seen.insert(record.record);
        }
    }

    // Then the changes, here, in catalog order, straight at the places found. What a change touches is
    // asked for a few records ahead, so that fetching it overlaps the changes before.
    constexpr size_t ahead = 6;
    for (size_t i = 0; i < found.size(); ++i) {
        if (i + ahead < found.size() && found[i + ahead].record) {
            const Found &next = found[i + ahead];
            __builtin_prefetch(&next.record->fields());
            __builtin_prefetch(&next.record->savedData());
            if (next.readFields)
                __builtin_prefetch(&**next.readFields);
            for (int k = 0; k < std::min(next.count, int(std::size(next.values))); ++k)
                __builtin_prefetch(&*next.values[k]);
        }
        const Found &record = found[i];
        if (!record.record)
            continue;
        if (record.autoAdd)
            settings()->setAutoAddContentFieldID(QString());
        if (record.count <= int(std::size(record.values))) {
            record.record->eraseFieldValues(record.values, record.count, record.readFields);
            continue;
        }
        // Many values: their keys first, then each erased from the record's own map.
        QStringList keys;
        for (auto value = record.record->fields().constBegin(); value != record.record->fields().constEnd(); ++value)
            if (!defined.contains(value.key()))
                keys.append(value.key());
        record.record->releaseReadFields();
        for (const QString &key : std::as_const(keys))
            record.record->fields().remove(key);
    }
}

void EditorWindowController::registerFieldActions()
{
    addActionHandler(QStringLiteral("modifyFields:"), [this](QAction *) { modifyFields(); });
    registerTextElementActions();
    registerFieldContentActions();
}

// Field contents: add a field with content, fill, replace, total, and transfer between the fields and
// the free-form text. Values go straight into the records' field maps; in a datafile paired with a phone
// a record whose values change is flagged for synchronisation, or the next merge would undo the change.

namespace {
QString tr_(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

const QString DatafileType = QStringLiteral("Quarl Mobile Datafile");
const QString FieldFormatChanged = QStringLiteral("DatafileFieldFormatChangedNotification");

QString identifierOf(const QVariant &definition)
{
    return definition.toMap().value(QStringLiteral("Identifier")).toString();
}

/// A number as the running number of a new field: zeros in front (also of a minus sign) up to `digits`.
QString paddedNumber(qint64 number, bool pad, qint64 digits)
{
    QString text = QString::number(number);
    if (pad && digits > text.size())
        text.prepend(QString(qsizetype(std::min<qint64>(digits, 4096)) - text.size(), QLatin1Char('0')));
    return text;
}

/// An exact decimal: a sign and an unbounded magnitude of units (1/10^D), as decimal digits.
struct Decimal
{
    bool negative = false;
    std::string digits = "0"; // no leading zeros
};

void trimZeros(std::string &digits)
{
    const size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? std::string("0") : digits.substr(first);
}

int compareMagnitudes(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string addMagnitudes(const std::string &a, const std::string &b)
{
    std::string sum;
    sum.reserve(std::max(a.size(), b.size()) + 1);
    int carry = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int d = carry;
        if (i < a.size())
            d += a[a.size() - 1 - i] - '0';
        if (i < b.size())
            d += b[b.size() - 1 - i] - '0';
        sum.push_back(char('0' + d % 10));
        carry = d / 10;
    }
    std::reverse(sum.begin(), sum.end());
    return sum;
}

/// a - b for a >= b.
std::string subtractMagnitudes(const std::string &a, const std::string &b)
{
    std::string difference = a;
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const size_t at = a.size() - 1 - i;
        int d = (a[at] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        borrow = d < 0 ? 1 : 0;
        difference[at] = char('0' + (d + 10) % 10);
    }
    trimZeros(difference);
    return difference;
}

Decimal add(const Decimal &a, const Decimal &b)
{
    Decimal sum;
    if (a.negative == b.negative) {
        sum.digits = addMagnitudes(a.digits, b.digits);
        sum.negative = a.negative;
    } else if (compareMagnitudes(a.digits, b.digits) >= 0) {
        sum.digits = subtractMagnitudes(a.digits, b.digits);
        sum.negative = a.negative;
    } else {
        sum.digits = subtractMagnitudes(b.digits, a.digits);
        sum.negative = b.negative;
    }
    if (sum.digits == "0")
        sum.negative = false;
    return sum;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

/// Reads a typed number with `fractionDigits` digits after `separator`; `numeric` tells whether every
/// character belongs to a number. The integer text is taken up to the first separator with every
/// thousands separator removed and whatever stands before the first sign or digit (a currency symbol)
/// dropped; the fraction is cut (never rounded) and padded to the digits.
Decimal readNumber(QStringView text, QChar separator, int fractionDigits, bool *numeric)
{
    if (numeric)
        *numeric = true;
    Decimal value;
    if (text.isEmpty())
        return value;
    const qsizetype at = text.indexOf(separator);
    const QStringView integerText = at < 0 ? text : text.left(at);
    const QStringView fractionText = at < 0 ? QStringView() : text.mid(at + 1);
    const QChar thousands = separator == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');

    // The integer text from its first sign or digit on (all of it when it has none).
    qsizetype start = 0;
    for (qsizetype i = 0; i < integerText.size(); ++i) {
        const QChar c = integerText.at(i);
        if (c == QLatin1Char('-') || isAsciiDigit(c)) {
            start = i;
            break;
        }
    }
    std::string digits;
    bool signSeen = false;
    bool spaceAllowed = false;
    bool inDigits = true;
    qsizetype kept = 0;
    QChar previous;
    for (qsizetype i = start; i < integerText.size(); ++i) {
        const QChar c = integerText.at(i);
        if (c == thousands)
            continue;
        const bool first = kept++ == 0;
        if (first && c == QLatin1Char('-')) {
            value.negative = true;
            signSeen = true;
            spaceAllowed = true;
        } else if (spaceAllowed && c == QLatin1Char(' ') && previous == QLatin1Char('-')) {
            spaceAllowed = false;
        } else if (isAsciiDigit(c) && inDigits) {
            digits.push_back(char(c.unicode()));
            spaceAllowed = false;
        } else {
            inDigits = false;
            if (numeric && !isAsciiDigit(c) && c != QLatin1Char('-')
                && !(c == QLatin1Char(' ') && previous == QLatin1Char('-')))
                *numeric = false;
        }
        previous = c;
    }
    Q_UNUSED(signSeen);
    if (numeric)
        for (QChar c : fractionText)
            if (!isAsciiDigit(c) && c != QLatin1Char('-'))
                *numeric = false;

    // Units of 1/10^D: the fraction's leading digits, the cut and padded text read as a count.
    std::string units = digits.empty() ? std::string("0") : digits;
    const QStringView cut = fractionText.left(fractionDigits);
    qsizetype leading = 0;
    while (leading < cut.size() && isAsciiDigit(cut.at(leading)))
        ++leading;
    std::string fraction;
    for (qsizetype f = 0; f < leading; ++f)
        fraction.push_back(char(cut.at(f).unicode()));
    if (leading == cut.size())
        fraction.append(size_t(fractionDigits) - size_t(leading), '0');
    if (fraction.size() > size_t(fractionDigits)) // cannot happen: the cut keeps D characters at most
        fraction.resize(size_t(fractionDigits));
    units.append(size_t(fractionDigits), '0');
    trimZeros(units);
    trimZeros(fraction);
    value.digits = addMagnitudes(units, fraction);
    trimZeros(value.digits);
    if (value.digits == "0")
        value.negative = false;
    return value;
}

QString formatNumber(const Decimal &value, QChar separator, bool money)
{
    const int fractionDigits = money ? 2 : 6;
    std::string digits = value.digits;
    if (digits.size() <= size_t(fractionDigits))
        digits.insert(0, size_t(fractionDigits) + 1 - digits.size(), '0');
    const std::string integerPart = digits.substr(0, digits.size() - size_t(fractionDigits));
    std::string fraction = digits.substr(digits.size() - size_t(fractionDigits));
    QString text;
    if (value.negative)
        text.append(QLatin1Char('-'));
    text.append(QString::fromLatin1(integerPart.data(), qsizetype(integerPart.size())));
    if (!money) {
        const size_t last = fraction.find_last_not_of('0');
        fraction = last == std::string::npos ? std::string() : fraction.substr(0, last + 1);
    }
    if (!fraction.empty()) {
        text.append(separator);
        text.append(QString::fromLatin1(fraction.data(), qsizetype(fraction.size())));
    }
    return text;
}

/// Stores `value` under `identifier`; a paired datafile's record whose value changes is flagged for the
/// phone (the flag is set once per record, never cleared here).
void storeValue(RecordData &record, const QString &identifier, const QString &value, bool paired)
{
    QVariantMap &fields = record.fields();
    const auto stored = fields.constFind(identifier);
    if (stored != fields.constEnd() && stored->typeId() == QMetaType::QString
        && *static_cast<const QString *>(stored->constData()) == value)
        return;
    fields.insert(identifier, value);
    if (paired)
        record.setNeedsSync(true);
}

/// Whether the record has a non-empty value for the field, read without copying it (a long walk over
/// the records is held up by every string it touches).
bool hasFieldValue(const RecordData &record, const QString &identifier)
{
    const QVariantMap &fields = record.fields();
    const auto stored = fields.constFind(identifier);
    if (stored == fields.constEnd())
        return false;
    if (stored->typeId() == QMetaType::QString)
        return !static_cast<const QString *>(stored->constData())->isEmpty();
    return !record.fieldValue(identifier).isEmpty();
}

/// Stores `value` under `identifier` in every selected record, or with `onlyEmpty` in those whose value
/// is empty, as storeValue() does; gives the number of records that took it (one whose value was
/// already the same counts, but is not written).
///
/// The records are read side by side first: which take the value and, for one whose field map is
/// shared (with the dictionary it was read from), its new map, made apart. Here each change is then
/// a swap of maps instead of a copy, in selection order.
int storeInSelectedRecords(const SubsetSortedData *catalog, DatafileDocument *datafile, const QString &identifier,
    const QString &value, bool onlyEmpty, bool paired)
{
    if (!catalog || !datafile || !datafile->records())
        return 0;
    struct Planned
    {
        RecordData *record = nullptr;
        bool write = false;
        bool made = false;
        QVariantMap fields;
    };
    const QStringList &identifiers = catalog->selectedIdentifiers();
    const auto &collection = datafile->records()->collection();
    const QVariant stored(value);
    std::vector<Planned> plan(size_t(identifiers.size()));
    inPieces(identifiers.size(), [&](qsizetype i) {
        const auto found = collection.constFind(identifiers.at(i));
        if (found == collection.cend() || !*found)
            return;
        const RecordData &record = **found;
        if (onlyEmpty && hasFieldValue(record, identifier))
            return;
        Planned &planned = plan[size_t(i)];
        planned.record = found->get();
        const QVariantMap &fields = record.fields();
        const auto held = fields.constFind(identifier);
        if (held != fields.constEnd() && held->typeId() == QMetaType::QString
            && *static_cast<const QString *>(held->constData()) == value)
            return;
        planned.write = true;
        if (!fields.isDetached()) {
            planned.fields = fields;
            planned.fields.insert(identifier, stored);
            planned.made = true;
        }
    });
    int count = 0;
    for (Planned &planned : plan) {
        if (!planned.record)
            continue;
        ++count;
        if (!planned.write)
            continue;
        if (planned.made)
            planned.record->fields().swap(planned.fields);
        else
            planned.record->fields().insert(identifier, stored);
        if (paired)
            planned.record->setNeedsSync(true);
    }
    // The old maps are let go side by side too: each is still held by the dictionary read.
    inPieces(qsizetype(plan.size()), [&](qsizetype i) { plan[size_t(i)] = Planned(); });
    return count;
}

// The field commands whose sheet opens on the datafile's fields (fill, replace, total, transfer) open it
// alike: nothing in a clone or while syncing, the cell edit ends, then `begin` shows the pooled sheet
// and `didEnd` gets it with its return code.
template <class Sheet>
void beginFieldsSheet(EditorWindowController *window,
    void (Sheet::*begin)(QWidget *, const QVariantList &, QObject *, HXSheetController::DidEnd, const QVariant &),
    std::function<void(HXSheetController *, int)> didEnd)
{
    if (window->isClone() || window->nowSyncing())
        return;
    window->endEditing();
    (HXSheetController::controller<Sheet>()->*begin)(
        window->mainWindow(), window->settings()->fields(), window,
        [didEnd = std::move(didEnd)](HXSheetController *ended, int code, const QVariant &) { didEnd(ended, code); },
        QVariant());
}
} // namespace

// Fill and replace.

void EditorWindowController::fillEmptyFields()
{
    beginFieldsSheet(this, &FillEmptyFieldsSheetController::beginFillEmptyFieldsForWindow,
        [this](HXSheetController *ended, int code) { fillEmptyFieldsDidEnd(ended, code); });
}

void EditorWindowController::fillEmptyFields2()
{
    beginFieldsSheet(this, &FillEmptyFieldsSheetController::beginFillEmptyFieldsForWindow,
        [this](HXSheetController *ended, int code) { fillEmptyFieldsDidEnd2(ended, code); });
}

void EditorWindowController::replaceFieldContents()
{
    beginFieldsSheet(this, &ReplaceFieldContentSheetController::beginReplaceFieldContentsForWindow,
        [this](HXSheetController *ended, int code) { replaceFieldContentsDidEnd(ended, code); });
}

void EditorWindowController::fillEmptyFieldsDidEnd(HXSheetController *sheet, int returnCode)
{
    auto *fill = qobject_cast<FieldValueSheetController *>(sheet);
    if (returnCode != HXSheetController::OkayReturn || !fill)
        return;
    endEditing();
    updateCurrentRecord();
    const QString identifier = fill->selectedFieldIdentifier();
    const QString value = cleanedFieldValue(fill->replacementText());
    if (identifier.isEmpty()) {
        QApplication::beep();
        return;
    }
    const int filled
        = storeInSelectedRecords(m_catalog.get(), datafileDocument(), identifier, value, true, hasSyncID());
    if (filled > 0)
        setDatafileChanged();
    loadCurrentRecord();
}

void EditorWindowController::replaceFieldContentsDidEnd(HXSheetController *sheet, int returnCode)
{
    auto *replace = qobject_cast<FieldValueSheetController *>(sheet);
    if (returnCode != HXSheetController::OkayReturn || !replace)
        return;
    endEditing();
    updateCurrentRecord();
    const QString identifier = replace->selectedFieldIdentifier();
    const QString value = cleanedFieldValue(replace->replacementText());
    if (identifier.isEmpty()) {
        QApplication::beep();
        return;
    }
    storeInSelectedRecords(m_catalog.get(), datafileDocument(), identifier, value, false, hasSyncID());
    setDatafileChanged();
    loadCurrentRecord();
}

void EditorWindowController::fillEmptyFieldsDidEnd2(HXSheetController *sheet, int returnCode, const QString &path)
{
    auto *fill = qobject_cast<FieldValueSheetController *>(sheet);
    if (returnCode != HXSheetController::OkayReturn || !fill)
        return;
    const QString identifier = fill->selectedFieldIdentifier();
    QString chosen = path;
    if (chosen.isEmpty()) {
        HXOpenPanelRequest request;
        request.title = tr_("Select a Text File to Import");
        request.extensions = { QStringLiteral("txt"), QStringLiteral("text") };
        request.allowsMultipleSelection = false;
        const QStringList paths = HXDocumentController::runOpenPanel(request);
        if (paths.isEmpty())
            return;
        const QFileInfo info(paths.first());
        chosen = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    }
    HXTextReading::ReadFailure failure = HXTextReading::ReadFailure::None;
    int error = 0;
    const std::optional<QString> contents = HXTextReading::readFile(chosen, &failure, &error);
    if (!contents) {
        // An unreadable file ends the command in silence; one too large for the memory left says so.
        if (failure == HXTextReading::ReadFailure::CannotRead && HXFileManagerCategories::isOutOfMemoryError(error))
            showCannotReadAlert(chosen, HXFileManagerCategories::readErrorText(error));
        return;
    }
    endEditing();
    updateCurrentRecord();
    if (identifier.isEmpty()) {
        QApplication::beep();
        return;
    }
    // Each line as a typed value: the CR of a CR LF end goes with the break, tabs become spaces.
    QStringList lines = contents->split(QLatin1Char('\n'));
    const bool paired = hasSyncID();
    int filled = 0;
    const int count = std::min<qsizetype>(lines.size(), selectedRecordCount());
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<RecordData> record = recordAtIndex(i);
        if (!record || !record->fieldValue(identifier).isEmpty())
            continue;
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        storeValue(*record, identifier, cleanedFieldValue(line), paired);
        ++filled;
    }
    if (filled > 0)
        setDatafileChanged();
    loadCurrentRecord();
}

// Totals.

void EditorWindowController::totalFieldContents()
{
    beginFieldsSheet(this, &TotalFieldContentsSheetController::beginTotalFieldContentsForWindow,
        [this](HXSheetController *ended, int code) { totalFieldContentsDidEnd(ended, code); });
}

QChar EditorWindowController::totalsDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

void EditorWindowController::totalFieldContentsDidEnd(HXSheetController *sheet, int returnCode)
{
    auto *totals = qobject_cast<TotalFieldContentsSheetController *>(sheet);
    if (returnCode != HXSheetController::OkayReturn || !totals)
        return;
    const bool money = totals->treatAsMoney();
    const QVariantList chosen = totals->fieldsToTotal();
    if (chosen.isEmpty())
        return;
    const QChar separator = totalsDecimalSeparator();
    goToLastRecord();
    // The records to sum are taken before the result record exists, so that the result record is left
    // out by what it is, wherever it ends up (an empty last record is reused as the result).
    const QStringList summed = m_catalog ? m_catalog->selectedIdentifiers() : QStringList();
    addRecordForModification();
    const std::shared_ptr<RecordData> result = m_currentRecord;
    DatafileDocument *datafile = datafileDocument();
    if (!result || !datafile || !datafile->records())
        return;
    QStringList identifiers;
    for (const QVariant &field : chosen)
        identifiers.append(identifierOf(field));
    // Summed side by side, a piece of records at a time: the sums are exact, so adding the pieces' sums
    // gives the same number as adding record by record. The values that are not numbers are reported
    // in record order, piece after piece.
    const int fractionDigits = money ? 2 : 6;
    const Decimal zero = readNumber(QStringLiteral("0.0"), separator, fractionDigits, nullptr);
    struct Report
    {
        int recordNumber;
        qsizetype field;
        QString value;
    };
    struct Piece
    {
        std::vector<Decimal> sums;
        std::vector<Report> reports;
        bool added = false; // a record was summed (empty values too)
    };
    constexpr qsizetype pieceSize = 512;
    std::vector<Piece> pieces(size_t((summed.size() + pieceSize - 1) / pieceSize));
    const auto &collection = datafile->records()->collection();
    HXParallel::forEach(int(pieces.size()), [&](int p) {
        Piece &piece = pieces[size_t(p)];
        piece.sums.assign(size_t(identifiers.size()), zero);
        for (qsizetype i = qsizetype(p) * pieceSize, end = std::min(summed.size(), i + pieceSize); i < end; ++i) {
            const RecordData *record = collection.value(summed.at(i)).get();
            if (!record || record == result.get() || record->isSum())
                continue;
            piece.added = true;
            for (qsizetype f = 0; f < identifiers.size(); ++f) {
                const QString value = record->fieldValue(identifiers.at(f));
                if (value.isEmpty())
                    continue;
                bool numeric = true;
                const Decimal read = readNumber(value, separator, fractionDigits, &numeric);
                if (!numeric)
                    piece.reports.push_back({ int(i) + 1, f, value });
                if (read.digits != "0")
                    piece.sums[size_t(f)] = add(piece.sums[size_t(f)], read);
            }
        }
    });
    std::vector<Decimal> sums(size_t(identifiers.size()), zero);
    bool added = false;
    const Report *firstReport = nullptr;
    qsizetype reportCount = 0;
    for (const Piece &piece : pieces) {
        for (qsizetype f = 0; f < identifiers.size(); ++f)
            sums[size_t(f)] = add(sums[size_t(f)], piece.sums[size_t(f)]);
        added = added || piece.added;
        if (!firstReport && !piece.reports.empty())
            firstReport = &piece.reports.front();
        reportCount += qsizetype(piece.reports.size());
    }
    // With nothing summed, each sum is still the starting text.
    for (qsizetype f = 0; f < identifiers.size(); ++f)
        result->fields().insert(
            identifiers.at(f), added ? formatNumber(sums[size_t(f)], separator, money) : QStringLiteral("0.0"));
    result->setIsSum(true);
    const QString notice = tr_("This record contains the result of summing one or more columns in other records.\n"
                               "Its contents will be ignored when summing columns in the future.");
    showFreeformText(notice);
    result->setTextString(notice);
    result->modified();
    setCurrentRecordDirty(true);
    setDatafileChanged();
    loadCurrentRecord();
    if (firstReport)
        showNumericReport(
            numericReportTitle(firstReport->recordNumber, identifiers.at(firstReport->field), firstReport->value),
            reportCount - 1);
}

QString EditorWindowController::addNumberString(const QString &value, const QString &sum, QChar decimalSeparator,
    bool treatAsMoney, int recordNumber, const QString &fieldIdentifier)
{
    const int fractionDigits = treatAsMoney ? 2 : 6;
    bool numeric = true;
    const Decimal running = readNumber(sum, decimalSeparator, fractionDigits, nullptr);
    const Decimal added = readNumber(value, decimalSeparator, fractionDigits, &numeric);
    if (!numeric)
        m_pendingNumericReports.append(numericReportTitle(recordNumber, fieldIdentifier, value));
    return formatNumber(add(running, added), decimalSeparator, treatAsMoney);
}

QString EditorWindowController::numericReportTitle(
    int recordNumber, const QString &fieldIdentifier, const QString &value) const
{
    QString title = tr_("Non-numeric data found in:\n\tRecord #: %d\n\tField: \"%@\"\n\tData: %@");
    title.replace(title.indexOf(QStringLiteral("%d")), 2, QString::number(recordNumber));
    const qsizetype name = title.indexOf(QStringLiteral("%@"));
    const QString fieldName = fieldNameForIdentifier(fieldIdentifier);
    title.replace(name, 2, fieldName);
    title.replace(title.indexOf(QStringLiteral("%@"), name + fieldName.size()), 2, value);
    return title;
}

void EditorWindowController::showNumericReport(const QString &title, qsizetype further)
{
    // One alert per total: the first value that is not a number, and how many more there were.
    QString message = tr_("This could cause an error in the sum. Please remove any non-numeric characters and do "
                          "the sum again.\n\nAcceptable numeric characters include digits, periods, commas, and "
                          "hyphens used as minus signs. Currency symbols preceding those characters should not be a "
                          "problem, but a minus sign cannot be followed by a currency symbol.");
    if (further == 1)
        message += QStringLiteral("\n\n")
            + tr_("1 more value is not a number either; it was counted as far as it reads as a number.");
    else if (further > 1)
        message += QStringLiteral("\n\n")
            + tr_("%1 more values are not numbers either; they were counted as far as they read as numbers.")
                  .arg(further);
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, title, message, tr_("OK"), QString(), QString(), {}, this);
}

// Transfer between the fields and the free-form text.

void EditorWindowController::transferFieldContents()
{
    beginFieldsSheet(this, &TransferFieldContentsSheetController::beginTransferFieldContentsForWindow,
        [this](HXSheetController *ended, int code) { transferFieldContentsDidEnd(ended, code); });
}

void EditorWindowController::transferFieldContentsDidEnd(HXSheetController *sheet, int returnCode)
{
    auto *transfer = qobject_cast<TransferFieldContentsSheetController *>(sheet);
    if (returnCode != HXSheetController::OkayReturn || !transfer)
        return;
    endEditing();
    updateCurrentRecord();
    const QString identifier = transfer->selectedFieldIdentifier();
    const bool move = transfer->transferMethod() == 1;
    const int placement = transfer->placement();
    if (identifier.isEmpty()) {
        QApplication::beep();
        return;
    }
    static const char *const joins[] = { " ", "\n", "\n\n", " ", "\n", "\n\n" };
    const QString join = QLatin1String(joins[std::clamp(placement, 0, 5)]);
    const bool atStart = placement <= 2;
    // As the text view would take the typing record by record, without showing each one.
    const int count = selectedRecordCount();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<RecordData> record = recordAtIndex(i);
        if (!record)
            continue;
        record->viewed();
        const QString value = record->fieldValue(identifier);
        if (value.isEmpty())
            continue;
        QString text = record->textString();
        if (atStart)
            text.prepend(value + join);
        else
            text.append(join + value);
        record->setTextString(text);
        record->modified();
        if (record == m_currentRecord)
            m_currentRecordDirty = true;
        if (move)
            record->fields().insert(identifier, QString(QLatin1String("")));
    }
    setDatafileChanged();
    if (m_currentRecord && isValidRecord(m_currentRecord))
        loadCurrentRecord();
    goToFirstRecord();
}

bool EditorWindowController::datafileHasFieldContent() const
{
    QStringList identifiers;
    for (const QVariant &field : settings()->fields())
        identifiers.append(identifierOf(field));
    const int count = selectedRecordCount();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<RecordData> record = recordAtIndex(i);
        if (!record)
            continue;
        for (const QString &identifier : identifiers)
            if (!record->fieldValue(identifier).isEmpty())
                return true;
    }
    return false;
}

bool EditorWindowController::currentRecordHasFieldContent() const
{
    if (!m_currentRecord)
        return false;
    for (const QVariant &field : settings()->fields())
        if (!m_currentRecord->fieldValue(identifierOf(field)).isEmpty())
            return true;
    return false;
}

QStringList EditorWindowController::takeLinesForFields(QString &text, int fieldCount)
{
    // Line by line from the start, each with its break (CR LF is one), until the fields or the text
    // are used up.
    QStringList values;
    while (values.size() < fieldCount && !text.isEmpty()) {
        qsizetype end = 0;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        values.append(cleanedFieldValue(text.left(end)));
        qsizetype taken = end;
        if (taken < text.size())
            taken += text.at(taken) == QLatin1Char('\r') && taken + 1 < text.size()
                    && text.at(taken + 1) == QLatin1Char('\n')
                ? 2
                : 1;
        text.remove(0, taken);
    }
    return values;
}

void EditorWindowController::moveAllFreeformTextIntoFields()
{
    if (m_isClone || nowSyncing())
        return;
    m_tableController->reload();
    const bool hasContent = datafileHasFieldContent();
    const QString title = hasContent
        ? tr_("Some records have fields that already contain data. Are you sure that you want to move Freeform Text "
              "Area data into fields in all records?")
        : tr_("Are you sure that you want to move Freeform Text Area data into fields in all records?");
    const QString message = hasContent
        ? tr_("Current field data may be replaced by data from the Freeform Text Area.\n\nThis change will become "
              "permanent the next time you save changes to the datafile.")
        : tr_("This change will become permanent the next time you save changes to the datafile.");
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, title, message, tr_("Move the Data"), tr_("Cancel"), QString(),
        [this](int code) { moveAllFreeformTextIntoFieldsDidEnd(code); }, this);
}

void EditorWindowController::moveAllFreeformTextIntoFieldsDidEnd(int returnCode)
{
    const QVariantList fields = settings()->fields();
    if (returnCode != HXAlert::DefaultReturn || fields.isEmpty())
        return;
    endEditing();
    updateCurrentRecord();
    const bool paired = hasSyncID();
    QStringList identifiers;
    for (const QVariant &field : fields)
        identifiers.append(identifierOf(field));
    const int count = selectedRecordCount();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<RecordData> record = recordAtIndex(i);
        if (!record)
            continue;
        record->viewed();
        QString text = record->textString();
        if (text.isEmpty())
            continue;
        const QStringList values = takeLinesForFields(text, int(fields.size()));
        for (int j = 0; j < values.size(); ++j)
            storeValue(*record, identifiers.at(j), values.at(j), paired);
        // The lines leave the text as deletions typed in the view would.
        record->setTextString(text);
        record->modified();
        if (record == m_currentRecord)
            m_currentRecordDirty = true;
    }
    setDatafileChanged();
    m_lastHitField = -1;
    if (m_currentRecord && isValidRecord(m_currentRecord))
        loadCurrentRecord();
    m_tableController->reload();
}

void EditorWindowController::moveCurrentFreeformTextIntoFields()
{
    if (m_isClone || nowSyncing())
        return;
    m_tableController->reload();
    if (!currentRecordHasFieldContent()) {
        moveCurrentFreeformTextIntoFieldsDidEnd(HXAlert::DefaultReturn);
        return;
    }
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning,
        tr_("Some records have fields that already contain data. Are you sure that you want to move Freeform Text "
            "Area data into fields?"),
        tr_("Current field data may be replaced by data from the Freeform Text Area.\n\nThis change will become "
            "permanent the next time you save changes to the datafile."),
        tr_("Move the Data"), tr_("Cancel"), QString(), [this](int code) { moveCurrentFreeformTextIntoFieldsDidEnd(code); },
        this);
}

void EditorWindowController::moveCurrentFreeformTextIntoFieldsDidEnd(int returnCode)
{
    const QVariantList fields = settings()->fields();
    if (returnCode != HXAlert::DefaultReturn || fields.isEmpty() || !m_currentRecord)
        return;
    endEditing();
    QString text = freeformTextString();
    if (text.isEmpty())
        return;
    const QStringList values = takeLinesForFields(text, int(fields.size()));
    for (int j = 0; j < values.size(); ++j)
        storeValue(*m_currentRecord, identifierOf(fields.at(j)), values.at(j), hasSyncID());
    m_currentRecord->setTextString(text);
    m_currentRecord->modified();
    m_currentRecordDirty = true;
    showFreeformText(text);
    saveIfDifferentRecord(nullptr);
    setDatafileChanged();
    m_lastHitField = -1;
    m_tableController->reload();
}

// Add a field with content.

void EditorWindowController::addFieldWithContent()
{
    if (m_isClone || nowSyncing() || hasSyncID())
        return;
    endEditing();
    updateCurrentRecord();
    DatafileDocument *datafile = datafileDocument();
    if (!datafile->isDocumentEdited() && !m_currentRecordDirty) {
        addFieldWithContent2();
        return;
    }
    // Revert needs a file to go back to: an untitled datafile is offered Save and Cancel only.
    const bool hasFile = !datafile->fileName().isEmpty() && QFileInfo::exists(datafile->fileName());
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning,
        tr_("Save changes or Revert to previously saved state before proceeding?"),
        tr_("After the new field is added, it will be filled with the values that you specify, which must then be "
            "saved."),
        tr_("Save Changes"), tr_("Cancel"), hasFile ? tr_("Revert") : QString(),
        [this](int code) { addFieldWithContentDidEnd1(code); }, this);
}

void EditorWindowController::addFieldWithContentDidEnd1(int returnCode)
{
    DatafileDocument *datafile = datafileDocument();
    if (returnCode == HXAlert::AlternateReturn || !datafile)
        return;
    if (returnCode == HXAlert::OtherReturn) {
        // Reverted where it stands: moving on first would auto-save what is about to be thrown away.
        QString error;
        if (datafile->fileName().isEmpty()
            || !datafile->revertToContentsOfFile(datafile->fileName(), DatafileType, &error))
            return;
        addFieldWithContent2();
        return;
    }
    // The sheet opens only over a saved datafile: its values must be saved on their own.
    if (!datafile->saveDocument())
        return;
    addFieldWithContent2();
}

void EditorWindowController::addFieldWithContent2()
{
    auto *sheet = HXSheetController::controller<AddFieldWithContentSheetController>();
    sheet->beginAddFieldSheetForWindow(m_mainWindow, this,
        [this](HXSheetController *ended, int code, const QVariant &) { addFieldWithContentDidEnd2(ended, code); });
}

void EditorWindowController::addFieldWithContentDidEnd2(HXSheetController *sheet, int returnCode)
{
    auto *content = qobject_cast<AddFieldWithContentSheetController *>(sheet);
    if (returnCode != HXSheetController::OkayReturn || !content)
        return;
    endEditing();
    qint64 count = selectedRecordCount();
    const bool numbered = content->useSequentialNumber();
    const qint64 starting = content->startingNumber();
    const qint64 ending = content->endingNumber();
    const qint64 span = ending - starting + 1;
    if (numbered && content->addRecords() && span > 0 && span - count > 0) {
        const qint64 missing = span - count;
        startIndeterminateProgressPanel(tr_("Adding new records..."));
        goToFirstRecord();
        goToLastRecord();
        // The new records reach the catalog together, after the shown record, as one by one they would.
        QStringList added;
        m_batchedNewRecords = &added;
        for (qint64 i = 0; i < missing; ++i)
            if (!addNewRecord())
                break;
        m_batchedNewRecords = nullptr;
        if (!added.isEmpty()) {
            HXSortedArray entries = m_catalog->sortedArray();
            const int after = m_currentRecord ? m_catalog->indexOfIdentifier(m_currentRecord->identifier())
                                              : HXSortedData::notFound;
            const qsizetype at = after == HXSortedData::notFound ? entries.size() : qsizetype(after) + 1;
            HXSortedArray fresh;
            fresh.reserve(added.size());
            for (auto it = added.crbegin(); it != added.crend(); ++it)
                fresh.append(m_catalog->catalogDictionaryWithIdentifier(*it));
            entries.insert(at, fresh.size(), HXSortedEntry());
            std::move(fresh.begin(), fresh.end(), entries.begin() + at);
            m_catalog->setSortedArray(entries);
            m_catalog->rebuildSelectedIdentifiers();
            for (HXWindowController *controller : document()->windowControllers())
                if (auto *clone = dynamic_cast<EditorWindowController *>(controller); clone && clone->isClone())
                    clone->refreshClone();
        }
        endIndeterminateProgressPanel();
        count = selectedRecordCount();
    }

    const QString identifier = addNewFieldWithName(content->fieldName());
    HXNotificationCenter::defaultCenter().post(FieldFormatChanged, document());

    const bool pad = content->padWithZeroes();
    const qint64 digits = content->digitCount();
    const QString prefix = content->useStaticPrefix() ? content->staticPrefix() : QString();
    const QString suffix = content->useStaticSuffix() ? content->staticSuffix() : QString();
    QStringList values;
    values.reserve(qsizetype(count));
    for (qint64 i = 0; i < count; ++i) {
        QString value = prefix;
        if (numbered)
            value += paddedNumber(starting + i, pad, digits);
        value += suffix;
        values.append(value);
    }

    if (content->autoAddContent()) {
        DatafileSettingsData *settings = this->settings();
        settings->setAutoAddContentFieldID(identifier);
        settings->setAutoAddPrefix(prefix);
        settings->setAutoAddSuffix(suffix);
        settings->setAutoAddDigitCount(pad ? int(digits) : 0);
        const qint64 last = numbered && count > 0 ? starting + count - 1 : 0;
        settings->setObject(QVariant::fromValue<qint64>(last),
            DatafileSettingsData::keyName(DatafileSettingsData::Key::LastAutoAddInteger));
        settings->setAutoAddNumber(numbered);
    }

    if (m_currentRecord && !isEmpty(m_currentRecord.get()))
        goToNextRecord();
    // The Basic view shows the new field's row, the top one, chosen.
    if (currentMode() == QLatin1String("Basic") && currentRecordNumberOfFields() >= 2)
        m_tableController->selectRow(0);
    addFieldContent(values, identifier);
    // The values must reach the file too: with auto-save on, moving on above saved the datafile before
    // they were written, and the move below saves only a changed datafile.
    if (count > 0)
        setDatafileChanged();
    goToPreviousRecord();
}

void EditorWindowController::addFieldContent(const QStringList &values, const QString &fieldIdentifier)
{
    const int count = std::min<qsizetype>(values.size(), selectedRecordCount());
    for (int i = 0; i < count; ++i)
        if (const std::shared_ptr<RecordData> record = recordAtIndex(i))
            record->setFieldText(fieldIdentifier, values.at(i));
}

void EditorWindowController::registerFieldContentActions()
{
    addActionHandler(QStringLiteral("addFieldWithContent:"), [this](QAction *) { addFieldWithContent(); });
    addActionHandler(QStringLiteral("fillEmptyFields:"), [this](QAction *) { fillEmptyFields(); });
    addActionHandler(QStringLiteral("fillEmptyFields2:"), [this](QAction *) { fillEmptyFields2(); });
    addActionHandler(QStringLiteral("replaceFieldContents:"), [this](QAction *) { replaceFieldContents(); });
    addActionHandler(QStringLiteral("totalFieldContents:"), [this](QAction *) { totalFieldContents(); });
    addActionHandler(QStringLiteral("transferFieldContents:"), [this](QAction *) { transferFieldContents(); });
    addActionHandler(
        QStringLiteral("moveAllFreeformTextIntoFields:"), [this](QAction *) { moveAllFreeformTextIntoFields(); });
    addActionHandler(QStringLiteral("moveCurrentFreeformTextIntoFields:"),
        [this](QAction *) { moveCurrentFreeformTextIntoFields(); });
}
