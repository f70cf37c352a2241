/*
 * Puts the starter programs and the restore script from ClientUpdatesDir into a client folder. A
 * folder holding WORK\OK.TXT counts as set up. It only gets starters whose version text is lower
 * than the required one, a missing main starter, and a new copy of the restore script. Any other
 * folder gets every file the updates folder has. Its work folder is created first, and OK.TXT is
 * copied into it last. Each copy is skipped when the updates folder lacks that file.
 */
#include "computers/StarterProvisioning.h"

#include "app/GlobalVar.h"
#include "platform/FileSystem.h"
#include "util/Tools.h"

namespace {
const QString Starter = QStringLiteral("\\DEZEVUROVE.exe");
const QString NetStarterB = QStringLiteral("\\DEZEVUROVENetDBB.exe");
const QString NetStarterH = QStringLiteral("\\DEZEVUROVENetDBH.exe");
const QString RestoreScript = QStringLiteral("\\dav2-restore.cmd");
const QString OkFile = QStringLiteral("\\OK.TXT");
const QString WorkFolder = QStringLiteral("\\WORK");

void CopyFromUpdates(const QString &file, const QString &target)
{
    if (FileExists(ClientUpdatesDir + file))
        CopyFileOverwrite(ClientUpdatesDir + file, target);
}

// Replaces the client's copy of file when the updates folder has it and the
// client's version text is below version.
void UpdateWhenOlder(const QString &client, const QString &file, const QString &version)
{
    if (FileExists(ClientUpdatesDir + file) && VersionBelow(GetFileVersionText(client + file), version))
        CopyFileOverwrite(ClientUpdatesDir + file, client + file);
}

void UpdateSetUpComputer(const QString &client)
{
    UpdateWhenOlder(client, Starter, DAVStarterVersion);
    // A main starter absent from the client is copied whatever its version.
    if (!FileExists(client + Starter))
        CopyFromUpdates(Starter, client + Starter);
    UpdateWhenOlder(client, NetStarterB, DAVNetStarterVersion);
    UpdateWhenOlder(client, NetStarterH, DAVNetStarterVersion);
    // The restore script is copied again at every refresh when the updates folder has it.
    CopyFromUpdates(RestoreScript, client + RestoreScript);
}

void SetUpNewComputer(const QString &client)
{
    for (const QString &file : {Starter, NetStarterB, NetStarterH, RestoreScript})
        CopyFromUpdates(file, client + file);
    // WORK must exist before OK.TXT can be copied into it.
    if (!DirectoryExists(client + WorkFolder))
        CreateDir(client + WorkFolder);
    CopyFromUpdates(OkFile, client + WorkFolder + OkFile);
}
} // namespace

bool VersionBelow(const QString &version, const QString &than)
{
    // The comparison is by text, character by character, so an empty version text is below any
    // non-empty one.
    return QString::compare(version, than, Qt::CaseSensitive) < 0;
}

void ProvisionStarters(const QString &clientFolder)
{
    if (FileExists(clientFolder + WorkFolder + OkFile))
        UpdateSetUpComputer(clientFolder);
    else
        SetUpNewComputer(clientFolder);
}
