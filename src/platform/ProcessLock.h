#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Lock files held through an open file: a lock is held while the process that took
// it, or a program it handed the lock to, keeps it open. It ends with them, also
// when they crash, so a file left behind holds nothing and a reused process id
// cannot pass for a holder.
class HeldLock {
public:
    HeldLock() = default;
    HeldLock(int fd, QString hostPath) : FFd(fd), FPath(std::move(hostPath)) {}
    HeldLock(HeldLock &&other) noexcept;
    HeldLock &operator=(HeldLock &&other) noexcept;
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    ~HeldLock() { Release(); }

    bool IsHeld() const { return FFd >= 0; }
    int Descriptor() const { return FFd; }
    const QString &Path() const { return FPath; }
    // Replaces what the file says (a process id, for people looking at it).
    void SetContent(const QByteArray &content) const;
    // Removes the file while still holding it, then lets go.
    void Release();
    // Lets go of this process's hold only; a started program that got the lock
    // keeps it until it ends.
    void HandOver();

private:
    int FFd = -1;
    QString FPath;
};

// Whether some process holds the lock file at hostPath.
bool LockHeld(const QString &hostPath);

// Takes the lock at lockPath (a host path inside folder) unless a lock file of
// folder whose name ends with suffix (any letter case) is held; an empty hold then,
// with busy set. Also empty, busy not set, when the file cannot be made. Takers in
// several processes are serialised by a lock on the folder.
HeldLock TakeLockIfFolderFree(const QString &folder, const QString &suffix, const QString &lockPath,
                              const QByteArray &content, bool &busy);

// Takes the lock at hostPath, waiting while another process holds it.
HeldLock TakeLockWaiting(const QString &hostPath, const QByteArray &content);

// The lock a starting program handed over as descriptor fd: held only when fd is
// open and is the file at hostPath. It is kept from programs this one starts.
HeldLock AdoptLock(int fd, const QString &hostPath);

// Starts program with args in a session of its own, so that it outlives this
// process, and hands it the lock: it gets the descriptor under the same number.
// Returns its process id, 0 when it could not be started.
qint64 StartHoldingLock(const QString &program, const QStringList &args, const HeldLock &lock);

// The exit code of a program this process started, once it has ended (reaping it);
// nothing while it runs. Ended by a signal or not a child of ours: 255.
std::optional<int> EndedChildExitCode(qint64 pid);
