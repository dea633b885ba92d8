#pragma once

#include <QString>

#include <functional>

class QIODevice;
class QWidget;

/// The reader of interface files (.ui) over Qt UiTools, which brings Qt's OpenGL widgets with it: a
/// module of its own (libHXInterfaceLoader.so, through HXModules), opened when the first sheet loads.
namespace HXInterfaceLoader {
/// Makes a widget of a class the loader does not know (class name, parent, object name); null to let
/// the loader decide.
using Factory = std::function<QWidget *(const QString &, QWidget *, const QString &)>;
/// The module's entry point, "hxLoadInterface": the form read from `file` as a child of `owner`, or
/// null with the reason in `error`. Only the program's own widgets are made: Qt Designer plugins
/// installed on the system stay unloaded.
using LoadFunction = QWidget *(*)(QIODevice *file, QWidget *owner, const Factory &factory, QString *error);
constexpr const char *ModuleName = "HXInterfaceLoader";
constexpr const char *LoadSymbol = "hxLoadInterface";
} // namespace HXInterfaceLoader
