#pragma once
#include "config/Groups.h"
#include "config/Settings.h"

#include <QList>
#include <QString>
#include <QStringList>

// The state the program derives when it starts, without a window: the window and
// labctl both start from here.

// ProgramDir, ExeFileName, ExeBaseName, SettingsFile, GroupsFile and the
// client-relative file names; the name and row lists emptied.
void SetProgramPaths(const QString &programDir, const QString &exeFileName);

// A server database (sub-folder of ServerDBsDir) and whether the suite may offer
// it (listed in KEZ.INI's selectable list).
struct ServerDatabase {
    QString Name;
    bool Allowed = false;
};
QList<ServerDatabase> ReadServerDatabases();
// The names of the allowed ones, in list order.
QStringList AllowedDatabaseNames(const QList<ServerDatabase> &databases);
// Rewrites KEZ.INI's selectable list with these names; nothing when the server
// folder is unset or KEZ.INI is missing.
void SaveAllowedDatabases(const QStringList &allowed);

struct StartupState {
    SettingsPage Page; // login choices and texts as the settings page shows them
    GroupLists Groups;
    QStringList AvailableDatabases;
    QList<ServerDatabase> ServerDatabases;
    QStringList ClientDatabases;
};

// Everything the window does at start before its first refresh, in the same
// order and with the same files written: paths, Settings.ini, Groups.ini, the
// record lists, the three database lists (the selection saved back to KEZ.INI)
// and the starter versions. Raises what those steps raise.
StartupState LoadStartupState(const QString &programDir, const QString &exeFileName);
