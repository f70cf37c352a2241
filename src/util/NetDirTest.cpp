#include "util/NetDirTest.h"

#include "platform/FileSystem.h"
#include "platform/LabError.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace {
std::atomic<int> aliveStates{0};

std::mutex checkMutex;
NetDirCheck &InjectedCheck()
{
    static NetDirCheck check;
    return check;
}

using FolderCheck = std::function<FolderProbe(const QString &dirname)>;

FolderCheck CurrentCheck()
{
    std::lock_guard lock(checkMutex);
    if (NetDirCheck injected = InjectedCheck())
        return [injected](const QString &dirname) { return injected(dirname) ? FolderProbe::Exists : FolderProbe::Missing; };
    return ProbeFolder;
}

NetDirAnswer AnswerOf(FolderProbe probe)
{
    switch (probe) {
    case FolderProbe::Exists:
        return ndExists;
    case FolderProbe::AccessDenied:
        return ndDenied;
    case FolderProbe::Missing:
        break;
    }
    return ndMissing;
}

// Where the assertions stand; the text is part of what the user sees.
const QString AssertSource = QStringLiteral("NetDirTest");

[[noreturn]] void RaiseAssertion(const QString &message, int line)
{
    throw LabError(message + QStringLiteral(" (") + AssertSource + QStringLiteral(", Zeile ") + QString::number(line) +
                       QLatin1Char(')'),
                   ErrorClass::Assertion);
}
} // namespace

// Written by the worker, read by the caller only after the worker signalled Done.
struct TNetDirThread::State {
    State() { ++aliveStates; }
    ~State() { --aliveStates; }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    FolderCheck Check;
    QString FDirname;
    QString FErr;
    std::optional<QString> FErrclass;
    FolderProbe FResult = FolderProbe::Missing;

    std::mutex Mutex;
    std::condition_variable Finished;
    bool Done = false;
};

void SetNetDirCheck(NetDirCheck check)
{
    std::lock_guard lock(checkMutex);
    InjectedCheck() = std::move(check);
}

int NetDirWorkersAlive()
{
    return aliveStates.load();
}

TNetDirThread::TNetDirThread() : FState(std::make_shared<State>())
{
    FState->Check = CurrentCheck();
}

TNetDirThread::~TNetDirThread()
{
    if (FThread.joinable())
        FThread.join();
}

void TNetDirThread::Execute(const std::shared_ptr<State> &state)
{
    FolderProbe result = FolderProbe::Missing;
    QString err;
    std::optional<QString> errClass;
    try {
        result = state->Check(state->FDirname);
    } catch (const LabError &e) {
        err = e.Message();
        errClass = e.ClassName();
    } catch (const std::exception &e) {
        err = QString::fromLocal8Bit(e.what());
        errClass = QStringLiteral("Exception");
    }
    std::lock_guard lock(state->Mutex);
    state->FResult = result;
    state->FErr = err;
    state->FErrclass = errClass;
    state->Done = true;
    state->Finished.notify_all();
}

int TNetDirThread::TestForDir(const QString &dirname, quint32 timeoutMSecs)
{
    FState->FDirname = dirname;
    // The worker holds its own reference: after a time-out it outlives this object.
    try {
        FThread = std::thread([state = FState] { Execute(state); });
    } catch (const std::system_error &e) {
        throw LabError(QStringLiteral("Fehler beim Erzeugen des Threads: ") + QString::fromLocal8Bit(e.what()),
                       QStringLiteral("EThread"));
    }
    std::unique_lock lock(FState->Mutex);
    const auto done = [this] { return FState->Done; };
    if (timeoutMSecs == NetDirInfinite)
        FState->Finished.wait(lock, done);
    else if (!FState->Finished.wait_for(lock, std::chrono::milliseconds(timeoutMSecs), done)) {
        FThread.detach();
        return ndTimedOut;
    }
    lock.unlock();
    FThread.join();
    if (FState->FErrclass)
        throw LabError(FState->FErr, *FState->FErrclass);
    return AnswerOf(FState->FResult);
}

QString NetDirReason(NetDirAnswer answer, quint32 timeout)
{
    switch (answer) {
    case ndExists:
        return QString();
    case ndDenied:
        return QStringLiteral("Zugriff verweigert");
    case ndTimedOut:
        return QStringLiteral("keine Antwort in %1 ms").arg(timeout);
    case ndMissing:
    case ndFailed:
        break;
    }
    return QStringLiteral("Freigabe nicht gefunden");
}

NetDirAnswer ProbeNetDirectory(const QString &dirname, quint32 timeout)
{
    if (dirname.isEmpty())
        RaiseAssertion(QStringLiteral("NetDirectoryExists: dirname cannot be empty."), 64);
    if (timeout == 0)
        RaiseAssertion(QStringLiteral("NetDirectoryExists: timeout cannot be 0."), 65);
    TNetDirThread worker;
    return NetDirAnswer(worker.TestForDir(dirname, timeout));
}

bool NetDirectoryExists(const QString &dirname, quint32 timeout)
{
    return ProbeNetDirectory(dirname, timeout) == ndExists;
}

namespace {
// The shared block of one parallel probe. A few workers take the folders in turn;
// a worker whose check outlives the time-out is abandoned (a new one takes over
// the rest) and ends by itself, keeping the block alive until then.
struct ProbePool {
    enum Step { Waiting, Running, Done, Abandoned };
    FolderCheck Check;
    QStringList Dirnames;
    std::mutex Mutex;
    std::condition_variable Changed;
    qsizetype Next = 0;
    int Active = 0; // workers started and not abandoned that have not ended
    std::vector<Step> Steps;
    std::vector<NetDirAnswer> Answers;
    std::vector<std::chrono::steady_clock::time_point> Started;
};

// Counts as one alive worker state for as long as a pool worker runs.
struct WorkerToken {
    WorkerToken() { ++aliveStates; }
    ~WorkerToken() { --aliveStates; }
    WorkerToken(const WorkerToken &) = delete;
    WorkerToken &operator=(const WorkerToken &) = delete;
};

void PoolWorker(const std::shared_ptr<ProbePool> &pool)
{
    bool abandoned = false;
    {
        const WorkerToken token;
        std::unique_lock lock(pool->Mutex);
        while (pool->Next < pool->Dirnames.size()) {
            const qsizetype i = pool->Next++;
            pool->Steps[i] = ProbePool::Running;
            pool->Started[i] = std::chrono::steady_clock::now();
            const QString dirname = pool->Dirnames.at(i);
            lock.unlock();
            NetDirAnswer answer = ndFailed;
            try {
                answer = AnswerOf(pool->Check(dirname));
            } catch (...) {
                // The loop asks again at this folder's turn and meets the error there.
            }
            lock.lock();
            if (pool->Steps[i] == ProbePool::Abandoned) {
                abandoned = true; // another worker has taken over the rest
                break;
            }
            pool->Steps[i] = ProbePool::Done;
            pool->Answers[i] = answer;
            pool->Changed.notify_all();
        }
    }
    if (!abandoned) {
        std::lock_guard lock(pool->Mutex);
        --pool->Active;
        pool->Changed.notify_all();
    }
}

// Called with the pool's mutex held.
void StartPoolWorker(const std::shared_ptr<ProbePool> &pool)
{
    try {
        std::thread([pool] { PoolWorker(pool); }).detach();
        ++pool->Active;
    } catch (const std::system_error &e) {
        throw LabError(QStringLiteral("Fehler beim Erzeugen des Threads: ") + QString::fromLocal8Bit(e.what()),
                       QStringLiteral("EThread"));
    }
}
} // namespace

QList<NetDirAnswer> ProbeNetDirectories(const QStringList &dirnames, quint32 timeout, int width,
                                        const std::function<void()> &idle)
{
    using Clock = std::chrono::steady_clock;
    if (dirnames.isEmpty())
        return {};
    const auto pool = std::make_shared<ProbePool>();
    pool->Check = CurrentCheck();
    pool->Dirnames = dirnames;
    pool->Steps.assign(size_t(dirnames.size()), ProbePool::Waiting);
    pool->Answers.assign(size_t(dirnames.size()), ndTimedOut);
    pool->Started.assign(size_t(dirnames.size()), Clock::time_point());
    const qsizetype workers = std::min<qsizetype>(std::max(width, 1), dirnames.size());
    std::unique_lock lock(pool->Mutex);
    for (qsizetype w = 0; w < workers; ++w)
        StartPoolWorker(pool);

    // Quick answers need no events in between; a wait gets them every IdleEvery.
    constexpr auto IdleEvery = std::chrono::milliseconds(20);
    Clock::time_point lastIdle = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point wake = now + std::chrono::milliseconds(10);
        bool open = false;
        for (size_t i = 0; i < pool->Steps.size(); ++i) {
            if (pool->Steps[i] == ProbePool::Waiting) {
                open = true;
            } else if (pool->Steps[i] == ProbePool::Running) {
                const Clock::time_point deadline = pool->Started[i] + std::chrono::milliseconds(timeout);
                if (timeout == NetDirInfinite || now < deadline) {
                    open = true;
                    if (timeout != NetDirInfinite)
                        wake = std::min(wake, deadline);
                    continue;
                }
                pool->Steps[i] = ProbePool::Abandoned; // its answer stays ndTimedOut
                --pool->Active;
                if (pool->Next < pool->Dirnames.size()) {
                    StartPoolWorker(pool);
                    open = true;
                }
            }
        }
        if (!open)
            break;
        pool->Changed.wait_until(lock, wake);
        if (idle && Clock::now() - lastIdle >= IdleEvery) {
            lock.unlock();
            idle();
            lock.lock();
            lastIdle = Clock::now();
        }
    }
    // The workers not abandoned have nothing left to do and end at once.
    pool->Changed.wait(lock, [&] { return pool->Active == 0; });
    return QList<NetDirAnswer>(pool->Answers.begin(), pool->Answers.end());
}
