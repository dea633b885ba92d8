#pragma once

#include <QList>
#include <QString>
#include <QVariant>

/// One way of dialing a number: a text dialled before it and one after it. Kept in the user default
/// "DialingSetList" in menu order; a set's position there is its identity (the menu items' tag).
struct DialingSet
{
    QString setName;
    QString prefix;
    QString suffix;
    bool isDefault = false;

    static inline const QString ListKey = QStringLiteral("DialingSetList");

    /// Reads one entry leniently: strings else "", "IsDefault" by the property-list truth rules. False
    /// (and an empty set) for an entry that is not a dictionary.
    static bool fromVariant(const QVariant &entry, DialingSet *set);
    QVariantMap dictionary() const;
    /// The built-in sets, "Basic" (the default) and "Long Distance" with the prefix "1".
    static QVariantList builtInSets();
    /// The stored list; `stored` tells whether the key exists at all.
    static QVariantList storedList(bool *stored = nullptr);
    /// The set at `position` of the stored list; false past its end or for an entry that is no set.
    static bool atPosition(qsizetype position, DialingSet *set);
    /// The position of the first default set of the stored list; -1 when none is marked or the
    /// list is not stored.
    static qsizetype firstDefaultPosition();
};
