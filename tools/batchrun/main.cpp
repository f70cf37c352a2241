// batchrun FILE: carries out a batch file of the command-shell subset that the
// program writes, writing what a console would show to FILE.log beside it.

#include "BatchRun.h"

#include "platform/HostPath.h"
#include "platform/ProcessState.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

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
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    lines = FromAnsi(file.readAll()).split(lineEnd);
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fputs("Aufruf: batchrun DATEI\n", stderr);
        return 2;
    }
    const QString batch = QFileInfo(HostPath(args.at(1))).absoluteFilePath();
    QFile lock(batch + BatchLockSuffix);
    if (lock.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        lock.write(LockFileContent(CurrentProcessId()));
        lock.close();
    }
    BatchSession session;
    session.Folder = QFileInfo(batch).absolutePath();
    session.Log.setFileName(batch + BatchLogSuffix);
    session.Log.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QStringList lines;
    int failed = 1;
    if (ReadBatch(batch, lines))
        failed = RunLines(session, lines);
    else
        Say(session, FileNotFoundText);
    Say(session, QString());
    Say(session, BatchSummaryLine(failed));
    session.Log.close();
    lock.remove();
    return failed == 0 ? 0 : 1;
}
