#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

/// Splitting the text of a delimited import source. Values and pieces are kept exactly as they stand:
/// no quoting, no trimming.
namespace DelimitedText {

/// The number of columns of a tab-delimited text: 1 plus the tabs of its first line.
int columnCount(const QString &text);
/// The values of one line, split at every tab; at most `maximum` of them (a negative maximum: all),
/// `*truncated` set when the line held more.
QList<QStringView> tabValues(QStringView line, qsizetype maximum = -1, bool *truncated = nullptr);
/// The non-empty pieces between exact, case-sensitive occurrences of `delimiter`; an empty delimiter
/// gives the whole text as one piece.
QList<QStringView> customPieces(const QString &text, const QString &delimiter);

} // namespace DelimitedText
