/*
 * Appends tab-separated lines to the action log under an exclusive file lock, so writers in
 * several processes are serialised, and renames the log to its .1 file once it reaches the size
 * limit. OpenLocked yields a locked descriptor that still matches the name, and ReportFailure
 * passes only the first failure to the hook.
 */
#include "util/ActionLog.h"

#include "app/GlobalVar.h"
#include "platform/DryRun.h"
#include "platform/Process.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::function<void(const QString &message)> ActionLogFailureHook;

namespace {
bool FailureReported = false;

QString Field(QString text)
{
    // Tabs and line breaks become blanks so a field can split neither a column nor a line.
    for (QChar &c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return text;
}

void ReportFailure(const QString &path)
{
    // Only the first failure is passed on, until ResetActionLogFailure clears the flag.
    if (FailureReported)
        return;
    FailureReported = true;
    if (ActionLogFailureHook)
        ActionLogFailureHook(QStringLiteral("Aktionsprotokoll ") + path + QStringLiteral(" kann nicht geschrieben werden"));
}

// Opens the current log under an exclusive lock; after a rotation by another
// writer the locked file may no longer be the one under the name, so look again.
int OpenLocked(const QByteArray &native)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        // O_NOFOLLOW refuses a symbolic link at the name; O_APPEND puts each write at the current
        // end. A failed open ends at once, without retry.
        const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return -1;
        struct stat opened {}, named {};
        // A failed lock or stat, or a file whose inode and device differ from the name's, is
        // closed and tried again, up to five times.
        if (::flock(fd, LOCK_EX) == 0 && fstat(fd, &opened) == 0 && ::stat(native.constData(), &named) == 0
            && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    return -1;
}
} // namespace

QString ActionLogLine(const QDateTime &when, const QString &user, const QString &action, const QString &target,
                      const QString &result, const QString &detail)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\t') + Field(user) + QLatin1Char('\t')
        + Field(action) + QLatin1Char('\t') + Field(target) + QLatin1Char('\t') + Field(result) + QLatin1Char('\t')
        + Field(detail);
}

bool AppendActionLog(const QString &action, const QString &target, const QString &result, const QString &detail,
                     const QString &folder)
{
    // A dry run leaves no trace, not even in the log.
    if (IsDryRun())
        return true;
    const QString dir = folder.isEmpty() ? ProgramDir : folder;
    const QString path = dir + QLatin1Char('/') + ActionLogFileName;
    const QByteArray native = QFile::encodeName(path);
    int fd = OpenLocked(native);
    if (fd >= 0) {
        struct stat st {};
        // Rotation starts at 5 * 1024 * 1024 = 5242880 bytes or more.
        if (fstat(fd, &st) == 0 && st.st_size >= ActionLogRotateBytes) {
            // Renamed while locked, so no other writer appends to the old file after it.
            ::rename(native.constData(), QByteArray(native + ".1").constData());
            ::close(fd);
            // Opens a new file under the freed name, or the one another writer made there
            // meanwhile.
            fd = OpenLocked(native);
        }
    }
    if (fd < 0) {
        ReportFailure(path);
        return false;
    }
    const QByteArray line =
        ActionLogLine(QDateTime::currentDateTime(), RunningUserName(), action, target, result, detail).toUtf8() + '\n';
    // A short write counts as a failure too.
    const bool ok = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    ::close(fd);
    if (!ok)
        ReportFailure(path);
    return ok;
}

void ResetActionLogFailure()
{
    FailureReported = false;
}
