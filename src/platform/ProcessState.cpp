#include "platform/ProcessState.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {
// State letter of /proc/<pid>/stat: the field after the name in parentheses.
QChar ProcState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QChar();
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size())
        return QChar();
    return QLatin1Char(text.at(close + 2));
}
} // namespace

bool ProcessIsRunning(qint64 pid, const QString &programName)
{
    if (pid <= 0)
        return false;
    const QChar state = ProcState(pid);
    if (state.isNull() || state == QLatin1Char('Z') || state == QLatin1Char('X'))
        return false;
    if (programName.isEmpty())
        return true;
    QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    exe.remove(QStringLiteral(" (deleted)")); // the executable was rebuilt while it runs
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName() == programName;
    // Another user's process: its short name is all that is readable.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return false;
    return QString::fromLocal8Bit(comm.readAll()).trimmed() == programName.left(15);
}

qint64 CurrentProcessId()
{
    return static_cast<qint64>(::getpid());
}
