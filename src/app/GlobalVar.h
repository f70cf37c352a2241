#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>

// Shared state of the program: module-level, lives for the whole run, written and
// read on the GUI thread only (the update worker's share is in update/).

inline constexpr int RoomCount = 21; // index 0 general, 1..20 per room
using RoomPaths = std::array<QString, RoomCount>;

extern QString DAVStarterVersion;
extern QString DAVNetStarterVersion;
extern int LoginDBPage;

extern QString ProgramDir;
extern QString ExeFileName;
extern QString ExeBaseName;
extern QString ORVAServerPath;
extern QString SqlCmdPath;
extern QString SettingsFile;
extern QString GroupsFile;
extern QString RecordFile;
extern QString UsersDir;
extern QString ComputersDir;
extern QString StatusFileRel;
extern QString LocalDBsFileRel;
extern QString ClientUpdatesDir;
extern QString SoftwareUpdateDir;
extern QString DataUpdateDir;
extern QString ClientDBsDir;
extern QString ServerDBsDir;
extern QString AvailableDBsDir;

extern RoomPaths RoomClientDBPath;
extern RoomPaths RoomClientORVAPath;
extern RoomPaths RoomClientSchoolBookPath;
extern RoomPaths RoomAttachDir;

extern QStringList ComputerNames;
extern QStringList UserNames;
extern QStringList DBFolderNames;
extern QStringList SelectedRows;

extern qint64 NetworkTimeout;
extern QString ServerInstance;
extern QString SqlLoginName;
extern QString SqlLoginPassword;
extern QString PopupSplitter;

// Design-time enabled state of the managed context-menu items, by object name.
extern QHash<QString, bool> DesignEnabled;

extern QString DAVStarterFileName;
extern QString DAVNetStarterFileName;

// Resets every variable to its start value (a new window in the same process).
void ResetGlobalVars();
