#pragma once

#include <QString>

/// The system beep and named sounds.
namespace HXSound {
/// The beep of a refused command (QApplication::beep()).
void beep();
/// How many beeps this process has sounded (tests read it: the offscreen platform is silent).
int beepCount();
/// Plays the named sound of the resources (":/sounds/<name>.wav"). No player is built yet, so nothing
/// sounds; answers false for a name that names no sound, so callers do not wait for it.
bool play(const QString &name);
} // namespace HXSound
