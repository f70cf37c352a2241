#pragma once
#include "computers/LoopResults.h"
#include "platform/DryRun.h"

#include <QHash>
#include <QList>
#include <QString>

// labctl's observer of the computer loops: it keeps the loop's report and, in a
// dry run, what each computer's steps would have changed.

struct TargetResult {
    QString Name;
    QString Result; // erledigt, offline, Fehler, nicht ausgeführt
    QString Reason;
    QList<DryRunEntry> Changes; // dry run: what the command would have done there
};

class ResultCollector {
public:
    ResultCollector();
    ~ResultCollector();
    ResultCollector(const ResultCollector &) = delete;
    ResultCollector &operator=(const ResultCollector &) = delete;

    // The results of the last loop that ended, in loop order; only a computer that
    // answered keeps its changes.
    QList<TargetResult> Results() const;

private:
    void ResultReady(const ComputerResult &result);

    LoopReport FReport;
    QHash<QString, QList<DryRunEntry>> FChanges;
};

bool AllDone(const QList<TargetResult> &results);
