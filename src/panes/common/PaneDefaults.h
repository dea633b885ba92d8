#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

/// The panes' writes to the user defaults: only a value that differs from the one in force is
/// stored, so that showing a pane never copies registered values into the user's file.
namespace PaneDefaults {
/// Stores `value` under `key` unless the value in force is the same (of the same type).
void storeIfChanged(const QString &key, const QVariant &value);
/// The value in force as a string ("" when it is no string).
QString string(const QString &key);
/// True when `a` and `b` hold the same value of the same type (QVariant's own equality converts).
bool same(const QVariant &a, const QVariant &b);

/// What a pane's controls were filled with, key by key. Another copy of the program may change a key
/// while the pane shows it; the pane writes a key back only when the user changed its control, so
/// that a value it merely showed never overwrites what the other copy wrote.
class ShownValues
{
public:
    /// Reads the defaults file again, so that the values the pane is about to show are the ones in
    /// force now, whichever process wrote them.
    static void refresh();
    /// Notes `value` as what the control of `key` shows.
    void show(const QString &key, const QVariant &value) { m_shown.insert(key, value); }
    /// True when `value` is not what the control of `key` was filled with: the user changed it.
    bool edited(const QString &key, const QVariant &value) const { return !same(m_shown.value(key), value); }
    /// When the user changed the control of `key` to `value`, stores it (unless it is already in
    /// force) and notes it as shown; true when the control was changed.
    bool storeIfEdited(const QString &key, const QVariant &value);

private:
    QVariantMap m_shown;
};
} // namespace PaneDefaults
