#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <array>

/// Whether the user is holding a stop key (Escape, or Ctrl with period), for long loops that keep the
/// event loop waiting: the keyboard is asked directly, so no key event needs to be delivered.
///
/// The keyboard state is a 16-byte map of 128 keys in the original platform's key numbering (key k is
/// bit k mod 8 of byte k div 8), made from the X server's key map (XQueryKeymap). Without an X
/// server, key presses reach an event filter instead, which notes the two stop keys and drops the
/// other presses while a loop polls; a progress pump (`HXProgressPump`) hands it the presses the
/// program posts itself as well.
class HXStopKeyMap : public QObject
{
    Q_OBJECT

public:
    using KeyMap = std::array<quint8, 16>;
    /// The key numbers the rule looks at.
    enum Key {
        KeyK = 40, KeySemicolon = 41, KeyBackslash = 42, KeyComma = 43, KeySlash = 44, KeyN = 45, KeyM = 46,
        KeyPeriod = 47, KeyTab = 48, KeySpace = 49, KeyGrave = 50, KeyBackspace = 51, KeyEscape = 53,
        KeyCommand = 55
    };
    static constexpr int PollInterval = 50; // milliseconds

    static HXStopKeyMap &shared();

    /// Escape held without Tab, Space, grave, Backspace or Ctrl (byte 6 is 0x20); or period with Ctrl,
    /// without K ; \ , / N M Tab Space grave Backspace Escape (bytes 5 and 6 are 0x80).
    static bool stopRequestedForKeyMap(const KeyMap &map);
    static void setKey(KeyMap &map, int key) { map[size_t(key / 8)] |= quint8(1u << (key % 8)); }

    /// Asked at most every 50 ms; in between the last answer stands.
    bool stopRequested();
    /// Forgets a noted stop (a new loop starts).
    void reset();
    /// Whether the X server's key map is used (else the event filter).
    bool readsX11KeyMap() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HXStopKeyMap();
    bool pollNow();

    QElapsedTimer m_sinceLastPoll;
    bool m_lastAnswer = false;
    bool m_notedStop = false;
};
