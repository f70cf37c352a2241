// Status refresh of 20 computers whose share blocks, at a time-out of 100 ms:
// the loop probes them in parallel, so it should take little more than one
// time-out (target: at most 150 ms), and the event loop must never be blocked
// longer than 50 ms meanwhile. Yardstick, measured in the same run: 20 plain
// threads probing the same folders at once, waited for up to 100 ms. The serial
// loop (one time-out per computer) is printed for comparison.
// The shares block for real through a FUSE file system where one can be mounted,
// and through a blocking check in any case.

#include "computers/BlockingShare.h"
#include "computers/FakeLab.h"

#include "computers/ComputerRefresh.h"
#include "platform/FileSystem.h"
#include "util/NetDirTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

namespace {
constexpr int Count = 20;
constexpr int TimeoutMs = 100;
constexpr int Runs = 5;

double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

QString Name(int i)
{
    return QStringLiteral("DOWN%1").arg(i, 2, 10, QLatin1Char('0'));
}

void WaitForWorkers()
{
    QElapsedTimer t;
    t.start();
    while (NetDirWorkersAlive() > 0 && t.elapsed() < 20000)
        QThread::msleep(5);
}

// The yardstick: every folder probed by its own thread at once, waited for up to
// the time-out; the threads are left behind as a probe that timed out leaves them.
double PlainParallelProbe(const QStringList &folders, const std::function<void(const QString &)> &probe)
{
    struct Shared {
        std::mutex Mutex;
        std::condition_variable Done;
        int Answered = 0;
    };
    auto shared = std::make_shared<Shared>();
    QElapsedTimer t;
    t.start();
    for (const QString &folder : folders) {
        std::thread([shared, folder, probe] {
            probe(folder);
            std::lock_guard lock(shared->Mutex);
            ++shared->Answered;
            shared->Done.notify_all();
        }).detach();
    }
    std::unique_lock lock(shared->Mutex);
    shared->Done.wait_for(lock, std::chrono::milliseconds(TimeoutMs),
                          [&] { return shared->Answered == int(folders.size()); });
    return t.nsecsElapsed() / 1e6;
}

struct Figure {
    double Total;
    double LongestBlock; // longest gap between two ticks of a 5 ms timer
    QString FirstRow;
};

Figure TimedRefresh(int width)
{
    ParallelProbeWidth = width;
    // As the window does: the loops let the event loop run between their steps.
    ComputerListView.ProcessEvents = [] { QCoreApplication::processEvents(); };
    QTimer ticker;
    ticker.setInterval(5);
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    ticker.start();
    clock.start();
    RefreshAllComputers(ComputerNames);
    const qint64 total = clock.nsecsElapsed();
    longest = std::max(longest, total - lastTick);
    ticker.stop();
    ParallelProbeWidth = DefaultParallelProbeWidth;
    return {total / 1e6, longest / 1e6, ComputerRows.first().SubItems.first()};
}

// Returns false when the lab could not be set up.
bool Bench(const char *label, const std::function<void(const QString &)> &probe, const std::function<void()> &unblock)
{
    QStringList folders;
    for (int i = 1; i <= Count; ++i)
        folders << QStringLiteral("\\\\") + Name(i) + QStringLiteral("\\VURUREV_PGM");
    LoadComputerAndUserLists();
    if (ComputerNames.size() != Count) {
        std::printf("FAILED set-up (%s): %lld computers listed, %d expected\n", label, qlonglong(ComputerNames.size()), Count);
        return false;
    }
    QList<double> program, yardstick, blocked;
    Figure last{};
    for (int run = 0; run < Runs; ++run) {
        yardstick << PlainParallelProbe(folders, probe);
        unblock();
        WaitForWorkers();
        last = TimedRefresh(DefaultParallelProbeWidth);
        program << last.Total;
        blocked << last.LongestBlock;
        unblock();
        WaitForWorkers();
    }
    if (!last.FirstRow.startsWith(QLatin1String("offline since"))) {
        std::printf("FAILED set-up (%s): the blocked computers were not shown offline (%s)\n", label,
                    qPrintable(last.FirstRow));
        return false;
    }
    const Figure serial = TimedRefresh(0);
    unblock();
    WaitForWorkers();
    const double total = Median(program);
    const double yard = Median(yardstick);
    const double block = *std::max_element(blocked.begin(), blocked.end());
    std::printf("%s: %d blocked computers at %d ms, median of %d\n", label, Count, TimeoutMs, Runs);
    std::printf("  parallel loop %.1f ms (target <= 150 ms) %s; yardstick (plain parallel probe) %.1f ms; ratio %.2f\n",
                total, total <= 150 ? "OK" : "TOO SLOW", yard, total / yard);
    std::printf("  event loop blocked at most %.1f ms (target <= 50 ms) %s\n", block, block <= 50 ? "OK" : "TOO LONG");
    std::printf("  serial loop for comparison %.1f ms (%d x %d ms)\n", serial.Total, Count, TimeoutMs);
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool ok = true;
    {
        FakeLab lab;
        for (int i = 1; i <= Count; ++i)
            FakeLab::Write(lab.ComputerRecord(Name(i) + QStringLiteral(".ini")),
                           QStringLiteral("[%1]\r\nLastTimeOnline=07:04 05.03.2024\r\n").arg(Name(i)).toLatin1());
        NetworkTimeout = TimeoutMs;

        // Every look-up of a share blocks for real.
        BlockingShare share(0.5);
        if (!share.SkipReason().isEmpty()) {
            std::printf("FUSE shares: not measured on this host: %s\n", qPrintable(share.SkipReason()));
        } else {
            for (int i = 1; i <= Count; ++i)
                ok = share.AddComputer(lab.Unc, Name(i)) && ok;
            ok = ok && Bench("FUSE shares whose look-ups block", [](const QString &folder) { ProbeFolder(folder); },
                             [] { QThread::msleep(600); });
        }
    }
    {
        FakeLab lab;
        for (int i = 1; i <= Count; ++i)
            FakeLab::Write(lab.ComputerRecord(Name(i) + QStringLiteral(".ini")),
                           QStringLiteral("[%1]\r\nLastTimeOnline=07:04 05.03.2024\r\n").arg(Name(i)).toLatin1());
        NetworkTimeout = TimeoutMs;
        // The check blocks until the gate opens; each measurement gets a new gate.
        auto gate = std::make_shared<std::promise<void>>();
        auto opened = std::make_shared<std::shared_future<void>>(gate->get_future().share());
        std::mutex gateMutex;
        const auto install = [&] {
            std::lock_guard lock(gateMutex);
            SetNetDirCheck([waitFor = *opened](const QString &) {
                waitFor.wait();
                return false;
            });
        };
        const auto probe = [&](const QString &) {
            std::shared_future<void> waitFor;
            {
                std::lock_guard lock(gateMutex);
                waitFor = *opened;
            }
            waitFor.wait();
        };
        install();
        const auto unblock = [&] {
            gate->set_value();
            WaitForWorkers();
            {
                std::lock_guard lock(gateMutex);
                gate = std::make_shared<std::promise<void>>();
                *opened = gate->get_future().share();
            }
            install();
        };
        ok = Bench("blocking check", probe, unblock) && ok;
        gate->set_value();
        SetNetDirCheck({});
        WaitForWorkers();
    }
    if (!ok)
        std::printf("FAILED: a set-up step failed\n");
    return ok ? 0 : 1;
}
