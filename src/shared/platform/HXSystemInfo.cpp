/*
 * Looks the user up in the password database by real user id, with fallbacks when an entry or
 * field is absent.
 */
#include "HXSystemInfo.h"

#include <pwd.h>
#include <unistd.h>

namespace HXSystemInfo {

QString userName()
{
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString fullUserName()
{
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_gecos) {
        // "Full Name,Room 5" gives "Full Name"; an empty or blank first part falls through to the
        // login name.
        const QString gecos = QString::fromLocal8Bit(pw->pw_gecos);
        const QString name = gecos.section(QLatin1Char(','), 0, 0).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return userName();
}

} // namespace HXSystemInfo

namespace HXSystemVersion {

bool read(int *, int *, int *)
{
    return false;
}

} // namespace HXSystemVersion
