#include "platform/IniFileWrite.h"

#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString IniWriteTarget(const QString &hostPath)
{
    // Inside a lab computer's share a link is never followed: the safe write
    // below refuses it.
    if (IsInsideShare(hostPath))
        return hostPath;
    QString path = hostPath;
    for (int links = 0; links <= 40; ++links) {
        const QByteArray name = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path; // a file, a folder or nothing: the write decides
        char target[PATH_MAX];
        const ssize_t n = ::readlink(name.constData(), target, sizeof target);
        if (n <= 0 || n >= ssize_t(sizeof target))
            return QString();
        const QString next = QFile::decodeName(QByteArray(target, n));
        // A relative link counts from the folder the link is in.
        path = next.startsWith(QLatin1Char('/')) ? next : QFileInfo(path).absolutePath() + QLatin1Char('/') + next;
    }
    return QString();
}

IniFolderLock::IniFolderLock(const QString &hostFolder)
{
    FFd = ::open(QFile::encodeName(hostFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFd < 0)
        return;
    int result = 0;
    while ((result = ::flock(FFd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        ::close(FFd);
        FFd = -1;
    }
}

IniFolderLock::~IniFolderLock()
{
    if (FFd >= 0)
        ::close(FFd);
}

namespace {
// Whether the existing file may be replaced. The temporary file's owner is who
// we are; for the owner the mode alone decides, anybody else asks the kernel
// (groups and access lists).
bool MayReplace(const QByteArray &target, const IniSnapshot &old, const struct stat &temp)
{
    if (!(old.Mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        return false;
    if (old.Owner == temp.st_uid)
        return (old.Mode & S_IWUSR) != 0;
    return ::access(target.constData(), W_OK) == 0;
}
} // namespace

AtomicWrite ReplaceIniFile(const QString &target, const IniSnapshot &old, bool folderLocked, const QByteArray &bytes,
                           const std::function<bool()> &stillCurrent, IniWritten &written)
{
    written = IniWritten();
    const QByteArray targetName = QFile::encodeName(target);
    if (!folderLocked) {
        struct stat folder {};
        if (::stat(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
            return AtomicWrite::Failed;
    }
    const bool replacing = old.Exists;
    if (replacing && S_ISDIR(old.Mode))
        return AtomicWrite::Failed;
    // A replacement starts with the old file's mode, but writable by nobody else
    // until it is complete (the umask may take more away: fixed below once
    // written); for a new file the kernel applies the umask to 0666.
    QByteArray temp;
    UniqueFd fd = OpenNewTempBeside(target, temp, replacing ? (old.Mode & 0755) : 0666);
    if (!fd.IsOpen())
        return AtomicWrite::Failed;
    const auto fail = [&temp] {
        ::unlink(temp.constData());
        return AtomicWrite::Failed;
    };
    struct stat &mine = written.BeforeRename;
    int error = 0;
    if (!WriteAll(fd.Get(), bytes, error) || ::fstat(fd.Get(), &mine) != 0)
        return fail();
    if (replacing) {
        if (!MayReplace(targetName, old, mine))
            return fail();
        const bool otherOwner = old.Owner != mine.st_uid || old.Group != mine.st_gid;
        if (otherOwner && ::fchown(fd.Get(), old.Owner, old.Group) != 0) {
            // Not ours to give away: the file then belongs to whoever writes it, as any new file.
        }
        // A change of owner may clear the set-id bits, so the mode comes after it.
        if (otherOwner || (mine.st_mode & 07777) != (old.Mode & 07777))
            ::fchmod(fd.Get(), old.Mode & 07777);
    }
    if (::close(fd.Release()) != 0)
        return fail();
    if (stillCurrent && !stillCurrent()) {
        ::unlink(temp.constData());
        return AtomicWrite::Stale;
    }
    if (!ReplaceWithTemp(temp, target))
        return fail();
    timespec coarse {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
    written.CoarseClockNs = qint64(coarse.tv_sec) * 1'000'000'000 + coarse.tv_nsec;
    written.Known = ::stat(targetName.constData(), &written.AfterRename) == 0;
    return AtomicWrite::Written;
}
