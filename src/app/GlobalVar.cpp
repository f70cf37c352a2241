/*
 * Defines the program-wide variables that the header declares and gives them their start values. A
 * static object, defined after all of them, calls ResetGlobalVars during static start-up, and
 * later callers use the same function to return everything to those values. Strings, lists, the
 * room path arrays and DesignEnabled are emptied, the counters are zeroed, and both starter
 * versions are set to 9999.99.99.
 */
#include "app/GlobalVar.h"

QString DAVStarterVersion;
QString DAVNetStarterVersion;
int LoginDBPage;

QString ProgramDir;
QString ExeFileName;
QString ExeBaseName;
QString ORVAServerPath;
QString SqlCmdPath;
QString SettingsFile;
QString GroupsFile;
QString RecordFile;
QString UsersDir;
QString ComputersDir;
QString StatusFileRel;
QString LocalDBsFileRel;
QString ClientUpdatesDir;
QString SoftwareUpdateDir;
QString DataUpdateDir;
QString ClientDBsDir;
QString ServerDBsDir;
QString AvailableDBsDir;

RoomPaths RoomClientDBPath;
RoomPaths RoomClientORVAPath;
RoomPaths RoomClientSchoolBookPath;
RoomPaths RoomAttachDir;

QStringList ComputerNames;
QStringList UserNames;
QStringList DBFolderNames;
QStringList SelectedRows;

qint64 NetworkTimeout;
QString ServerInstance;
QString SqlLoginName;
QString SqlLoginPassword;
QString PopupSplitter;

QHash<QString, bool> DesignEnabled;

QString DAVStarterFileName;
QString DAVNetStarterFileName;

namespace {
// It is defined after every variable in this file, so they are all built before its constructor
// resets them.
struct StartValues {
    StartValues() { ResetGlobalVars(); }
} startValues;
} // namespace

void ResetGlobalVars()
{
    // This version gives "99999999" in MakeVersionString, the value ReadStarterVersions looks for
    // when no DEZEVUROVE.exe was found.
    DAVStarterVersion = QStringLiteral("9999.99.99");
    DAVNetStarterVersion = QStringLiteral("9999.99.99");
    LoginDBPage = 0;
    for (QString *s : {&ProgramDir, &ExeFileName, &ExeBaseName, &ORVAServerPath, &SqlCmdPath, &SettingsFile,
                       &GroupsFile, &RecordFile, &UsersDir, &ComputersDir, &StatusFileRel, &LocalDBsFileRel,
                       &ClientUpdatesDir, &SoftwareUpdateDir, &DataUpdateDir, &ClientDBsDir, &ServerDBsDir,
                       &AvailableDBsDir, &ServerInstance, &SqlLoginName, &SqlLoginPassword, &PopupSplitter,
                       &DAVStarterFileName, &DAVNetStarterFileName})
        s->clear();
    // fill empties all RoomCount slots, the general one at index 0 included.
    for (RoomPaths *a : {&RoomClientDBPath, &RoomClientORVAPath, &RoomClientSchoolBookPath, &RoomAttachDir})
        a->fill(QString());
    for (QStringList *l : {&ComputerNames, &UserNames, &DBFolderNames, &SelectedRows})
        l->clear();
    NetworkTimeout = 0;
    DesignEnabled.clear();
}
