/*
 * Builds a window's start state in a fixed order. It resets the shared variables, sets the program
 * paths, then loads settings, groups, the computer and user lists, the database folder lists and
 * the starter versions. SetProgramPaths derives the paths to the settings and groups files and the
 * relative status paths, and it empties the name lists and rows left by an earlier window. Each
 * server database is marked by whether its name is listed in the KEZ ini under ORVAServerPath, and
 * the allowed names are then written back to that ini.
 */
#include "app/StartupState.h"

#include "app/GlobalVar.h"
#include "app/Startup.h"
#include "computers/ComputerList.h"
#include "computers/ComputerRefresh.h"
#include "db/DatabaseLists.h"
#include "platform/FileSystem.h"

void SetProgramPaths(const QString &programDir, const QString &exeFileName)
{
    ExeFileName = exeFileName;
    ProgramDir = programDir;
    ExeBaseName = ExecutableBaseName(ExeFileName);
    SettingsFile = ProgramDir + QStringLiteral("\\Settings.ini");
    GroupsFile = ProgramDir + QStringLiteral("\\Groups.ini");
    StatusFileRel = QStringLiteral("\\WORK\\QuendalStatus.ini");
    LocalDBsFileRel = QStringLiteral("\\WORK\\LocalDBs.ini");
    ComputerNames.clear();
    UserNames.clear();
    DBFolderNames.clear();
    SelectedRows.clear();
    ComputerRows.clear();
    UserRows.clear();
}

QList<ServerDatabase> ReadServerDatabases()
{
    const QString kez = KezIniPath(ORVAServerPath);
    QList<ServerDatabase> databases;
    for (const QString &name : ReadDatabaseFolders(ServerDBsDir))
        databases.append({name, IsAliasListed(name, kez)});
    return databases;
}

QStringList AllowedDatabaseNames(const QList<ServerDatabase> &databases)
{
    QStringList names;
    for (const ServerDatabase &db : databases) {
        if (db.Allowed)
            names << db.Name;
    }
    return names;
}

void SaveAllowedDatabases(const QStringList &allowed)
{
    // Nothing is written when ORVAServerPath is empty or the ini file does not exist.
    if (!ORVAServerPath.isEmpty() && FileExists(KezIniPath(ORVAServerPath)))
        WriteAliasNames(allowed, KezIniPath(ORVAServerPath));
}

StartupState LoadStartupState(const QString &programDir, const QString &exeFileName)
{
    // The reset comes first, so a second window in the same process does not start from the values
    // the first one left.
    ResetGlobalVars();
    SetProgramPaths(programDir, exeFileName);
    StartupState state;
    LoadSettingsFile(state.Page);
    state.Groups = LoadGroupsFile(GroupsFile);
    LoadComputerAndUserLists();
    state.AvailableDatabases = ReadDatabaseFolders(AvailableDBsDir);
    state.ServerDatabases = ReadServerDatabases();
    // Writes back the names that are both folders and listed, so a listed name without a folder
    // drops out of the ini.
    SaveAllowedDatabases(AllowedDatabaseNames(state.ServerDatabases));
    state.ClientDatabases = ReadDatabaseFolders(ClientDBsDir);
    // This runs last, after the settings file is loaded.
    ReadStarterVersions();
    return state;
}
