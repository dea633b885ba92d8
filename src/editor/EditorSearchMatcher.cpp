#include "EditorSearchMatcher.h"

#include "datafile/RecordData.h"
#include "platform/HXValue.h"

namespace EditorSearchMatcher {

QStringList targetStringList(const QString &findText)
{
    QStringList keys;
    if (findText.isEmpty())
        return keys;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = findText.indexOf(keySeparator, start);
        if (at < 0)
            break;
        keys.append(findText.mid(start, at - start));
        start = at + keySeparator.size();
    }
    if (start < findText.size())
        keys.append(findText.mid(start));
    return keys;
}

namespace {

bool isAlphanumericAt(QStringView value, qsizetype index, bool before)
{
    // Look at the whole code point next to the occurrence, so that letters outside the BMP count.
    char32_t ch = value.at(index).unicode();
    if (before && QChar::isLowSurrogate(ch) && index > 0 && value.at(index - 1).isHighSurrogate())
        ch = QChar::surrogateToUcs4(value.at(index - 1), value.at(index));
    else if (!before && QChar::isHighSurrogate(ch) && index + 1 < value.size() && value.at(index + 1).isLowSurrogate())
        ch = QChar::surrogateToUcs4(value.at(index), value.at(index + 1));
    return QChar::isLetterOrNumber(ch) || QChar::isMark(ch);
}

} // namespace

bool isWholeWord(QStringView value, qsizetype position, qsizetype length)
{
    if (position > 0 && isAlphanumericAt(value, position - 1, true))
        return false;
    const qsizetype end = position + length;
    if (end < value.size() && isAlphanumericAt(value, end, false))
        return false;
    return true;
}

qsizetype findForward(QStringView value, QStringView key, qsizetype from, Qt::CaseSensitivity cs, bool wholeWord)
{
    if (key.isEmpty() || from < 0)
        return -1;
    while (from <= value.size() - key.size()) {
        const qsizetype at = value.indexOf(key, from, cs);
        if (at < 0)
            return -1;
        if (!wholeWord || isWholeWord(value, at, key.size()))
            return at;
        from = at + 1;
    }
    return -1;
}

qsizetype findBackward(QStringView value, QStringView key, qsizetype end, Qt::CaseSensitivity cs)
{
    if (key.isEmpty())
        return -1;
    end = qMin(end, value.size());
    if (end < key.size())
        return -1;
    return value.first(end).lastIndexOf(key, end - key.size(), cs);
}

int replaceAll(QString &value, QStringView key, QStringView replacement, Qt::CaseSensitivity cs, bool wholeWord)
{
    if (key.isEmpty() || value.isEmpty())
        return 0;
    int changes = 0;
    qsizetype end = value.size();
    while (end >= key.size()) {
        const qsizetype at = findBackward(value, key, end, cs);
        if (at < 0)
            break;
        if (wholeWord && !isWholeWord(value, at, key.size())) {
            // Try the occurrences that start before this one.
            end = at + key.size() - 1;
            continue;
        }
        value.replace(at, key.size(), replacement.toString());
        ++changes;
        end = at;
    }
    return changes;
}

QString foldCase(QStringView text)
{
    QString folded;
    folded.resize(text.size());
    QChar *out = folded.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t folded32 = QChar::toCaseFolded(QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            out[i] = QChar(QChar::highSurrogate(folded32));
            out[i + 1] = QChar(QChar::lowSurrogate(folded32));
            ++i;
        } else {
            out[i] = QChar(char16_t(QChar::toCaseFolded(char32_t(c))));
        }
    }
    return folded;
}

} // namespace EditorSearchMatcher

QStringList EditorSearchIndex::foldedKeys(const QStringList &keys)
{
    QStringList folded;
    folded.reserve(keys.size());
    for (const QString &key : keys)
        folded.append(EditorSearchMatcher::foldCase(key));
    return folded;
}

const EditorSearchIndex::Entry &EditorSearchIndex::entryFor(const std::shared_ptr<RecordData> &record)
{
    Entry &entry = m_entries[record.get()];
    const QVariantMap &fields = std::as_const(*record).fields();
    const QString text = record->textString();
    if (!entry.record.expired() && entry.record.lock() == record && fields.isSharedWith(entry.fields)
        && text.isSharedWith(entry.text))
        return entry;

    entry.record = record;
    entry.fields = fields;
    entry.text = text;
    QString raw;
    qsizetype total = text.size() + 1;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        total += it.value().toString().size() + 1;
    raw.reserve(total);
    // A separator that no key can span unnoticed: the exact search verifies every candidate anyway.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        raw.append(HXValue::toString(it.value()));
        raw.append(QChar(0));
    }
    raw.append(text);
    entry.folded = EditorSearchMatcher::foldCase(raw);
    return entry;
}

bool EditorSearchIndex::mayContainAll(const std::shared_ptr<RecordData> &record, const QStringList &foldedKeys,
                                      const QStringList &keys, Qt::CaseSensitivity cs)
{
    if (!record)
        return false;
    for (const QString &key : keys)
        if (key.isEmpty())
            return false;
    // Exact-case searching is fast enough on the values themselves.
    if (cs == Qt::CaseSensitive)
        return true;
    const Entry &entry = entryFor(record);
    for (const QString &key : foldedKeys)
        if (!entry.folded.contains(key, Qt::CaseSensitive))
            return false;
    return true;
}
