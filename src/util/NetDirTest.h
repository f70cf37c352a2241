#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <thread>

// Asks whether a folder exists, waiting at most a time-out: a share of a computer
// that is switched off can block the file system for many seconds.

// Waits without limit.
inline constexpr quint32 NetDirInfinite = 4294967295u;

// Answer of TNetDirThread::TestForDir.
enum NetDirAnswer : int { ndMissing = 0, ndExists = 1, ndTimedOut = 2 };

// The check a worker runs. Tests replace it (e.g. with one that blocks or throws);
// an empty function restores the default, DirectoryExists. A worker takes its copy
// when it is created, so changing the check never affects running workers.
using NetDirCheck = std::function<bool(const QString &dirname)>;
void SetNetDirCheck(NetDirCheck check);

// Number of workers whose state is still allocated (test aid: a timed-out worker
// must bring this back down by itself once its check returns).
int NetDirWorkersAlive();

// True only when the check finished within timeout milliseconds and found the
// folder. Raises EAssertionFailed for an empty dirname or a time-out of 0, and the
// check's own error (same class and message) when the check failed.
bool NetDirectoryExists(const QString &dirname, quint32 timeout);

// One probe in a worker thread. Created suspended; TestForDir starts it. The state
// the worker writes lives in a shared block, so a worker abandoned after a time-out
// keeps it alive and frees it when its check returns.
class TNetDirThread {
public:
    TNetDirThread();
    ~TNetDirThread();
    TNetDirThread(const TNetDirThread &) = delete;
    TNetDirThread &operator=(const TNetDirThread &) = delete;

    int TestForDir(const QString &dirname, quint32 timeoutMSecs);

    struct State;

private:
    static void Execute(const std::shared_ptr<State> &state);

    std::shared_ptr<State> FState;
    std::thread FThread;
};
