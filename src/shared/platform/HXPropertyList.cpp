// Placeholder until the codec lands: reads nothing, writes nothing.
#include "HXPropertyList.h"

#include <QSaveFile>

namespace HXPropertyList {

QVariant read(const QByteArray &, ReadError *error, Format *)
{
    if (error)
        error->message = QStringLiteral("not implemented");
    return {};
}

QVariant readFile(const QString &, ReadError *error, Format *)
{
    if (error)
        error->message = QStringLiteral("not implemented");
    return {};
}

QByteArray writeXml(const QVariant &)
{
    return {};
}

bool writeFile(const QString &, const QVariant &, QString *error)
{
    if (error)
        *error = QStringLiteral("not implemented");
    return false;
}

bool strictEqual(const QVariant &a, const QVariant &b)
{
    return a.typeId() == b.typeId() && a == b;
}

} // namespace HXPropertyList
