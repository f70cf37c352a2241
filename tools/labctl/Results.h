#pragma once
#include "platform/DryRun.h"

#include <QList>
#include <QString>
#include <QStringList>

// labctl's side of the computer loops: it listens to what the shared loops report
// and keeps one result per target, with what a dry run would have changed there.

struct TargetResult {
    QString Name;
    QString Result; // erledigt, offline, Fehler, nicht ausgeführt
    QString Reason;
    QList<DryRunEntry> Changes; // dry run: what the command would have done there
    bool Reported = false;
};

class ResultCollector {
public:
    // rows: the targets' row indexes in loop order; statusWord: the word the
    // command's first refresh shows ("checking..." for the refresh itself).
    ResultCollector(const QList<int> &rows, const QString &statusWord);
    ~ResultCollector();
    ResultCollector(const ResultCollector &) = delete;
    ResultCollector &operator=(const ResultCollector &) = delete;

    // A loop ended with an error: the computer being worked on failed with this
    // message, and the targets after it were not reached.
    void LoopFailed(const QString &message);
    // The loop is over: changes recorded since the last computer go to it.
    void Finish();

    const QList<TargetResult> &Results() const { return FResults; }
    bool AllDone() const;

private:
    void RowChanged(int row);
    void Record(int index, const QString &result, const QString &reason);
    int IndexOfRow(int row) const;

    QList<int> FRows;
    QString FStatusWord;
    QList<TargetResult> FResults;
    QList<bool> FAwaiting;
    int FCurrent = -1;
};
