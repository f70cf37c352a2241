/*
 * Implements lock files guarded by flock. A holder opens and locks a file, writes a note into it,
 * and on release removes it before closing, so anyone who waits or tests checks that the
 * descriptor still names the file at the path. TakeLockIfFolderFree takes a lock under a folder
 * lock, and only when no matching file is held. StartHoldingLock passes a held descriptor to a
 * spawned child, and EndedChildExitCode polls for that child's end.
 */
#include "platform/ProcessLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// Whether fd is still the file under path (a holder removes it before letting go).
bool IsFileAt(int fd, const QByteArray &path)
{
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_ino == named.st_ino
        && opened.st_dev == named.st_dev;
}

// Opens and locks the file at path; a file replaced meanwhile is looked up again.
int OpenLocked(const QByteArray &path, int how)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        // O_NOFOLLOW and the regular-file check keep links and special files from serving as lock
        // files, and O_NONBLOCK stops open from waiting on a FIFO.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0)
            return -1;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return -1;
        }
        int rc;
        do
            rc = ::flock(fd, how);
        while (rc != 0 && errno == EINTR);
        // If the holder removed the file while this call waited, the lock sits on an unlinked
        // inode. It is then dropped and the path opened again, up to 20 times; a refused flock, as
        // with LOCK_NB on a busy file, ends the attempts at once.
        if (rc == 0 && IsFileAt(fd, path))
            return fd;
        ::close(fd);
        if (rc != 0)
            return -1;
    }
    return -1;
}

HeldLock Written(int fd, const QString &path, const QByteArray &content)
{
    if (fd < 0)
        return {};
    HeldLock lock(fd, path);
    lock.SetContent(content);
    return lock;
}

bool AnyHeld(const QString &folder, const QString &suffix)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        if (name.endsWith(suffix, Qt::CaseInsensitive) && LockHeld(folder + QLatin1Char('/') + name))
            return true;
    }
    return false;
}
} // namespace

HeldLock::HeldLock(HeldLock &&other) noexcept
    : FFd(std::exchange(other.FFd, -1)), FPath(std::move(other.FPath))
{
}

HeldLock &HeldLock::operator=(HeldLock &&other) noexcept
{
    if (this != &other) {
        Release();
        FFd = std::exchange(other.FFd, -1);
        FPath = std::move(other.FPath);
    }
    return *this;
}

void HeldLock::SetContent(const QByteArray &content) const
{
    // What it says is for people only; the hold is what counts, so a failed write
    // changes nothing.
    if (FFd < 0 || ::ftruncate(FFd, 0) != 0)
        return;
    const ssize_t written = ::pwrite(FFd, content.constData(), size_t(content.size()), 0);
    Q_UNUSED(written);
}

void HeldLock::Release()
{
    if (FFd < 0)
        return;
    const QByteArray path = Native(FPath);
    // The file is unlinked only while the path still names it, so a newer lock file created there
    // by someone else is left alone; the close that follows ends the lock.
    if (IsFileAt(FFd, path))
        ::unlink(path.constData());
    HandOver();
}

void HeldLock::HandOver()
{
    // Closes without unlinking. A copy of the descriptor held by a child keeps the flock lock,
    // because the lock belongs to the shared open file description.
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

bool LockHeld(const QString &hostPath)
{
    const int fd = ::open(Native(hostPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool held = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        int rc;
        do
            rc = ::flock(fd, LOCK_SH | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        // Only EWOULDBLOCK counts, because a shared lock is refused just while someone holds the
        // file exclusively. The probe's own shared lock ends with the close.
        held = rc != 0 && errno == EWOULDBLOCK;
    }
    ::close(fd);
    return held;
}

HeldLock TakeLockIfFolderFree(const QString &folder, const QString &suffix, const QString &lockPath,
                              const QByteArray &content, bool &busy)
{
    busy = false;
    const int dirFd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return {};
    HeldLock lock;
    // The folder lock makes checking the other files and creating this one a single step for every
    // process using it. busy also reports a lock file already held by someone else.
    if (::flock(dirFd, LOCK_EX) == 0) {
        busy = AnyHeld(folder, suffix);
        if (!busy) {
            lock = Written(OpenLocked(Native(lockPath), LOCK_EX | LOCK_NB), lockPath, content);
            busy = !lock.IsHeld() && LockHeld(lockPath);
        }
    }
    ::close(dirFd); // also ends the folder lock
    return lock;
}

HeldLock TakeLockWaiting(const QString &hostPath, const QByteArray &content)
{
    return Written(OpenLocked(Native(hostPath), LOCK_EX), hostPath, content);
}

HeldLock AdoptLock(int fd, const QString &hostPath)
{
    // The descriptor is adopted only if it still names the file at hostPath, and close-on-exec is
    // set again so that later programs do not inherit it.
    if (fd < 0 || !IsFileAt(fd, Native(hostPath)) || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
        return {};
    return HeldLock(fd, hostPath);
}

qint64 StartHoldingLock(const QString &program, const QStringList &args, const HeldLock &lock)
{
    QList<QByteArray> words{Native(program)};
    for (const QString &a : args)
        words << a.toLocal8Bit();
    // argv points into words, which must stay alive until posix_spawn returns.
    std::vector<char *> argv;
    for (QByteArray &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Onto itself: the child gets the descriptor without close-on-exec.
    if (lock.IsHeld())
        posix_spawn_file_actions_adddup2(&actions, lock.Descriptor(), lock.Descriptor());
    // Signals as a freshly started program has them, not as this one set them.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // The child runs in a session of its own, and 0 is returned when it cannot be started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv.front(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? qint64(pid) : 0;
}

std::optional<int> EndedChildExitCode(qint64 pid)
{
    int status = 0;
    pid_t rc;
    do
        rc = ::waitpid(pid_t(pid), &status, WNOHANG);
    while (rc < 0 && errno == EINTR);
    if (rc == 0)
        return std::nullopt;
    // A child ended by a signal, or a waitpid error such as an unknown pid, gives 255; nullopt
    // means the child is still running.
    if (rc < 0 || !WIFEXITED(status))
        return 255;
    return WEXITSTATUS(status);
}
