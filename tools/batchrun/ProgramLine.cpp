/*
 * Starts an external program with host-form arguments, stdout and stderr merged into one stream,
 * and the session folder as working folder. The output goes to the log while the program runs.
 * Success means a normal exit with code 0.
 */
#include "BatchRun.h"

#include "platform/HostPath.h"

#include <QProcess>

bool RunProgram(BatchSession &session, const BatchCommand &cmd)
{
    QStringList arguments;
    for (const QString &a : cmd.Arguments)
        arguments << HostArgument(a);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(session.Folder);
    process.start(HostPath(cmd.Program), arguments);
    // -1 waits with no time limit; a program that cannot start is reported like an unknown
    // command.
    if (!process.waitForStarted(-1)) {
        Say(session, UnknownCommandText(QLatin1Char('"') + cmd.Program + QLatin1Char('"')));
        return false;
    }
    // The console shows the program's output while it runs; the log gets it in pieces.
    while (!process.waitForFinished(200))
        SayOutput(session, process.readAll());
    // Collects output still buffered after the process has finished.
    SayOutput(session, process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
