#pragma once

/// Modifier keys of the event being handled (not the live keyboard). Command is Ctrl here, Option is
/// Alt and Control is the Meta key.
namespace HXObjectAppKitCategories {

bool usedCommandModifier();
bool usedOptionModifier();
bool usedControlModifier();
bool usedShiftModifier();

} // namespace HXObjectAppKitCategories
