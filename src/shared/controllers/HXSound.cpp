#include "HXSound.h"

#include <QApplication>
#include <QAtomicInt>
#include <QFileInfo>

namespace HXSound {

namespace {
QAtomicInt beeps;
}

void beep()
{
    beeps.fetchAndAddRelaxed(1);
    QApplication::beep();
}

int beepCount()
{
    return beeps.loadRelaxed();
}

bool play(const QString &name)
{
    if (name.isEmpty())
        return false;
    return QFileInfo::exists(QStringLiteral(":/sounds/%1.wav").arg(name));
}

} // namespace HXSound
