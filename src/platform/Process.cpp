/*
 * Wraps host process and shell tasks: starting programs, splitting a Windows-style parameter text,
 * listing running executables from /proc, the host and user names, and removing a folder tree.
 * SplitWindowsCommandLine keeps its progress in a SplitState that TakeQuotes updates at each run
 * of quotes. RemoveFolderTree asks HasTrashFor, which relies on SameDevice, before it falls back
 * to deleting for good.
 */
#include "platform/Process.h"

#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSysInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

bool StartDetached(const QString &program, const QStringList &args)
{
    // isFile follows links and rejects folders and missing paths before Qt is asked to start
    // anything.
    if (program.isEmpty() || !QFileInfo(program).isFile())
        return false;
    return QProcess::startDetached(program, args);
}

namespace {
struct SplitState {
    QStringList Args;
    QString Current;
    bool InArg = false;
    int Quotes = 0; // 1 while inside a quoted part
    int Backslashes = 0;
};

// A quote and the quotes right behind it, starting at text[i]; returns the index
// after them.
qsizetype TakeQuotes(const QString &text, qsizetype i, SplitState &s)
{
    // An even run of backslashes before a quote is halved, and the quote toggles quoting, so
    // "a\\"b" gives a\b with quoting open. An odd run is halved and loses one more, and the quote
    // becomes text, so "a\"b" gives a"b.
    if (s.Backslashes % 2 == 0) {
        s.Current.chop(s.Backslashes / 2);
        ++s.Quotes;
    } else {
        s.Current.chop(s.Backslashes / 2 + 1);
        s.Current += QLatin1Char('"');
    }
    s.Backslashes = 0;
    for (++i; i < text.size() && text.at(i) == QLatin1Char('"'); ++i) {
        // Consecutive quotes are counted. Reaching three adds a literal quote and leaves quoting,
        // and a count of two means an empty quoted part. So two quotes outside quoting start an
        // empty argument, and two inside give one quote and end the quoted part.
        if (++s.Quotes == 3) {
            s.Current += QLatin1Char('"');
            s.Quotes = 0;
        }
    }
    if (s.Quotes == 2)
        s.Quotes = 0;
    return i;
}
} // namespace

QStringList SplitWindowsCommandLine(const QString &text)
{
    SplitState s;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if ((c == QLatin1Char(' ') || c == QLatin1Char('\t')) && s.Quotes == 0) {
            if (s.InArg)
                s.Args.append(std::exchange(s.Current, QString()));
            s.InArg = false;
            s.Backslashes = 0;
            ++i;
            continue;
        }
        s.InArg = true;
        if (c == QLatin1Char('"')) {
            i = TakeQuotes(text, i, s);
            continue;
        }
        s.Backslashes = c == QLatin1Char('\\') ? s.Backslashes + 1 : 0;
        s.Current += c;
        ++i;
    }
    // A trailing argument is kept even when it is empty, as after a lone pair of quotes.
    if (s.InArg)
        s.Args.append(s.Current);
    return s.Args;
}

namespace {
QString ProcessExecutable(const QString &procDir)
{
    QString exe = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
    // A replaced or removed executable is still the one the process runs.
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    if (!exe.isEmpty())
        return exe;
    // When the link cannot be read, as for another user's process, the first NUL-separated word of
    // the command line is tried, then the short name.
    QFile cmdline(procDir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray first = cmdline.readAll().split('\0').value(0);
        if (!first.isEmpty())
            return QString::fromLocal8Bit(first);
    }
    QFile comm(procDir + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll().trimmed());
    return QString();
}
} // namespace

QStringList RunningProcessExecutables()
{
    QStringList result;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        // Only numeric entries of /proc are processes.
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString exe = ProcessExecutable(QStringLiteral("/proc/") + pid);
        if (!exe.isEmpty())
            result.append(exe);
    }
    return result;
}

QString HostName()
{
    return QSysInfo::machineHostName();
}

QString RunningUserName()
{
    if (const passwd *pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    // Without a password entry, the numeric user id stands in as the name.
    return QString::number(::geteuid());
}

namespace {
bool SameDevice(const QString &a, const QString &b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev;
}
} // namespace

bool HasTrashFor(const QString &hostPath)
{
    if (SameDevice(hostPath, QDir::homePath()))
        return true;
    const QString top = QStorageInfo(hostPath).rootPath();
    if (top.isEmpty())
        return false;
    // Following the freedesktop trash layout, the per-user folder at the top of the volume is
    // ".Trash-" followed by the user id.
    const QFileInfo trash(QDir(top).filePath(QStringLiteral(".Trash-%1").arg(::getuid())));
    return trash.isDir() && trash.isWritable();
}

bool RemoveFolderTree(const QString &hostPath)
{
    QByteArray path = QFile::encodeName(hostPath);
    // Trailing slashes are dropped, keeping a lone "/", so that lstat sees a link itself; with
    // "/a/link/" it would see the link's target instead.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    // A link is removed itself; its target and what that holds stay.
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return ::unlink(path.constData()) == 0;
    // Inside a share, a tree reached through a link is not this tree.
    QByteArray leaf;
    if (IsInsideShare(hostPath) && !OpenParentFolder(hostPath, &leaf).IsOpen())
        return false;
    if (HasTrashFor(hostPath)) {
        // The home trash may be created on first use; Qt creates only its last level.
        if (SameDevice(hostPath, QDir::homePath()))
            QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        if (QFile::moveToTrash(hostPath))
            return true;
    }
    // Without a trash, or when moving into it fails, the tree is deleted. Success is judged only
    // by whether the path is gone.
    QDir(hostPath).removeRecursively();
    return !QFileInfo::exists(hostPath);
}
