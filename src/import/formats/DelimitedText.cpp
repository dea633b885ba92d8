/*
 * Cuts tab- or custom-delimited text into views, without copying: the returned lists point into
 * the caller's text, which has to outlive them unchanged.
 */
#include "DelimitedText.h"

#include "categories/HXTextReading.h"

namespace DelimitedText {

int columnCount(const QString &text)
{
    const QList<QStringView> lines = HXTextReading::lines(text);
    // A text without lines counts as one column; a first line "a\t\tb" has two tabs and gives 3.
    return lines.isEmpty() ? 1 : int(lines.first().count(u'\t')) + 1;
}

QList<QStringView> tabValues(QStringView line, qsizetype maximum, bool *truncated)
{
    QList<QStringView> values;
    qsizetype start = 0;
    for (;;) {
        // Tested before each value, so a maximum of 0 gives an empty list and reports truncation,
        // while "a\tb" with 2 ends at its last value first. The flag is not cleared here.
        if (maximum >= 0 && values.size() >= maximum) {
            if (truncated)
                *truncated = true;
            break;
        }
        const qsizetype tab = line.indexOf(u'\t', start);
        // After a trailing tab `start` equals the size: "a\t" gives "a" and an empty value.
        values.append(line.mid(start, tab < 0 ? line.size() - start : tab - start));
        if (tab < 0)
            break;
        start = tab + 1;
    }
    return values;
}

QList<QStringView> customPieces(const QString &text, const QString &delimiter)
{
    QList<QStringView> pieces;
    const QStringView all(text);
    qsizetype position = 0;
    while (position < all.size()) {
        // An empty delimiter matches nowhere (QString::indexOf would find it at once).
        const qsizetype match = delimiter.isEmpty() ? -1 : all.indexOf(delimiter, position, Qt::CaseSensitive);
        const qsizetype end = match < 0 ? all.size() : match;
        if (end > position)
            pieces.append(all.mid(position, end - position));
        if (match < 0)
            break;
        position = match + delimiter.size();
    }
    return pieces;
}

} // namespace DelimitedText
