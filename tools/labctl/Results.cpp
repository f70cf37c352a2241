/*
 * Collects the outcome of one computer loop by installing hooks into the shared ComputerListView
 * for the collector's lifetime and resetting them when it is destroyed. Each per-computer result
 * claims the dry-run entries recorded since the previous result, and Results pairs the loop report
 * with those entries.
 */
#include "Results.h"

#include "computers/ComputerList.h"
#include "util/ActionLog.h"

ResultCollector::ResultCollector()
{
    ComputerListView = ComputerListHooks();
    ComputerListView.ComputerResultReady = [this](const ComputerResult &r) { ResultReady(r); };
    ComputerListView.LoopEnded = [this](const LoopReport &report) { FReport = report; };
    // Entries recorded before the loop are discarded so that they are not charged to the first
    // computer.
    TakeDryRunEntries();
}

ResultCollector::~ResultCollector()
{
    ComputerListView = ComputerListHooks();
}

void ResultCollector::ResultReady(const ComputerResult &result)
{
    // A result comes after the computer's last step: what was recorded since the
    // one before belongs to it.
    FChanges[result.Name] += TakeDryRunEntries();
}

QList<TargetResult> ResultCollector::Results() const
{
    QList<TargetResult> results;
    for (const ComputerResult &r : FReport.Results) {
        TargetResult t{r.Name, r.Result, r.Reason, {}};
        if (r.Result == ResultDone)
            t.Changes = FChanges.value(r.Name);
        results.append(t);
    }
    return results;
}

bool AllDone(const QList<TargetResult> &results)
{
    for (const TargetResult &r : results) {
        if (r.Result != ResultDone)
            return false;
    }
    return true;
}
