#include "categories/HXObjectAppKitCategories.h"

#include <QGuiApplication>

namespace HXObjectAppKitCategories {

namespace {
std::optional<Qt::KeyboardModifiers> &heldModifiers()
{
    static std::optional<Qt::KeyboardModifiers> modifiers;
    return modifiers;
}

// keyboardModifiers() follows the events delivered so far; queryKeyboardModifiers() would read the
// keyboard as it is now.
Qt::KeyboardModifiers usedModifiers()
{
    return heldModifiers().value_or(QGuiApplication::keyboardModifiers());
}
} // namespace

bool usedCommandModifier()
{
    return usedModifiers().testFlag(Qt::ControlModifier);
}

bool usedOptionModifier()
{
    return usedModifiers().testFlag(Qt::AltModifier);
}

bool usedControlModifier()
{
    return usedModifiers().testFlag(Qt::MetaModifier);
}

bool usedShiftModifier()
{
    return usedModifiers().testFlag(Qt::ShiftModifier);
}

void setUsedModifiers(std::optional<Qt::KeyboardModifiers> modifiers)
{
    heldModifiers() = modifiers;
}

} // namespace HXObjectAppKitCategories
