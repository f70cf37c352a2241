#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

class HeldLock;

// Batches the program starts: the runner's exit code, starting it with the batch's
// lock, and watching it until it ends.

// Runner exit codes: the number of failed lines up to this, ...
inline constexpr int MaxFailedLinesExitCode = 254;
// ... and this when the batch could not be run at all.
inline constexpr int BatchNotRunExitCode = 255;

struct BatchOutcome {
    bool Ran = false; // false: the batch could not be run at all
    int FailedLines = 0;
    bool Succeeded() const { return Ran && FailedLines == 0; }
};

// What a runner's exit code and its log say; the count comes from the log's summary
// line (the exit code stops at 254), else from the exit code.
BatchOutcome OutcomeOf(int exitCode, const QByteArray &log);

// "<action> <target>: erledigt", "<action> <target>: <N> Zeilen fehlgeschlagen" or,
// when it could not run, "<action> <target>: nicht ausgeführt".
QString BatchStatusText(const QString &action, const QString &target, const BatchOutcome &outcome);
// Result and detail of the action log's line when the batch ended.
QString BatchLogResult(const BatchOutcome &outcome);
QString BatchLogDetail(const BatchOutcome &outcome);

// Starts the runner beside the program on batch (a Windows path), handing it lock.
// Returns the runner's process id, 0 when it could not be started; a started one is
// noted for TakeStartedBatches.
qint64 StartBatchRunner(const QString &batch, const HeldLock &lock);

struct BatchJob {
    QString Action;
    QString Target;
    QString Batch; // host path of the batch file
    qint64 Pid = 0;
};
// The batches started since the last call, oldest first (Action and Target empty).
QList<BatchJob> TakeStartedBatches();

// The watched batches of one window.
class BatchWatch {
public:
    void Add(const BatchJob &job) { FJobs.append(job); }
    bool IsEmpty() const { return FJobs.isEmpty(); }
    // The batches that ended since the last call, in the order they were started.
    QList<std::pair<BatchJob, BatchOutcome>> TakeEnded();

private:
    QList<BatchJob> FJobs;
};
