/*
 * Loads Settings.ini into the shared global state, and saves the settings page back to it.
 * LoadSettingsFile runs fixed steps in order: defaults, share root, create or read the file, copy
 * values to the page, create data folders, reread some paths, and derive per-room paths. Because
 * ShowOnPage runs before the folder and path steps, the page is already filled when one of them
 * raises. SaveSettingsPage writes only the keys that the page edits.
 */
#include "config/Settings.h"

#include "app/GlobalVar.h"
#include "platform/DryRun.h"
#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/IniFile.h"
#include "platform/LabError.h"
#include "platform/TextFile.h"
#include "util/Tools.h"

#include <QFile>

namespace {
const QString General = QStringLiteral("GENERAL");
const QString SchoolBookDefault = QStringLiteral("C$\\Users\\Public\\Documents\\DEZADIDERAR\\KEZData");
const QString RoomSections[] = {QStringLiteral("RoomClientDBPath"), QStringLiteral("RoomClientORVAPath"),
                                QStringLiteral("RoomClientSchoolBookPath")};

// Every folder is built from ProgramDir, so ProgramDir must be set before this runs. Index 0 of
// the room arrays holds the general client paths.
void SetDefaults()
{
    ComputersDir = ProgramDir + QStringLiteral("\\Computers");
    UsersDir = ProgramDir + QStringLiteral("\\Users");
    ClientUpdatesDir = ProgramDir + QStringLiteral("\\ClientUpdates");
    SoftwareUpdateDir = ProgramDir + QStringLiteral("\\ORVAUpdate");
    DataUpdateDir = ProgramDir + QStringLiteral("\\DataUpdate");
    ClientDBsDir = ProgramDir + QStringLiteral("\\ClientDBs");
    ServerDBsDir = ProgramDir + QStringLiteral("\\ServerDBs");
    AvailableDBsDir = ProgramDir + QStringLiteral("\\DBs");
    RoomClientORVAPath[0] = QStringLiteral("VURUREV_PGM");
    // The client database path is derived from the client program path set on the line above.
    RoomClientDBPath[0] = RoomClientORVAPath[0] + QStringLiteral("\\LokalDBs");
    RoomClientSchoolBookPath[0] = SchoolBookDefault;
    SqlCmdPath = QStringLiteral("C:\\Program Files\\Microsoft SQL Server\\110\\Tools\\Binn\\SQLCMD.EXE");
    ServerInstance = GetLocalComputerName();
    SqlLoginName = QStringLiteral("kez");
    SqlLoginPassword = QStringLiteral("zqy");
    PopupSplitter = QStringLiteral("25");
    ORVAServerPath = QStringLiteral("C:\\Program Files (x86)\\DEZAdiderar");
}

// First creates the file empty with owner-only permissions. NewOnly leaves an existing file alone,
// and nothing is created when the dry run records the write. The keys are then written through
// ini.
void CreateSettingsFile(IniFile &ini)
{
    // It holds the SQL password: created for its owner only; rewrites keep the mode.
    QFile file(HostPath(SettingsFile));
    if (!DryRunRecords(DryRunOperation::WriteFile, file.fileName())
        && file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        file.close();
    // This path includes the local computer name and is stored only for Room9 in the three room
    // sections.
    const QString clients = QStringLiteral("C$\\ProgramData\\VURUREV\\VURUREVClients\\") + GetLocalComputerName();
    // PopupSplitter, PCLoginName and PCLoginPWD are not written here; the first SaveSettingsPage
    // adds them. The timeout written here is 200, while a missing key later reads as 100.
    const std::pair<QString, QString> keys[] = {
        {QStringLiteral("NetworkTimeout"), QStringLiteral("200")},
        {QStringLiteral("LocalUpdatePath"), ClientUpdatesDir},
        {QStringLiteral("LocalSWUpdatePath"), SoftwareUpdateDir},
        {QStringLiteral("LocalDataUpdatePath"), DataUpdateDir},
        {QStringLiteral("LocalDBPath"), AvailableDBsDir},
        {QStringLiteral("LocalClientDBPath"), ClientDBsDir},
        {QStringLiteral("LocalServerDBPath"), ServerDBsDir},
        {QStringLiteral("ComputersPath"), ComputersDir},
        {QStringLiteral("UsersPath"), UsersDir},
        {QStringLiteral("ClientORVAPath"), RoomClientORVAPath[0]},
        {QStringLiteral("ClientDBPath"), RoomClientDBPath[0]},
        {QStringLiteral("ClientSchoolBookPath"), RoomClientSchoolBookPath[0]},
        {QStringLiteral("ServerInstance"), ServerInstance},
        {QStringLiteral("LoginName"), SqlLoginName},
        {QStringLiteral("LoginPWD"), SqlLoginPassword},
        {QStringLiteral("SQLCmd"), SqlCmdPath},
        {QStringLiteral("ORVAServerPfad"), ORVAServerPath},
    };
    for (const auto &[key, value] : keys)
        ini.WriteString(General, key, value);
    ini.WriteString(RoomSections[0], QStringLiteral("Room9"), clients + QStringLiteral("\\LokalDBs"));
    ini.WriteString(RoomSections[1], QStringLiteral("Room9"), clients);
    ini.WriteString(RoomSections[2], QStringLiteral("Room9"), SchoolBookDefault);
}

// Only the exact texts "0", "1" and "2" are accepted. Anything else, such as "3" or " 1", keeps
// current.
int RadioFromKey(const QString &value, int current)
{
    if (value == QLatin1String("0"))
        return 0;
    if (value == QLatin1String("1"))
        return 1;
    if (value == QLatin1String("2"))
        return 2;
    return current;
}

void ReadExistingFile(IniFile &ini, SettingsPage &page)
{
    // Each read falls back to the value SetDefaults gave, so a missing key keeps that default.
    ClientUpdatesDir = ini.ReadString(General, QStringLiteral("LocalUpdatePath"), ClientUpdatesDir);
    SoftwareUpdateDir = ini.ReadString(General, QStringLiteral("LocalSWUpdatePath"), SoftwareUpdateDir);
    // Read with an empty fallback, so a missing or empty value is replaced by the default and
    // written back to the file.
    DataUpdateDir = ini.ReadString(General, QStringLiteral("LocalDataUpdatePath"), QString());
    if (DataUpdateDir.isEmpty()) {
        DataUpdateDir = ProgramDir + QStringLiteral("\\DataUpdate");
        ini.WriteString(General, QStringLiteral("LocalDataUpdatePath"), DataUpdateDir);
    }
    AvailableDBsDir = ini.ReadString(General, QStringLiteral("LocalDBPath"), AvailableDBsDir);
    ClientDBsDir = ini.ReadString(General, QStringLiteral("LocalClientDBPath"), ClientDBsDir);
    ServerDBsDir = ini.ReadString(General, QStringLiteral("LocalServerDBPath"), ServerDBsDir);
    ComputersDir = ini.ReadString(General, QStringLiteral("ComputersPath"), ComputersDir);
    UsersDir = ini.ReadString(General, QStringLiteral("UsersPath"), UsersDir);
    RoomClientORVAPath[0] = ini.ReadString(General, QStringLiteral("ClientORVAPath"), RoomClientORVAPath[0]);
    RoomClientDBPath[0] = ini.ReadString(General, QStringLiteral("ClientDBPath"), RoomClientDBPath[0]);
    RoomClientSchoolBookPath[0] =
        ini.ReadString(General, QStringLiteral("ClientSchoolBookPath"), RoomClientSchoolBookPath[0]);
    // The page's current texts are the defaults of the keys it edits.
    ServerInstance = ini.ReadString(General, QStringLiteral("ServerInstance"), page.ServerInstance);
    ORVAServerPath = ini.ReadString(General, QStringLiteral("ORVAServerPfad"), page.ORVAServerPfad);
    PopupSplitter = ini.ReadString(General, QStringLiteral("PopupSplitter"), page.PopupSplitter);
    SqlCmdPath = ini.ReadString(General, QStringLiteral("SQLCmd"), page.SQLCmd);
    SqlLoginName = ini.ReadString(General, QStringLiteral("LoginName"), page.LoginUser);
    SqlLoginPassword = ini.ReadString(General, QStringLiteral("LoginPWD"), page.LoginPwd);
    // The fallback "0" means a missing key selects the first radio button rather than keeping the
    // page's choice; only an invalid value keeps it.
    page.LoginUserRadio =
        RadioFromKey(ini.ReadString(General, QStringLiteral("PCLoginName"), QStringLiteral("0")), page.LoginUserRadio);
    page.LoginPwdRadio =
        RadioFromKey(ini.ReadString(General, QStringLiteral("PCLoginPWD"), QStringLiteral("0")), page.LoginPwdRadio);
}

// Copies only the six texts. The radio indexes were already set on the page by ReadExistingFile,
// or kept from the page when the file was created.
void ShowOnPage(SettingsPage &page)
{
    page.ServerInstance = ServerInstance;
    page.ORVAServerPfad = ORVAServerPath;
    page.PopupSplitter = PopupSplitter;
    page.SQLCmd = SqlCmdPath;
    page.LoginUser = SqlLoginName;
    page.LoginPwd = SqlLoginPassword;
}

// Skips folders that exist and folders that cannot be created. Only a ClientUpdatesDir created by
// this call gets an empty OK.txt.
void CreateDataFolders()
{
    for (const QString *dir : {&ComputersDir, &UsersDir, &ClientUpdatesDir, &SoftwareUpdateDir, &DataUpdateDir,
                               &AvailableDBsDir, &ServerDBsDir, &ClientDBsDir}) {
        if (DirectoryExists(*dir) || !CreateDir(*dir))
            continue;
        // The pointer comparison tells which global the loop is handling.
        if (dir == &ClientUpdatesDir) {
            try {
                WriteAnsiLines(ClientUpdatesDir + QStringLiteral("\\OK.txt"), {});
            } catch (const LabError &) {
                // like a folder that cannot be created: left missing
            }
        }
    }
}

// Rereads these keys with empty fallbacks. A key missing from the file therefore now yields an
// empty value, replacing the one read before. For a newly created file, the values equal those
// just written.
void ReadPathsAgain(IniFile &ini)
{
    ClientUpdatesDir = ini.ReadString(General, QStringLiteral("LocalUpdatePath"), QString());
    if (!ClientUpdatesDir.isEmpty() && !DirectoryExists(ClientUpdatesDir))
        CreateDir(ClientUpdatesDir);
    AvailableDBsDir = ini.ReadString(General, QStringLiteral("LocalDBPath"), QString());
    if (!AvailableDBsDir.isEmpty() && !DirectoryExists(AvailableDBsDir))
        CreateDir(AvailableDBsDir);
    RoomClientORVAPath[0] = ini.ReadString(General, QStringLiteral("ClientORVAPath"), QString());
    RoomClientDBPath[0] = ini.ReadString(General, QStringLiteral("ClientDBPath"), QString());
    RoomClientSchoolBookPath[0] = ini.ReadString(General, QStringLiteral("ClientSchoolBookPath"), QString());
    // An empty school book path is restored to the default and written both to GENERAL and to
    // Room9 of its room section.
    if (RoomClientSchoolBookPath[0].isEmpty()) {
        RoomClientSchoolBookPath[0] = SchoolBookDefault;
        ini.WriteString(General, QStringLiteral("ClientSchoolBookPath"), SchoolBookDefault);
        ini.WriteString(RoomSections[2], QStringLiteral("Room9"), SchoolBookDefault);
    }
    NetworkTimeout = StrToIntStrict(ini.ReadString(General, QStringLiteral("NetworkTimeout"), QStringLiteral("100")));
}

// Rooms 1..RoomCount-1 start as copies of index 0, then each non-empty Room<r> key overrides its
// path. For example, Room9=X in RoomClientDBPath gives RoomClientDBPath[9]=X and
// RoomAttachDir[9]=X\DBs2Attach, provided RoomCount exceeds 9. A Room0 key is never read.
void DeriveRoomPaths(IniFile &ini)
{
    // Derived from the client database path as it stands after ReadPathsAgain, which may be empty.
    RoomAttachDir[0] = RoomClientDBPath[0] + QStringLiteral("\\DBs2Attach");
    for (int r = 1; r < RoomCount; ++r) {
        RoomClientORVAPath[r] = RoomClientORVAPath[0];
        RoomClientDBPath[r] = RoomClientDBPath[0];
        RoomAttachDir[r] = RoomAttachDir[0];
        RoomClientSchoolBookPath[r] = RoomClientSchoolBookPath[0];
    }
    for (int r = 1; r < RoomCount; ++r) {
        const QString v = ini.ReadString(RoomSections[0], QStringLiteral("Room") + QString::number(r), QString());
        if (!v.isEmpty()) {
            RoomClientDBPath[r] = v;
            RoomAttachDir[r] = v + QStringLiteral("\\DBs2Attach");
        }
    }
    for (int r = 1; r < RoomCount; ++r) {
        const QString v = ini.ReadString(RoomSections[2], QStringLiteral("Room") + QString::number(r), QString());
        if (!v.isEmpty())
            RoomClientSchoolBookPath[r] = v;
    }
    for (int r = 1; r < RoomCount; ++r) {
        const QString v = ini.ReadString(RoomSections[1], QStringLiteral("Room") + QString::number(r), QString());
        if (!v.isEmpty())
            RoomClientORVAPath[r] = v;
    }
}
} // namespace

void LoadSettingsFile(SettingsPage &page)
{
    SetDefaults();
    IniFile ini(SettingsFile);
    // The Linux-only share root; read, never written.
    SetUNCRoot(ini.ReadString(General, QStringLiteral("UNCRoot"), DefaultUNCRoot));
    // The existence check follows the UNCRoot read; when the file is missing, that read gets
    // DefaultUNCRoot.
    if (!FileExists(SettingsFile))
        CreateSettingsFile(ini);
    else
        ReadExistingFile(ini, page);
    ShowOnPage(page);
    CreateDataFolders();
    ReadPathsAgain(ini);
    DeriveRoomPaths(ini);
}

// Any other index, such as -1 for none or 5, is stored as "0".
QString RadioKeyValue(int index)
{
    return QString::number(index == 1 || index == 2 ? index : 0);
}

// The globals take the page values first; the file then gets the same values plus the two radio
// keys.
void SaveSettingsPage(const SettingsPage &page)
{
    ServerInstance = page.ServerInstance;
    ORVAServerPath = page.ORVAServerPfad;
    PopupSplitter = page.PopupSplitter;
    SqlCmdPath = page.SQLCmd;
    SqlLoginName = page.LoginUser;
    SqlLoginPassword = page.LoginPwd;
    IniFile ini(SettingsFile);
    ini.WriteString(General, QStringLiteral("ServerInstance"), page.ServerInstance);
    ini.WriteString(General, QStringLiteral("ORVAServerPfad"), page.ORVAServerPfad);
    ini.WriteString(General, QStringLiteral("PopupSplitter"), page.PopupSplitter);
    ini.WriteString(General, QStringLiteral("SQLCmd"), page.SQLCmd);
    ini.WriteString(General, QStringLiteral("LoginName"), page.LoginUser);
    ini.WriteString(General, QStringLiteral("LoginPWD"), page.LoginPwd);
    ini.WriteString(General, QStringLiteral("PCLoginName"), RadioKeyValue(page.LoginUserRadio));
    ini.WriteString(General, QStringLiteral("PCLoginPWD"), RadioKeyValue(page.LoginPwdRadio));
}
