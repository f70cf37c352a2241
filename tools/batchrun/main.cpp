// batchrun [--lock-fd N] FILE: carries out a batch file of the command-shell subset
// that the program writes, writing what a console would show to FILE.log beside it.
// It holds FILE.lock while it runs: handed over by the program as descriptor N, or
// taken itself. Exit code: the number of failed lines (at most 254), 255 when the
// batch could not be run at all.

#include "BatchRun.h"

#include "db/BatchWatch.h"
#include "platform/HostPath.h"
#include "platform/IniFile.h"
#include "platform/ProcessLock.h"
#include "platform/ProcessState.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <optional>

namespace {
// Runs every line, going on after a failing one; returns the number that failed.
int RunLines(BatchSession &session, const QStringList &lines)
{
    int failed = 0;
    for (const QString &line : lines) {
        if (!RunBatchLine(session, line))
            ++failed;
    }
    return failed;
}

bool ReadBatch(const QString &hostPath, QStringList &lines)
{
    QFile file(hostPath);
    if (!QFileInfo(hostPath).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    lines = FromAnsi(file.readAll()).split(lineEnd);
    return true;
}

struct Invocation {
    QString Batch; // host path
    int LockFd = -1;
};

std::optional<Invocation> ParseArguments(const QStringList &args)
{
    Invocation call;
    qsizetype i = 1;
    if (args.size() == 4 && args.at(1) == QLatin1String("--lock-fd")) {
        bool ok = false;
        call.LockFd = args.at(2).toInt(&ok);
        if (!ok || call.LockFd < 0)
            return std::nullopt;
        i = 3;
    }
    if (args.size() != i + 1 || args.at(i).isEmpty())
        return std::nullopt;
    call.Batch = QFileInfo(HostPath(args.at(i))).absoluteFilePath();
    return call;
}

// The folder the runner was started from: a runner linked into a program folder
// serves that folder's settings.
QString OwnFolder()
{
    const QString started = QCoreApplication::arguments().value(0);
    if (QDir::isAbsolutePath(started))
        return QFileInfo(started).absolutePath();
    return QCoreApplication::applicationDirPath();
}

// The share root the program uses: Settings.ini beside the runner, as the program
// reads it.
void ReadShareRoot()
{
    const IniFile settings(OwnFolder() + QStringLiteral("/Settings.ini"));
    SetUNCRoot(settings.ReadString(QStringLiteral("GENERAL"), QStringLiteral("UNCRoot"), DefaultUNCRoot));
}

int ExitCodeFor(int failedLines)
{
    return qMin(failedLines, MaxFailedLinesExitCode);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Invocation> call = ParseArguments(QCoreApplication::arguments());
    if (!call) {
        std::fputs("Aufruf: batchrun [--lock-fd N] DATEI\n", stderr);
        return BatchNotRunExitCode;
    }
    ReadShareRoot();
    const QString lockPath = call->Batch + BatchLockSuffix;
    HeldLock lock = call->LockFd >= 0 ? AdoptLock(call->LockFd, lockPath) : HeldLock();
    if (!lock.IsHeld())
        lock = TakeLockWaiting(lockPath, QByteArray());
    lock.SetContent(LockFileContent(CurrentProcessId()));

    BatchSession session;
    session.Folder = QFileInfo(call->Batch).absolutePath();
    session.Log.setFileName(call->Batch + BatchLogSuffix);
    session.Log.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QStringList lines;
    if (!ReadBatch(call->Batch, lines)) {
        Say(session, FileNotFoundText);
        return BatchNotRunExitCode;
    }
    const int failed = RunLines(session, lines);
    Say(session, QString());
    Say(session, BatchSummaryLine(failed));
    session.Log.close();
    return ExitCodeFor(failed);
}
