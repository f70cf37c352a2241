#include "util/NetDirTest.h"

#include "platform/FileSystem.h"
#include "platform/LabError.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>

namespace {
std::atomic<int> aliveStates{0};

std::mutex checkMutex;
NetDirCheck &InjectedCheck()
{
    static NetDirCheck check;
    return check;
}

NetDirCheck CurrentCheck()
{
    std::lock_guard lock(checkMutex);
    if (InjectedCheck())
        return InjectedCheck();
    return [](const QString &dirname) { return DirectoryExists(dirname); };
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

    NetDirCheck Check;
    QString FDirname;
    QString FErr;
    std::optional<QString> FErrclass;
    bool FResult = false;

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
    bool result = false;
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
    return FState->FResult ? ndExists : ndMissing;
}

bool NetDirectoryExists(const QString &dirname, quint32 timeout)
{
    if (dirname.isEmpty())
        RaiseAssertion(QStringLiteral("NetDirectoryExists: dirname cannot be empty."), 64);
    if (timeout == 0)
        RaiseAssertion(QStringLiteral("NetDirectoryExists: timeout cannot be 0."), 65);
    TNetDirThread worker;
    return worker.TestForDir(dirname, timeout) == ndExists;
}
