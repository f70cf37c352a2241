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
    std::shared_ptr<Group> Notify; // a parallel probe waiting for any of its workers
};

// Lets the caller of a parallel probe sleep until one of its workers is done.
struct TNetDirThread::Group {
    std::mutex Mutex;
    std::condition_variable Finished;
    int Count = 0;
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
    if (state->Notify) {
        std::lock_guard groupLock(state->Notify->Mutex);
        ++state->Notify->Count;
        state->Notify->Finished.notify_all();
    }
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

QList<NetDirAnswer> ProbeNetDirectories(const QStringList &dirnames, quint32 timeout, int width,
                                        const std::function<void()> &idle)
{
    using Clock = std::chrono::steady_clock;
    struct Running {
        qsizetype Index;
        std::shared_ptr<TNetDirThread::State> State;
        std::thread Thread;
        Clock::time_point Deadline;
    };
    QList<NetDirAnswer> answers(dirnames.size(), ndTimedOut);
    const auto group = std::make_shared<TNetDirThread::Group>();
    const FolderCheck check = CurrentCheck();
    std::vector<Running> running;
    const auto abandonAll = [&running] {
        for (Running &r : running)
            r.Thread.detach(); // each worker holds its own reference to its state
        running.clear();
    };
    width = std::max(width, 1);
    qsizetype next = 0;
    int seen = 0;
    // Quick answers need no events in between; a wait gets them every IdleEvery.
    constexpr auto IdleEvery = std::chrono::milliseconds(20);
    Clock::time_point lastIdle = Clock::now();
    while (next < dirnames.size() || !running.empty()) {
        while (next < dirnames.size() && running.size() < size_t(width)) {
            auto state = std::make_shared<TNetDirThread::State>();
            state->Check = check;
            state->FDirname = dirnames.at(next);
            state->Notify = group;
            try {
                std::thread thread([state] { TNetDirThread::Execute(state); });
                running.push_back({next, state, std::move(thread), Clock::now() + std::chrono::milliseconds(timeout)});
            } catch (const std::system_error &e) {
                abandonAll();
                throw LabError(QStringLiteral("Fehler beim Erzeugen des Threads: ") + QString::fromLocal8Bit(e.what()),
                               QStringLiteral("EThread"));
            }
            ++next;
        }
        const Clock::time_point now = Clock::now();
        Clock::time_point wake = now + std::chrono::milliseconds(10);
        for (auto it = running.begin(); it != running.end();) {
            bool done = false;
            {
                std::lock_guard lock(it->State->Mutex);
                done = it->State->Done;
            }
            if (done) {
                it->Thread.join();
                answers[it->Index] = it->State->FErrclass ? ndFailed : AnswerOf(it->State->FResult);
                it = running.erase(it);
            } else if (timeout != NetDirInfinite && now >= it->Deadline) {
                it->Thread.detach();
                it = running.erase(it);
            } else {
                if (timeout != NetDirInfinite)
                    wake = std::min(wake, it->Deadline);
                ++it;
            }
        }
        if (running.empty() || (next < dirnames.size() && running.size() < size_t(width)))
            continue;
        {
            std::unique_lock lock(group->Mutex);
            group->Finished.wait_until(lock, wake, [&] { return group->Count != seen; });
            seen = group->Count;
        }
        if (idle && Clock::now() - lastIdle >= IdleEvery) {
            idle();
            lastIdle = Clock::now();
        }
    }
    return answers;
}
