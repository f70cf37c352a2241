/*
 * Adds the execute bits for every class of user to an existing file, keeping its other permission
 * bits.
 */
#include "platform/Executable.h"

#include "platform/HostPath.h"

#include <QFile>

bool MakeExecutable(const QString &windowsPath)
{
    QFile file(HostPath(windowsPath));
    return file.exists()
        && file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser
                               | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}
