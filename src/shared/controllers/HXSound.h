#pragma once

#include <QString>

#include <functional>
#include <memory>

/// The system beep and named sounds.
namespace HXSound {
/// The beep of a refused command (QApplication::beep()).
void beep();
/// How many beeps this process has sounded (tests read it: the offscreen platform is silent).
int beepCount();
/// Plays the named sound of the resources (":/sounds/<name>.wav"). No player is built yet, so nothing
/// sounds; answers false for a name that names no sound, so callers do not wait for it.
bool play(const QString &name);

/// What plays named sounds: by default the desktop's sound theme (freedesktop sound names, through
/// libcanberra; a name the theme lacks, or no sound system, names no sound); tests install a recording player.
class Player
{
public:
    virtual ~Player() = default;
    /// Starts the named sound; `finished` runs on the main thread when it has played out. Answers a
    /// nonzero id, or 0 when the name names no sound (then `finished` never runs).
    virtual quint32 start(const QString &name, std::function<void()> finished) = 0;
    virtual void stop(quint32 id) = 0;
};
void setPlayer(std::shared_ptr<Player> player);
/// A new player of the desktop's sound theme (the default one).
std::shared_ptr<Player> themePlayer();
/// Starts a named sound; 0 when it names none.
quint32 start(const QString &name);
void stop(quint32 id);
/// Plays a named sound and waits until it has finished, then stops it; false at once for "" or a
/// name that names no sound.
bool playAndWait(const QString &name);
} // namespace HXSound
