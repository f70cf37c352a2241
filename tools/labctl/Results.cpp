#include "Results.h"

#include "app/GlobalVar.h"
#include "computers/ComputerList.h"
#include "computers/ComputerMenu.h"
#include "util/ActionLog.h"

ResultCollector::ResultCollector(const QList<int> &rows, const QString &statusWord)
    : FRows(rows), FStatusWord(statusWord), FAwaiting(rows.size(), false)
{
    for (int row : rows)
        FResults.append({ComputerNames.value(row), ResultNotRun, QString(), {}, false});
    ComputerListView = ComputerListHooks();
    ComputerListView.RowChanged = [this](int row) { RowChanged(row); };
    TakeDryRunEntries();
}

ResultCollector::~ResultCollector()
{
    ComputerListView = ComputerListHooks();
}

int ResultCollector::IndexOfRow(int row) const
{
    return int(FRows.indexOf(row));
}

void ResultCollector::RowChanged(int row)
{
    const int index = IndexOfRow(row);
    if (index < 0 || row >= ComputerRows.size())
        return;
    const QString status = ComputerRows.at(row).SubItems.value(ccStatus);
    if (status == FStatusWord) {
        // A new computer begins: what was recorded so far belongs to the one before.
        if (FCurrent >= 0)
            FResults[FCurrent].Changes += TakeDryRunEntries();
        FCurrent = index;
        FAwaiting[index] = true;
        return;
    }
    if (!FAwaiting.at(index))
        return;
    FAwaiting[index] = false;
    Record(index, IsOnlineStatus(status) ? ResultDone : ResultOffline, QString());
}

void ResultCollector::Record(int index, const QString &result, const QString &reason)
{
    TargetResult &r = FResults[index];
    // A command of two loops keeps the first result that was no success.
    if (r.Reported && r.Result != ResultDone)
        return;
    r.Result = result;
    r.Reason = reason;
    r.Reported = true;
}

void ResultCollector::LoopFailed(const QString &message)
{
    if (FCurrent >= 0) {
        FResults[FCurrent].Reported = false;
        Record(FCurrent, ResultError, message);
    }
    for (int i = FCurrent + 1; i < FResults.size(); ++i) {
        FResults[i].Reported = false;
        Record(i, ResultNotRun, QStringLiteral("Befehl abgebrochen"));
    }
}

void ResultCollector::Finish()
{
    const QList<DryRunEntry> rest = TakeDryRunEntries();
    if (FCurrent >= 0)
        FResults[FCurrent].Changes += rest;
    for (TargetResult &r : FResults) {
        // Only a computer that answered would have been changed.
        if (r.Result != ResultDone)
            r.Changes.clear();
    }
}

bool ResultCollector::AllDone() const
{
    for (const TargetResult &r : FResults) {
        if (r.Result != ResultDone)
            return false;
    }
    return true;
}
