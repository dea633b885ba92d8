/*
 * Builds the widgets of a .ui form for a caller. hxLoadInterface makes a short-lived SheetLoader
 * while the process has no library paths, puts the paths back and only then loads. During the load
 * the caller's factory is asked for each widget before Qt's own loader.
 */
#include "HXInterfaceLoader.h"

#include <QCoreApplication>
#include <QUiLoader>

#include <type_traits>

namespace {
class SheetLoader : public QUiLoader
{
public:
    explicit SheetLoader(const HXInterfaceLoader::Factory &factory)
        : m_factory(factory)
    {
        clearPluginPaths();
    }

    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        if (m_factory)
            if (QWidget *made = m_factory(className, parent, name))
                return made;
        return QUiLoader::createWidget(className, parent, name);
    }

private:
    // Held by reference, so the loader must not outlive the hxLoadInterface call that made it.
    const HXInterfaceLoader::Factory &m_factory;
};
} // namespace

extern "C" Q_DECL_EXPORT QWidget *hxLoadInterface(
    QIODevice *file, QWidget *owner, const HXInterfaceLoader::Factory &factory, QString *error)
{
    static_assert(std::is_same_v<decltype(&hxLoadInterface), HXInterfaceLoader::LoadFunction>);
    // A loader loads the plugins of the library paths as it is made, so it is made while there are none.
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    SheetLoader loader(factory);
    // The paths belong to the whole process, so they go back before the form is read.
    QCoreApplication::setLibraryPaths(libraryPaths);
    QWidget *form = loader.load(file, owner);
    if (!form && error)
        *error = loader.errorString();
    return form;
}
