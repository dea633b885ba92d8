/*
 * Keeps a table from class names to step factories, seeded with HXChooserIntern, from which make
 * builds a step by name.
 */
#include "controllers/HXInternProtocol.h"

#include "controllers/HXChooserIntern.h"

#include <QHash>

namespace HXInternRegistry {

namespace {

QHash<QString, Factory> &factories()
{
    static QHash<QString, Factory> table = [] {
        QHash<QString, Factory> kit;
        kit.insert(QStringLiteral("HXChooserIntern"),
            [](const QVariantMap &settings) { return std::make_unique<HXChooserIntern>(settings); });
        return kit;
    }();
    return table;
}

} // namespace

void registerClass(const QString &className, Factory factory)
{
    // A second registration under the same name replaces the first factory.
    factories().insert(className, std::move(factory));
}

bool contains(const QString &className)
{
    return !className.isEmpty() && factories().contains(className);
}

std::unique_ptr<HXInternProtocol> make(const QString &className, const QVariantMap &settings)
{
    const auto found = factories().constFind(className);
    // A name registered with an empty factory yields none as well, although contains reports it.
    if (found == factories().constEnd() || !*found)
        return nullptr;
    return (*found)(settings);
}

} // namespace HXInternRegistry
