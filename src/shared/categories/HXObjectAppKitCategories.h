#pragma once

#include <Qt>

#include <optional>

/// Modifier keys of the event being handled (not the live keyboard). Command is Ctrl here, Option is
/// Alt and Control is the Meta key.
namespace HXObjectAppKitCategories {

bool usedCommandModifier();
bool usedOptionModifier();
bool usedControlModifier();
bool usedShiftModifier();

/// The modifiers the four questions above answer from: the given ones instead of the event's, until
/// reset with none. Tests hold keys this way for commands that read them (a toolbar click carries no key).
void setUsedModifiers(std::optional<Qt::KeyboardModifiers> modifiers);

} // namespace HXObjectAppKitCategories
