/*
 * Collects what each loop did to each computer and delivers it once the loop ends. A LoopResults
 * passes each result to the view as it is added. When it is destroyed, it either merges its
 * results into the combined report, if a CombinedLoops is alive, or delivers its own report.
 * CombinedLoops points the file-wide pointer at one static report and delivers that report when it
 * is destroyed. Delivery writes log lines for commands and then calls LoopEnded.
 */
#include "computers/LoopResults.h"

#include "computers/ComputerList.h"
#include "util/ActionLog.h"

namespace {
// The report the loops add to while CombinedLoops lives.
LoopReport *combined = nullptr;

void Merge(LoopReport &into, const QList<ComputerResult> &results)
{
    // Results are matched by position. For example, [A done, B offline] merged with [A error, B
    // done, C done] gives [A error, B offline, C done].
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (i >= into.Results.size()) {
            into.Results.append(results.at(i));
            continue;
        }
        ComputerResult &old = into.Results[i];
        if (old.Name == results.at(i).Name && old.Result == ResultDone)
            old = results.at(i);
    }
}
} // namespace

QString CaptionPath(const QStringList &captions)
{
    return captions.join(QStringLiteral(" > "));
}

namespace ComputerActionText {
QString LoginMode(int mode)
{
    // Any mode other than 1 or 2 gives the "no default" caption.
    if (mode == 1)
        return LoginModeWindows;
    if (mode == 2)
        return LoginModeStandard;
    return LoginModeNone;
}

QString AddLocalDatabase(const QString &database)
{
    return CaptionPath({QStringLiteral("lokale DB hinzufügen"), database});
}

QString RemoveLocalDatabase(const QString &database)
{
    return CaptionPath({QStringLiteral("lokale DB entfernen"), database});
}

QString SetLoginDatabase(const QString &database)
{
    return CaptionPath({QStringLiteral("Login-DB setzen"), database});
}
} // namespace ComputerActionText

LoopResults::LoopResults(const LoopInfo &info)
{
    FReport.Action = info.Action;
    FReport.UserStarted = info.UserStarted;
    FReport.Command = info.Command;
}

LoopResults::~LoopResults()
{
    // While a combined report is open, this loop's results are merged into it and not delivered
    // here.
    if (combined) {
        Merge(*combined, FReport.Results);
        return;
    }
    // Runs while an error of the loop travels to the window as well: it must not throw.
    try {
        DeliverLoopReport(FReport);
    } catch (...) {
    }
}

void LoopResults::Add(const QString &name, const QString &result, const QString &reason)
{
    FReport.Results.append({name, result, reason});
    // The callback is optional; without a view the result is only collected.
    if (ComputerListView.ComputerResultReady)
        ComputerListView.ComputerResultReady(FReport.Results.last());
}

void LoopResults::Cancel(const QStringList &remainingNames)
{
    for (const QString &name : remainingNames)
        Add(name, ResultNotRun, ReasonCancelled);
}

CombinedLoops::CombinedLoops(const LoopInfo &info)
{
    // The report is static so the pointer stays valid after this constructor returns; each
    // construction clears it.
    static LoopReport report;
    report = LoopReport{info.Action, info.UserStarted, info.Command, {}};
    combined = &report;
}

CombinedLoops::~CombinedLoops()
{
    LoopReport *report = combined;
    // The pointer is cleared before delivery, so any loop ending after this point delivers its own
    // report.
    combined = nullptr;
    // A combined run in which no loop added a result delivers nothing.
    if (!report || report->Results.isEmpty())
        return;
    try {
        DeliverLoopReport(*report);
    } catch (...) {
    }
}

void DeliverLoopReport(const LoopReport &report)
{
    if (report.Command) {
        // A failing log never stops an action; AppendActionLog reports it once.
        for (const ComputerResult &r : report.Results)
            AppendActionLog(report.Action, r.Name, r.Result, r.Reason);
    }
    if (ComputerListView.LoopEnded)
        ComputerListView.LoopEnded(report);
}
