#pragma once

#include <QString>
#include <QVariant>

/// The panes' writes to the user defaults: only a value that differs from the one in force is
/// stored, so that showing a pane never copies registered values into the user's file.
namespace PaneDefaults {
/// Stores `value` under `key` unless the value in force is the same (of the same type).
void storeIfChanged(const QString &key, const QVariant &value);
/// The value in force as a string ("" when it is no string).
QString string(const QString &key);
} // namespace PaneDefaults
