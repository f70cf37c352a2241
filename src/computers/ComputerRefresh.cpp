#include "computers/ComputerRefresh.h"

#include "app/GlobalVar.h"
#include "computers/ComputerList.h"
#include "computers/ComputerRecords.h"
#include "computers/StarterProvisioning.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/LabError.h"
#include "util/ActionLog.h"
#include "util/NetDirTest.h"
#include "util/Tools.h"

#include <QSet>

int ParallelProbeWidth = DefaultParallelProbeWidth;

namespace {
// Lists the record files of folder into names and appends one row per file.
void LoadRecordRows(const QString &folder, const QString &groupKey, int subItems, QStringList &names,
                    QList<ListRow> &rows)
{
    names.clear();
    ListFiles(folder, names);
    for (int i = 0; i < names.size(); ++i) {
        const QString file = names.at(i);
        const QString name = StripExtension(file);
        names[i] = name;
        rows.append({name, {}, -1});
        // The group comes from the listed file itself, whatever its extension.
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

// A setting of -1 reads as the all-ones value: wait without limit.
quint32 ProbeTimeout()
{
    return quint32(NetworkTimeout);
}

QString ClientFolderOfRow(int index, const QStringList &names)
{
    return ComputerClientFolder(names.at(index), ComputerRows.at(index).GroupId + 1);
}

// Client folders that gave no answer to the parallel probe of the running loop.
QSet<QString> unanswered;

// Probes the client folders of the rows (indexes into names) in parallel and
// remembers those that did not answer, for as long as it lives.
class ParallelProbe {
public:
    ParallelProbe(const QList<int> &indexes, const QStringList &names)
    {
        unanswered.clear();
        if (ParallelProbeWidth <= 0)
            return;
        QStringList clients;
        for (int k : indexes) {
            if (k >= 0 && k < names.size() && k < ComputerRows.size())
                clients.append(ClientFolderOfRow(k, names));
        }
        if (clients.isEmpty())
            return;
        const QList<NetDirAnswer> answers =
            ProbeNetDirectories(clients, ProbeTimeout(), ParallelProbeWidth, ProcessPendingEvents);
        for (qsizetype i = 0; i < clients.size(); ++i) {
            if (answers.at(i) == ndTimedOut)
                unanswered.insert(clients.at(i));
        }
    }
    ~ParallelProbe() { unanswered.clear(); }
    ParallelProbe(const ParallelProbe &) = delete;
    ParallelProbe &operator=(const ParallelProbe &) = delete;
};

QString ErrorText(const std::exception &e)
{
    if (const auto *lab = dynamic_cast<const LabError *>(&e))
        return lab->Message();
    return QString::fromLocal8Bit(e.what());
}

// Runs visit for each index in order, recording the results; an error stops the loop.
// indexAt(i) gives the row index of step i (and raises at its turn what it raises).
void VisitInOrder(LoopResults &results, int steps, const std::function<int(int i)> &indexAt,
                  const QStringList &names, const ComputerVisit &visit)
{
    const auto validIndex = [&](int i) {
        try {
            const int k = indexAt(i);
            return k >= 0 && k < names.size() ? k : -1;
        } catch (const std::exception &) {
            return -1;
        }
    };
    for (int i = 0; i < steps; ++i) {
        SetProgressPosition(i + 1);
        ProcessPendingEvents();
        const int k = indexAt(i);
        if (k < 0 || k >= names.size())
            continue;
        try {
            const ComputerOutcome outcome = visit(k, names);
            results.Add(names.at(k), outcome.Result, outcome.Reason);
        } catch (const std::exception &e) {
            results.Add(names.at(k), ResultError, ErrorText(e));
            QStringList rest;
            for (int j = i + 1; j < steps; ++j) {
                if (const int later = validIndex(j); later >= 0)
                    rest.append(names.at(later));
            }
            results.Cancel(rest);
            throw;
        }
    }
}

ComputerOutcome RefreshOutcome(int k, const QStringList &names)
{
    QString reason;
    if (RefreshComputer(k + 1, names, StatusChecking, &reason))
        return {ResultDone, QString()};
    return {ResultOffline, reason};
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
    ProcessPendingEvents();

    const int room = ComputerRows.at(index).GroupId + 1;
    const QString client = ComputerClientFolder(name, room);
    const NetDirAnswer answer =
        unanswered.contains(client) ? ndTimedOut : ProbeNetDirectory(client, ProbeTimeout());
    if (answer != ndExists) {
        if (offlineReason)
            *offlineReason = NetDirReason(answer, ProbeTimeout());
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

bool RefreshAllComputers(const QStringList &allNames, const LoopInfo &info)
{
    const QStringList names = allNames; // other handlers run between computers
    const ComputerLoop loop;
    if (!loop.Acquired())
        return false;
    const int n = int(names.size());
    QList<int> indexes;
    for (int k = 0; k < n; ++k)
        indexes.append(k);
    ShowProgress(n);
    {
        LoopResults results(info);
        const ParallelProbe probe(indexes, names);
        VisitInOrder(results, n, [](int i) { return i; }, names, RefreshOutcome);
    }
    HideProgress();
    return true;
}

bool ForEachSelectedComputer(const LoopInfo &info, const QStringList &selected, const QStringList &allNames,
                             const ComputerVisit &visit)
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
        const auto indexAt = [&selectedRows](int i) { return int(StrToIntStrict(selectedRows.at(i))); };
        QList<int> indexes;
        for (const QString &row : selectedRows) {
            bool ok = false;
            const int k = row.toInt(&ok);
            if (ok)
                indexes.append(k);
        }
        LoopResults results(info);
        const ParallelProbe probe(indexes, names);
        VisitInOrder(results, m, indexAt, names, visit);
    }
    HideProgress();
    return true;
}

bool RefreshSelectedComputers(const QStringList &selected, const QStringList &allNames, const LoopInfo &info)
{
    return ForEachSelectedComputer(info, selected, allNames, RefreshOutcome);
}
