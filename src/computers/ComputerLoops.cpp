#include "computers/ComputerRefresh.h"

#include "app/GlobalVar.h"
#include "computers/ComputerList.h"
#include "computers/ComputerRecords.h"
#include "platform/HostPath.h"
#include "platform/LabError.h"
#include "platform/SafeFile.h"
#include "util/ActionLog.h"
#include "util/NetDirTest.h"

#include <QSet>

// The loops over computers: one at a time, the parallel probe first, then each
// computer in list order with its result recorded.

int ParallelProbeWidth = DefaultParallelProbeWidth;

namespace {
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
        // A time-out of 0 is refused by the probe at the first computer's turn.
        if (ParallelProbeWidth <= 0 || NetworkTimeout == 0)
            return;
        QStringList clients;
        for (int k : indexes) {
            if (k >= 0 && k < names.size() && k < ComputerRows.size() && IsComputerName(names.at(k)))
                clients.append(ClientFolderOfRow(k, names));
        }
        if (clients.isEmpty())
            return;
        const QList<NetDirAnswer> answers =
            ProbeNetDirectories(clients, quint32(NetworkTimeout), ParallelProbeWidth, ProcessPendingEvents);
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
            // One computer's files are reached from its share roots, opened once.
            const ShareRootScope shares;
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

bool IsComputerName(const QString &name)
{
    return IsValidWindowsName(name);
}

bool ParallelProbeGaveNoAnswer(const QString &clientFolder)
{
    return unanswered.contains(clientFolder);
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
