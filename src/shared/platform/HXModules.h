#pragma once

#include <QFunctionPointer>
#include <QLibrary>
#include <QString>

/// The program's modules: shared libraries beside the kit's own (Contents/lib) that carry what the
/// first window never uses, so that their Qt modules and system libraries are mapped only when a
/// command first needs them. A module is opened once, on the first call that asks for it, and kept.
namespace HXModules {
/// The path of module `name` ("HXInterfaceLoader" is "<kit folder>/libHXInterfaceLoader.so").
QString path(const QString &name);
/// The function `symbol` of module `name`, opening the module if need be; null (and a line in the
/// system log) when the module or the function is missing. Safe from any thread.
QFunctionPointer resolve(const QString &name, const char *symbol);
template <typename Function> Function function(const QString &name, const char *symbol)
{
    return reinterpret_cast<Function>(resolve(name, symbol));
}
/// Sets `function` to the function `symbol` of a system library opened on first use (not a module of
/// the program's own); whether it was found.
template <typename Function> bool resolveInto(QLibrary &library, Function &function, const char *symbol)
{
    function = reinterpret_cast<Function>(library.resolve(symbol));
    return function != nullptr;
}
/// Whether module `name` has been opened in this process.
bool isLoaded(const QString &name);
} // namespace HXModules
