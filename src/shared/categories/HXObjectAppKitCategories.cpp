#include "categories/HXObjectAppKitCategories.h"

#include <QGuiApplication>

namespace HXObjectAppKitCategories {

// keyboardModifiers() follows the events delivered so far; queryKeyboardModifiers() would read the
// keyboard as it is now.
bool usedCommandModifier()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

bool usedOptionModifier()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
}

bool usedControlModifier()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::MetaModifier);
}

bool usedShiftModifier()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

} // namespace HXObjectAppKitCategories
