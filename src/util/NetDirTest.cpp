#include "util/NetDirTest.h"

#include "platform/FileSystem.h"
#include "platform/ForkHandlers.h"
#include "platform/LabError.h"
#include "platform/ThreadPlacement.h"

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

[[noreturn]] void RaiseThreadError(const std::system_error &e)
{
    throw LabError(QStringLiteral("Fehler beim Erzeugen des Threads: ") + QString::fromLocal8Bit(e.what()),
                   QStringLiteral("EThread"));
}

// Threads that run probe jobs. Starting a thread per probe costs more than the
// look-up itself, so a thread that finished its job parks for the next one. A job
// never waits for a busy thread: with none parked, a new one starts.
class WorkerPark {
public:
    using Job = std::function<void()>; // must not throw

    static WorkerPark &Instance()
    {
        // Never destroyed: parked threads still wait in it when the program ends.
        static WorkerPark *const park = new WorkerPark;
        return *park;
    }

    // near: the caller waits for a short job; a parked thread runs it on the
    // caller's processor, where it takes over the moment the caller waits.
    void Run(Job job, bool near = false)
    {
        std::unique_lock lock(FMutex);
        if (!FParked.empty()) {
            Slot *slot = FParked.back();
            FParked.pop_back();
            slot->Next = std::move(job);
            if (near)
                KeepNearCaller(slot->Thread);
            else if (slot->Near)
                LetRunAnywhere(slot->Thread);
            slot->Near = near;
            // Under the lock: the slot lives on its thread's stack.
            slot->Wake.notify_one();
            return;
        }
        ++FRunning;
        ++FStarted;
        lock.unlock();
        try {
            std::thread(&WorkerPark::Work, this, std::move(job)).detach();
        } catch (const std::system_error &e) {
            lock.lock();
            --FRunning;
            --FStarted;
            RaiseThreadError(e);
        }
    }

    NetDirThreadCount Count()
    {
        std::lock_guard lock(FMutex);
        return {FStarted, FRunning, int(FParked.size())};
    }

private:
    WorkerPark()
    {
        CallAroundFork([] { Instance().FMutex.lock(); }, [] { Instance().FMutex.unlock(); },
                       [] {
                           // The child has none of the parent's threads, parked or busy.
                           WorkerPark &park = Instance();
                           park.FParked.clear();
                           park.FRunning = 0;
                           park.FMutex.unlock();
                       });
    }

    struct Slot {
        std::condition_variable Wake;
        Job Next;
        int Thread = CurrentThreadId();
        bool Near = false; // kept on one processor
    };

    void Work(Job job)
    {
        Slot slot;
        std::unique_lock lock(FMutex, std::defer_lock);
        for (;;) {
            job();
            job = nullptr; // what the job holds is released before the thread parks
            lock.lock();
            if (int(FParked.size()) >= NetDirMaxParked)
                break;
            FParked.push_back(&slot);
            slot.Wake.wait(lock, [&slot] { return bool(slot.Next); });
            job = std::move(slot.Next);
            slot.Next = nullptr;
            lock.unlock();
        }
        --FRunning;
    }

    std::mutex FMutex;
    std::vector<Slot *> FParked; // the last parked is woken first: its stack is warm
    int FRunning = 0;
    int FStarted = 0;
};
} // namespace

// Written by the worker, read by the caller only after the worker signalled Done.
// Counts as alive until the worker is done with it: the worker lets go of its
// reference only after the caller may already have read the answer.
struct TNetDirThread::State {
    State() { ++aliveStates; }
    ~State()
    {
        if (!Released)
            --aliveStates;
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;
    bool Released = false;

    FolderCheck Check;
    QString FDirname;
    QString FErr;
    std::optional<QString> FErrclass;
    FolderProbe FResult = FolderProbe::Missing;

    std::mutex Mutex;
    std::condition_variable Finished;
    bool Done = false;
    std::atomic<bool> Answered{false}; // Done, for a look without the lock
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

NetDirThreadCount NetDirThreads()
{
    return WorkerPark::Instance().Count();
}

TNetDirThread::TNetDirThread() : FState(std::make_shared<State>())
{
    FState->Check = CurrentCheck();
}

TNetDirThread::~TNetDirThread() = default;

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
    } catch (...) {
        errClass = QStringLiteral("Exception"); // the thread lives on for the next probe
    }
    std::lock_guard lock(state->Mutex);
    state->FResult = result;
    state->FErr = err;
    state->FErrclass = errClass;
    state->Released = true;
    --aliveStates;
    state->Done = true;
    state->Answered.store(true, std::memory_order_release);
    state->Finished.notify_all();
}

int TNetDirThread::TestForDir(const QString &dirname, quint32 timeoutMSecs)
{
    using Clock = std::chrono::steady_clock;
    FState->FDirname = dirname;
    const Clock::time_point start = Clock::now();
    // The job holds its own reference: after a time-out it outlives this object.
    WorkerPark::Instance().Run([state = FState] { Execute(state); }, true);
    // A look-up that answers at once is over before a sleep and a wake-up would be:
    // the worker gets this processor while the caller yields.
    constexpr auto YieldFor = std::chrono::microseconds(50);
    while (!FState->Answered.load(std::memory_order_acquire) && Clock::now() - start < YieldFor)
        YieldProcessor();
    std::unique_lock lock(FState->Mutex);
    const auto done = [this] { return FState->Done; };
    if (timeoutMSecs == NetDirInfinite)
        FState->Finished.wait(lock, done);
    else if (!FState->Finished.wait_until(lock, start + std::chrono::milliseconds(timeoutMSecs), done))
        return ndTimedOut;
    lock.unlock();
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
// more join while every one of them is stuck in a slow check (up to the width).
// A worker whose check outlives the time-out is abandoned (a new one takes over
// the rest) and ends by itself, keeping the block alive until then.
struct ProbePool {
    enum Step { Waiting, Running, Done, Abandoned };
    FolderCheck Check;
    QStringList Dirnames;
    std::mutex Mutex;
    std::condition_variable Changed;
    qsizetype Next = 0;
    qsizetype Settled = 0; // folders answered or abandoned
    int Active = 0;        // workers started and not abandoned that have not ended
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
            // The caller wakes for its time-outs by itself; an answer matters only as the last.
            if (++pool->Settled == pool->Dirnames.size())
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
    WorkerPark::Instance().Run([pool] { PoolWorker(pool); });
    ++pool->Active;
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
    const int most = int(std::min<qsizetype>(std::max(width, 1), dirnames.size()));
    // Quick look-ups are done by the parked threads alone; starting a thread costs more.
    const int first = std::min(most, std::max(WorkerPark::Instance().Count().Parked, 1));
    std::unique_lock lock(pool->Mutex);
    for (int w = 0; w < first; ++w)
        StartPoolWorker(pool);

    // Quick answers need no events in between; a wait gets them every IdleEvery.
    constexpr auto IdleEvery = std::chrono::milliseconds(20);
    // A check running this long counts as slow: while all workers are in slow
    // checks, their number doubles, so a lab of blocking shares reaches the width
    // within a few of these.
    constexpr auto SlowAfter = std::chrono::milliseconds(1);
    Clock::time_point lastIdle = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point wake = now + std::chrono::milliseconds(10);
        bool open = false;
        int slow = 0;
        for (size_t i = 0; i < pool->Steps.size(); ++i) {
            if (pool->Steps[i] == ProbePool::Waiting) {
                open = true;
            } else if (pool->Steps[i] == ProbePool::Running) {
                const Clock::time_point deadline = pool->Started[i] + std::chrono::milliseconds(timeout);
                if (timeout == NetDirInfinite || now < deadline) {
                    open = true;
                    if (timeout != NetDirInfinite)
                        wake = std::min(wake, deadline);
                    if (now - pool->Started[i] >= SlowAfter)
                        ++slow;
                    continue;
                }
                pool->Steps[i] = ProbePool::Abandoned; // its answer stays ndTimedOut
                --pool->Active;
                ++pool->Settled;
                if (pool->Next < pool->Dirnames.size()) {
                    StartPoolWorker(pool);
                    open = true;
                }
            }
        }
        if (!open)
            break;
        const int helpers = std::min<qsizetype>(std::min(pool->Active, most - pool->Active),
                                                pool->Dirnames.size() - pool->Next);
        if (helpers > 0) {
            if (slow == pool->Active) {
                for (int w = 0; w < helpers; ++w)
                    StartPoolWorker(pool);
            }
            wake = std::min(wake, now + SlowAfter / 2);
        }
        if (idle)
            wake = std::min(wake, lastIdle + IdleEvery);
        pool->Changed.wait_until(lock, wake, [&] { return pool->Settled == pool->Dirnames.size(); });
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
