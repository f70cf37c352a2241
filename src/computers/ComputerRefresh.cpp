#include "computers/ComputerRefresh.h"

#include "app/GlobalVar.h"
#include "computers/ComputerList.h"
#include "computers/ComputerRecords.h"
#include "computers/StarterProvisioning.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/LabError.h"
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
        const QString name = StripExtension(file);
        names[i] = name;
        rows.append({name, {}, -1});
        const QString value = IniFile(folder + QLatin1Char('\\') + file).ReadString(name, groupKey, QStringLiteral("0"));
        rows.last().GroupId = StrToIntStrict(value) - 1;
        rows.last().SubItems = QStringList(subItems, UnknownText);
    }
}

void ShowOffline(ListRow &row, const QString &name)
{
    const QString stamp = ReadLastTimeOnline(name);
    row.SubItems[ccStatus] = OfflineStatusText(stamp);
    if (!stamp.isEmpty())
        row.SubItems[ccLocalDBs] = ReadRecordedDatabases(name);
}

void ShowOnline(ListRow &row, const QString &name, const QString &client)
{
    StampLastTimeOnline(name);
    row.SubItems[ccStatus] = OnlineStatusText(GetFileVersionText(client + QStringLiteral("\\VURUREV.exe")));
    row.SubItems[ccSchoolBook] = ProbeSchoolBookLogin(name);
    row.SubItems[ccLoginDB] = ReadLoginDatabase(name);
    QString local = ReadLocalDatabases(name);
    if (local.isEmpty())
        local = ReadRecordedDatabases(name);
    row.SubItems[ccLocalDBs] = local;
}

void EnsureSubItems(ListRow &row)
{
    while (row.SubItems.size() < ComputerSubItemCount)
        row.SubItems.append(UnknownText);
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

bool RefreshComputer(int row, const QStringList &names, const QString &statusWord)
{
    if (row < 1 || names.size() < row || ComputerRows.size() < row)
        return false;
    const int index = row - 1;
    const QString name = names.at(index);
    EnsureSubItems(ComputerRows[index]);
    ComputerRows[index].SubItems[ccStatus] = statusWord;
    NotifyRowChanged(index);
    ProcessPendingEvents();

    const int room = ComputerRows.at(index).GroupId + 1;
    const QString client = ComputerClientFolder(name, room);
    // A setting of -1 reads as the all-ones value: wait without limit.
    const bool reachable = NetDirectoryExists(client, quint32(NetworkTimeout));
    if (!reachable) {
        ShowOffline(ComputerRows[index], name);
        NotifyRowChanged(index);
        return false;
    }
    ShowOnline(ComputerRows[index], name, client);
    NotifyRowChanged(index);
    ProvisionStarters(client);
    const QString dbFolder = ComputerDBFolder(name, room);
    if (!DirectoryExists(dbFolder))
        CreateDir(dbFolder);
    return true;
}

bool RefreshAllComputers(const QStringList &allNames)
{
    const QStringList names = allNames; // other handlers run between computers
    const ComputerLoop loop;
    if (!loop.Acquired())
        return false;
    const int n = int(names.size());
    ShowProgress(n);
    for (int i = 1; i <= n; ++i) {
        SetProgressPosition(i);
        ProcessPendingEvents();
        RefreshComputer(i, names, StatusChecking);
    }
    HideProgress();
    return true;
}

bool ForEachSelectedComputer(const QStringList &selected, const QStringList &allNames,
                             const std::function<void(int index, const QStringList &names)> &visit)
{
    // Other handlers run between computers and may refill the shared lists.
    const QStringList selectedRows = selected;
    const QStringList names = allNames;
    const ComputerLoop loop;
    if (!loop.Acquired())
        return false;
    const int m = int(selectedRows.size());
    ShowProgress(m);
    if (!names.isEmpty()) {
        for (int i = 0; i < m; ++i) {
            SetProgressPosition(i + 1);
            ProcessPendingEvents();
            const int k = StrToIntStrict(selectedRows.at(i));
            if (k >= 0 && k < names.size())
                visit(k, names);
        }
    }
    HideProgress();
    return true;
}

bool RefreshSelectedComputers(const QStringList &selected, const QStringList &allNames)
{
    return ForEachSelectedComputer(selected, allNames, [](int k, const QStringList &names) {
        RefreshComputer(k + 1, names, StatusChecking);
    });
}
