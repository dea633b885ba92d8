#pragma once

#include <QString>

/// Facts about the system and the user.
namespace HXSystemInfo {
/// The user's full name: the GECOS field up to its first comma, else the login name.
QString fullUserName();
/// The login name.
QString userName();
}

/// No Mac system version exists here: the version "cannot be read", which callers treat as the
/// newest system.
namespace HXSystemVersion {
/// Always false here; `major`, `minor`, `bugfix` are left untouched.
bool read(int *major, int *minor, int *bugfix);
}
