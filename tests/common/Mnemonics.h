#pragma once

// Checks that a window's controls can each be reached by a key of their own.
#include <QKeySequence>
#include <QSet>
#include <QString>
#include <QStringList>

namespace TestSupport {

/// Empty when each text has a mnemonic and no two share one; otherwise the text that has none, or the
/// two that share one.
inline QString mnemonicFault(const QStringList &texts)
{
    QHash<QKeySequence, QString> seen;
    for (const QString &text : texts) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (key.isEmpty())
            return text;
        if (seen.contains(key))
            return text + QStringLiteral(" and ") + seen.value(key);
        seen.insert(key, text);
    }
    return QString();
}

} // namespace TestSupport
