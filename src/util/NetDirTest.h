#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <thread>

// Asks whether a folder exists, waiting at most a time-out: a share of a computer
// that is switched off can block the file system for many seconds.

// Waits without limit.
inline constexpr quint32 NetDirInfinite = 4294967295u;

// Answer of TNetDirThread::TestForDir. ndDenied: a folder on the way cannot be
// searched by the running user; ndFailed: the check raised an error (parallel probe).
enum NetDirAnswer : int { ndMissing = 0, ndExists = 1, ndTimedOut = 2, ndDenied = 3, ndFailed = 4 };

// Why a computer's folder did not answer, in the user's words; empty for ndExists.
QString NetDirReason(NetDirAnswer answer, quint32 timeout);

// The check a worker runs. Tests replace it (e.g. with one that blocks or throws);
// an empty function restores the default, DirectoryExists. A worker takes its copy
// when it is created, so changing the check never affects running workers.
using NetDirCheck = std::function<bool(const QString &dirname)>;
void SetNetDirCheck(NetDirCheck check);

// Number of probe states a worker still holds (test aid: a timed-out worker
// must bring this back down by itself once its check returns).
int NetDirWorkersAlive();

// The threads that run the checks (test aid). A thread that finished its check
// waits, parked, for the next probe; at most NetDirMaxParked wait, extra ones end.
inline constexpr int NetDirMaxParked = 4;
struct NetDirThreadCount {
    int Started = 0; // threads started since the program began
    int Running = 0; // threads alive, parked ones included
    int Parked = 0;  // threads waiting for a probe
};
NetDirThreadCount NetDirThreads();

// True only when the check finished within timeout milliseconds and found the
// folder. Raises EAssertionFailed for an empty dirname or a time-out of 0, and the
// check's own error (same class and message) when the check failed.
bool NetDirectoryExists(const QString &dirname, quint32 timeout);
// The same probe with the answer that tells why a folder is not there.
NetDirAnswer ProbeNetDirectory(const QString &dirname, quint32 timeout);

// Probes every folder in worker threads, at most width at a time, each within
// timeout; calls idle every 20 ms while it waits (the caller's thread never
// runs a check). Answers in the order of dirnames; a check that raised gives ndFailed.
QList<NetDirAnswer> ProbeNetDirectories(const QStringList &dirnames, quint32 timeout, int width,
                                        const std::function<void()> &idle);

// One probe in a worker thread (a parked one when there is one). Created suspended;
// TestForDir starts it. The state the worker writes lives in a shared block, so a
// worker abandoned after a time-out keeps it alive and frees it when its check returns.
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
};
