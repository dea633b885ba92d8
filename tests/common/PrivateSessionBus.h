#pragma once

// Tests that take a real D-Bus name, or ask the desktop over the bus, run on a session bus of their own.
#include <QByteArray>
#include <QtGlobal>

#include <vector>

#include <unistd.h>

namespace TestSupport {

/// Runs this test again under `dbus-run-session`, once: the call does not return when that starts.
/// Returns true when the test already runs on its own bus, false when dbus-run-session cannot be started.
inline bool runOnPrivateSessionBus(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("QUARL_PRIVATE_BUS"))
        return true;
    qputenv("QUARL_PRIVATE_BUS", "1");
    std::vector<char *> arguments { const_cast<char *>("dbus-run-session"), const_cast<char *>("--") };
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execvp("dbus-run-session", arguments.data());
    return false;
}

} // namespace TestSupport

/// The main() of a test that runs only on a session bus of its own (runOnPrivateSessionBus), under an
/// application object of class `Application`.
#define QUARL_TEST_MAIN_ON_PRIVATE_BUS(TestClass, Application)                                                         \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        if (!TestSupport::runOnPrivateSessionBus(argc, argv)) {                                                        \
            qWarning("dbus-run-session could not be started");                                                         \
            return 1;                                                                                                  \
        }                                                                                                              \
        Application application(argc, argv);                                                                           \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
