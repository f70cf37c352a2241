/*
 * Starts the batch runner and turns its exit code and log into outcomes and status texts. Each
 * started runner is appended to one process-wide list, which TakeStartedBatches hands over and
 * empties. A window adds jobs to its own BatchWatch. TakeEnded polls each process id, removes the
 * jobs that ended and reads their logs.
 */
#include "db/BatchWatch.h"

#include "db/BatchCommands.h"
#include "platform/HostPath.h"
#include "platform/ProcessLock.h"
#include "platform/TextFile.h"
#include "util/ActionLog.h"

#include <QFile>
#include <QFileInfo>

namespace {
QList<BatchJob> &Started()
{
    // A function-local static: one list for the whole process, created on first use.
    static QList<BatchJob> jobs;
    return jobs;
}

// The count of the log's last summary line, if it has one.
std::optional<int> SummaryCount(const QByteArray &log)
{
    // SkipEmptyParts keeps a trailing line break from hiding the summary line.
    const QStringList lines = FromAnsi(log).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty() || !lines.last().startsWith(BatchSummaryPrefix))
        return std::nullopt;
    bool ok = false;
    const int count = lines.last().mid(BatchSummaryPrefix.size()).toInt(&ok);
    return ok && count >= 0 ? std::optional<int>(count) : std::nullopt;
}

QByteArray LogOf(const QString &batch)
{
    // Only its end: the summary is the last line.
    QFile log(batch + BatchLogSuffix);
    if (!QFileInfo(log.fileName()).isFile() || !log.open(QIODevice::ReadOnly))
        return {};
    // Only the last 4096 bytes are read; a cut first line does not matter, since only the last
    // line is examined.
    log.seek(qMax<qint64>(0, log.size() - 4096));
    return log.read(4096);
}
} // namespace

BatchOutcome OutcomeOf(int exitCode, const QByteArray &log)
{
    // Negative codes and codes of 255 or more mean the batch did not run: Ran stays false.
    if (exitCode < 0 || exitCode >= BatchNotRunExitCode)
        return {};
    if (exitCode == 0)
        return {true, 0};
    const std::optional<int> count = SummaryCount(log);
    // The summary count is used only when it is at least the exit code. Exit 254 with summary 300
    // gives 300; exit 5 with summary 3 gives 5.
    return {true, count && *count >= exitCode ? *count : exitCode};
}

QString BatchStatusText(const QString &action, const QString &target, const BatchOutcome &outcome)
{
    const QString head = action + QLatin1Char(' ') + target + QStringLiteral(": ");
    if (!outcome.Ran)
        return head + ResultNotRun;
    if (outcome.FailedLines == 0)
        return head + ResultDone;
    return head + QString::number(outcome.FailedLines) + QStringLiteral(" Zeilen fehlgeschlagen");
}

QString BatchLogResult(const BatchOutcome &outcome)
{
    return outcome.Succeeded() ? ResultDone : ResultError;
}

QString BatchLogDetail(const BatchOutcome &outcome)
{
    if (!outcome.Ran)
        return ResultNotRun;
    return QString::number(outcome.FailedLines);
}

qint64 StartBatchRunner(const QString &batch, const HeldLock &lock)
{
    const QString host = HostPath(batch);
    if (!QFileInfo(host).isFile())
        return 0;
    // The runner must sit beside the executable. If it is missing, nothing is started and 0 is
    // returned.
    const QString runner = QFileInfo(ExecutableFilePath()).absolutePath() + QStringLiteral("/batchrun");
    QStringList args;
    // The lock's descriptor is passed only when the lock is held.
    if (lock.IsHeld())
        args << QStringLiteral("--lock-fd") << QString::number(lock.Descriptor());
    args << host;
    const qint64 pid = QFileInfo(runner).isFile() ? StartHoldingLock(runner, args, lock) : 0;
    // Action and Target stay empty.
    if (pid > 0)
        Started().append({QString(), QString(), host, pid});
    return pid;
}

QList<BatchJob> TakeStartedBatches()
{
    // Returns the collected jobs and leaves the list empty, so each job is handed out once.
    return std::exchange(Started(), {});
}

QList<std::pair<BatchJob, BatchOutcome>> BatchWatch::TakeEnded()
{
    QList<std::pair<BatchJob, BatchOutcome>> ended;
    // i advances only for a job that is still running, because takeAt shifts the later jobs down.
    for (qsizetype i = 0; i < FJobs.size();) {
        const std::optional<int> code = EndedChildExitCode(FJobs.at(i).Pid);
        if (!code) {
            ++i;
            continue;
        }
        const BatchJob job = FJobs.takeAt(i);
        ended.append({job, OutcomeOf(*code, LogOf(job.Batch))});
    }
    return ended;
}
