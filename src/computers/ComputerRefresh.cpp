/*
 * Fills the computer and user rows from their record files and refreshes one computer's row at a
 * time. A refresh first shows the status word and lets the window paint it. It then decides
 * whether the computer is reachable: a name that cannot be a computer is never probed, and a
 * folder the parallel probe got no answer from is not waited on again. An unreachable computer
 * shows its last stamp and recorded databases. A reachable one is stamped and shows its starter
 * version, school-book login, login database and local databases, then gets its starters
 * provisioned and its database folder created. NotifyRowChanged follows each change of a row so
 * the view repaints it.
 */
#include "computers/ComputerRefresh.h"

#include "app/GlobalVar.h"
#include "computers/ComputerList.h"
#include "computers/ComputerRecords.h"
#include "computers/StarterProvisioning.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/LabError.h"
#include "platform/SafeFile.h"
#include "util/NetDirTest.h"
#include "util/Tools.h"

namespace {
// Lists the record files of folder into names and appends one row per file. Files
// that cannot be records are left out of both: their names would lead the
// program's paths out of the lab.
void LoadRecordRows(const QString &folder, const QString &groupKey, int subItems, QStringList &names,
                    QList<ListRow> &rows)
{
    names = ListRecordFiles(folder);
    for (int i = 0; i < names.size(); ++i) {
        const QString file = names.at(i);
        // The list keeps the bare name, so that names[i] and rows[i] describe the same computer
        // for every later look-up.
        const QString name = StripExtension(file);
        names[i] = name;
        rows.append({name, {}, -1});
        // Room or Class comes from the section named after the computer; a file without that key
        // reads "0".
        const QString value = IniFile(folder + QLatin1Char('\\') + file).ReadString(name, groupKey, QStringLiteral("0"));
        // The group id is one less than the stored number: Room 3 gives GroupId 2, and a missing
        // key gives -1. RefreshComputer adds the 1 back to get the room.
        rows.last().GroupId = StrToIntStrict(value) - 1;
        rows.last().SubItems = QStringList(subItems, UnknownText);
    }
}

void ShowOffline(ListRow &row, const QString &name)
{
    const QString stamp = ReadLastTimeOnline(name);
    // A computer without a stamp keeps its other columns as UnknownText; with one, the databases
    // recorded at its last visit are shown.
    row.SubItems[ccStatus] = OfflineStatusText(stamp);
    if (!stamp.isEmpty())
        row.SubItems[ccLocalDBs] = ReadRecordedDatabases(name);
}

void ShowOnline(ListRow &row, const QString &name, const QString &client)
{
    // The stamp is written before anything is read, so a computer that answers is recorded as
    // online even if a later read raises.
    StampLastTimeOnline(name);
    row.SubItems[ccStatus] = OnlineStatusText(GetFileVersionText(client + QStringLiteral("\\VURUREV.exe")));
    const int room = RoomOfComputer(name); // a scan of the rows: once, not per read
    row.SubItems[ccSchoolBook] = ProbeSchoolBookLogin(name, room);
    row.SubItems[ccLoginDB] = ReadLoginDatabase(name, room);
    QString local = ReadLocalDatabases(name, room);
    // When the list file is missing or empty, the databases recorded earlier are shown.
    if (local.isEmpty())
        local = ReadRecordedDatabases(name);
    row.SubItems[ccLocalDBs] = local;
}

void EnsureSubItems(ListRow &row)
{
    // Rows can hold fewer sub items than the columns, so they are padded before any column index
    // is written.
    while (row.SubItems.size() < ComputerSubItemCount)
        row.SubItems.append(UnknownText);
}

// A setting of -1 reads as the all-ones value: wait without limit.
quint32 ProbeTimeout()
{
    return quint32(NetworkTimeout);
}
} // namespace

QString OnlineStatusText(const QString &version)
{
    return QStringLiteral("online (") + version + QLatin1Char(')');
}

QString OfflineStatusText(const QString &lastTimeOnline)
{
    if (lastTimeOnline.isEmpty())
        return QStringLiteral("never been online!");
    return QStringLiteral("offline since ") + lastTimeOnline;
}

void LoadComputerAndUserLists()
{
    LoadRecordRows(ComputersDir, QStringLiteral("Room"), ComputerSubItemCount, ComputerNames, ComputerRows);
    LoadRecordRows(UsersDir, QStringLiteral("Class"), UserSubItemCount, UserNames, UserRows);
}

bool RefreshComputer(int row, const QStringList &names, const QString &statusWord, QString *offlineReason)
{
    // row is 1-based; 0, a negative row, or one beyond either list reports the folder as missing
    // and touches no row.
    if (row < 1 || names.size() < row || ComputerRows.size() < row) {
        if (offlineReason)
            *offlineReason = NetDirReason(ndMissing, ProbeTimeout());
        return false;
    }
    const int index = row - 1;
    const QString name = names.at(index);
    EnsureSubItems(ComputerRows[index]);
    ComputerRows[index].SubItems[ccStatus] = statusWord;
    NotifyRowChanged(index);
    // The status word is painted before the probe, which can wait up to NetworkTimeout.
    ProcessPendingEvents();

    const int room = ComputerRows.at(index).GroupId + 1;
    const QString client = ComputerClientFolder(name, room);
    // The checks run in this order, and each one stops the chain: an impossible name is never
    // probed, and a folder the parallel probe gave up on is not probed again.
    const NetDirAnswer answer = !IsComputerName(name)                ? ndMissing
                                : ParallelProbeGaveNoAnswer(client) ? ndTimedOut
                                                                    : ProbeNetDirectory(client, ProbeTimeout());
    if (answer != ndExists) {
        if (offlineReason)
            *offlineReason = NetDirReason(answer, ProbeTimeout());
        ShowOffline(ComputerRows[index], name);
        NotifyRowChanged(index);
        return false;
    }
    const ShareRootScope shares; // within a loop, the loop's scope serves
    ShowOnline(ComputerRows[index], name, client);
    NotifyRowChanged(index);
    // Provisioning and the database folder are done only for a computer that answered.
    ProvisionStarters(client);
    const QString dbFolder = ComputerDBFolder(name, room);
    if (!DirectoryExists(dbFolder))
        CreateDir(dbFolder);
    return true;
}
