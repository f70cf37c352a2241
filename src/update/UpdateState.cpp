/*
 * Holds the update state shared by the runs and the window, and reads the server address from the
 * environment, with the compiled-in values as fallback.
 */
#include "update/UpdateState.h"

#include "app/GlobalVar.h"

#include <QtGlobal>

QString UpdateMode;
QString OwnVersionFileName;
QString NewestOwnFileName;
QString NewestDAVStarterFileName;
QString NewestDAVNetStarterFileName;
bool OwnUpdateAvailable = false;
bool DAVStarterUpdateAvailable = false;
bool DAVNetStarterUpdateAvailable = false;
int UpdateCount = 0;

QString UpdateServerHost()
{
    const QString host = qEnvironmentVariable("LABMANAGER_UPDATE_HOST").trimmed();
    return host.isEmpty() ? DefaultUpdateServerHost : host;
}

int UpdateServerPort()
{
    bool ok = false;
    const int port = qEnvironmentVariable("LABMANAGER_UPDATE_PORT").trimmed().toInt(&ok);
    // A port that is not a number or lies outside 1..65535 falls back to the default.
    return ok && port > 0 && port < 65536 ? port : DefaultUpdateServerPort;
}

void ResetUpdateState()
{
    UpdateMode.clear();
    OwnVersionFileName.clear();
    // Starts from the no-version names, the same values PickNewest starts from.
    NewestOwnFileName = ExeBaseName + NoVersionSuffix;
    NewestDAVStarterFileName = DAVStarterPrefix + NoVersionSuffix;
    NewestDAVNetStarterFileName = DAVNetStarterPrefix + NoVersionSuffix;
    OwnUpdateAvailable = DAVStarterUpdateAvailable = DAVNetStarterUpdateAvailable = false;
    UpdateCount = 0;
}
