/*
 * Tests the folder probes NetDirectoryExists, ProbeNetDirectory, NetDirReason and
 * ProbeNetDirectories, which run a check of a UNC path on worker threads and give up after a
 * time-out. SetUNCRoot maps "\\PC\SHARE" paths onto a temporary folder for real checks, while
 * SetNetDirCheck installs a fake check. BlockingCheck holds such a check until its gate opens,
 * standing in for a computer that does not answer. init and cleanup restore the real check and
 * root and wait until no worker is alive and every thread is parked, so each case starts from the
 * same pool. The cases cover abandoned workers that finish later, errors carried back as LabError,
 * reuse of parked threads, fork, and the order, width and waiting of the parallel probe.
 */
#include "platform/HostPath.h"
#include "platform/LabError.h"
#include "util/NetDirTest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <future>
#include <stdexcept>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A check that blocks until the test opens the gate, like a share of a computer
// that is switched off.
struct BlockingCheck {
    // Opened once by the test through set_value; the shared future lets every check made by Make
    // wait on the same gate.
    std::promise<void> Gate;
    std::shared_future<void> Opened = Gate.get_future().share();
    // Started minus Ended is the number of checks currently held at the gate.
    std::atomic<int> Started{0};
    std::atomic<int> Ended{0};

    // The check copies the shared future but reaches the counters through this, so each case keeps
    // its BlockingCheck alive until Ended shows every held check has finished.
    NetDirCheck Make(bool answer)
    {
        return [this, opened = Opened, answer](const QString &) {
            ++Started;
            opened.wait();
            ++Ended;
            return answer;
        };
    }
};
// Tells threads apart even where the system hands a finished thread's id to a new one.
thread_local int threadMark = 0;
// Starts at 1 so that 0 in threadMark can mean "not marked yet".
std::atomic<int> nextThreadMark{1};
// Numbers a thread on its first call and returns the same number afterwards; the first thread to
// ask gets 1, the next 2, so marks never repeat within the run.
int MarkOfThisThread()
{
    if (threadMark == 0)
        threadMark = nextThreadMark++;
    return threadMark;
}

// No thread busy: every one alive is parked.
bool ThreadsIdle()
{
    const NetDirThreadCount count = NetDirThreads();
    // The second half also requires that threads beyond NetDirMaxParked have ended, so a pool
    // grown by many abandoned workers does not count as idle.
    return count.Running == count.Parked && count.Parked <= NetDirMaxParked;
}
} // namespace

class TestNetDirTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void probesRealFolders_data();
    void probesRealFolders();
    void timedOutWorkerFreesItselfLater();
    void manyAbandonedWorkers();
    void infiniteTimeoutWaitsForTheCheck();
    void assertions_data();
    void assertions();
    void checkErrorReachesCaller_data();
    void checkErrorReachesCaller();
    void answerAndReason_data();
    void answerAndReason();
    void timeOutReason();
    void workerServesTheNextProbe_data();
    void workerServesTheNextProbe();
    void blockedWorkerDelaysNoProbe();
    void parallelUsesParkedWorkers();
    void forkedChildStartsItsOwnWorkers();
    void parallelAnswersInOrder();
    void parallelReplacesBlockedWorkers();
    void parallelKeepsToItsWidth_data();
    void parallelKeepsToItsWidth();
    void parallelWaitsOnTheCallersThreadWithEvents();

private:
    // One temporary folder for the whole test object; cases that call SetUNCRoot build their
    // shares in it, and mkpath tolerates folders left by earlier rows.
    QTemporaryDir FTmp;
};

void TestNetDirTest::init()
{
    // An empty check selects the real folder check; the count proves the previous case left no
    // worker behind.
    SetNetDirCheck({});
    QCOMPARE(NetDirWorkersAlive(), 0);
}

void TestNetDirTest::cleanup()
{
    SetNetDirCheck({});
    SetUNCRoot(DefaultUNCRoot);
    // Every worker must be gone before the next case, abandoned ones included.
    QTRY_COMPARE(NetDirWorkersAlive(), 0);
    QTRY_VERIFY(ThreadsIdle());
}

void TestNetDirTest::probesRealFolders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<quint32>("timeout");
    QTest::addColumn<bool>("exists");
    // A time-out of 100 ms per row, except the last, which passes NetDirInfinite; the second row
    // expects folder names to match in any case.
    QTest::newRow("existing folder") << "\\\\PC01\\VURUREV_PGM" << 100u << true;
    QTest::newRow("folder in other case") << "\\\\pc01\\vururev_pgm\\work" << 100u << true;
    QTest::newRow("a file") << "\\\\PC01\\VURUREV_PGM\\WORK\\OK.TXT" << 100u << false;
    QTest::newRow("missing folder") << "\\\\PC01\\VURUREV_PGM\\Nope" << 100u << false;
    QTest::newRow("missing computer") << "\\\\PC99\\VURUREV_PGM" << 100u << false;
    QTest::newRow("no limit") << "\\\\PC01\\VURUREV_PGM" << NetDirInfinite << true;
}

void TestNetDirTest::probesRealFolders()
{
    QFETCH(QString, path);
    QFETCH(quint32, timeout);
    QFETCH(bool, exists);
    // "\\PC01\VURUREV_PGM\WORK" maps to FTmp/PC01/VURUREV_PGM/WORK once the root is set below.
    QVERIFY(QDir(FTmp.path()).mkpath(QStringLiteral("PC01/VURUREV_PGM/WORK")));
    QFile ok(FTmp.path() + QStringLiteral("/PC01/VURUREV_PGM/WORK/OK.TXT"));
    QVERIFY(ok.open(QIODevice::WriteOnly));
    ok.close();
    SetUNCRoot(FTmp.path());

    QCOMPARE(NetDirectoryExists(path, timeout), exists);
    // A worker that answered in time is gone before the call returns.
    QCOMPARE(NetDirWorkersAlive(), 0);
}

void TestNetDirTest::timedOutWorkerFreesItselfLater()
{
    BlockingCheck slow;
    SetNetDirCheck(slow.Make(true));

    // The held check makes the 50 ms time-out decide, so the answer is false even though the check
    // would say true.
    QVERIFY(!NetDirectoryExists(QStringLiteral("\\\\PC02\\VURUREV_PGM"), 50));
    // The call came back while the check was still blocked; the worker lives on.
    QCOMPARE(slow.Ended.load(), 0);
    QCOMPARE(NetDirWorkersAlive(), 1);

    slow.Gate.set_value();
    QTRY_COMPARE(slow.Ended.load(), 1);
    // Opening the gate lets the abandoned worker finish its check and then remove itself.
    QTRY_COMPARE(NetDirWorkersAlive(), 0);
}

void TestNetDirTest::manyAbandonedWorkers()
{
    // Sixty probes with a 1 ms time-out each leave one held worker apiece, so sixty are alive at
    // once.
    constexpr int count = 60;
    BlockingCheck slow;
    SetNetDirCheck(slow.Make(true));
    for (int i = 0; i < count; ++i)
        QVERIFY(!NetDirectoryExists(QStringLiteral("\\\\PC%1\\VURUREV_PGM").arg(i), 1));
    QCOMPARE(slow.Ended.load(), 0);
    QCOMPARE(NetDirWorkersAlive(), count);

    // A probe started meanwhile is not disturbed by the abandoned ones.
    SetNetDirCheck([](const QString &dirname) { return dirname.endsWith(QLatin1String("PGM")); });
    // The new check answers through a fresh worker despite the sixty held ones.
    QVERIFY(NetDirectoryExists(QStringLiteral("\\\\PC01\\VURUREV_PGM"), NetDirInfinite));

    slow.Gate.set_value();
    QTRY_COMPARE(slow.Ended.load(), count);
    QTRY_COMPARE(NetDirWorkersAlive(), 0);
    // A few threads stay parked for the next probes; the others end.
    QTRY_VERIFY(ThreadsIdle());
    // After the flood, the surplus threads have ended and at most NetDirMaxParked remain.
    QVERIFY(NetDirThreads().Running <= NetDirMaxParked);
}

void TestNetDirTest::infiniteTimeoutWaitsForTheCheck()
{
    BlockingCheck slow;
    SetNetDirCheck(slow.Make(true));
    // Opens the gate only after the probe has started waiting.
    std::thread opener([&slow] {
        while (slow.Started.load() == 0)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        slow.Gate.set_value();
    });
    // With NetDirInfinite the probe can only return after the gate opens, hence found is true and
    // Ended is 1.
    const bool found = NetDirectoryExists(QStringLiteral("\\\\PC03\\VURUREV_PGM"), NetDirInfinite);
    opener.join();
    QVERIFY(found);
    QCOMPARE(slow.Ended.load(), 1);
    QCOMPARE(NetDirWorkersAlive(), 0);
}

void TestNetDirTest::assertions_data()
{
    QTest::addColumn<QString>("dirname");
    QTest::addColumn<quint32>("timeout");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty name") << QString() << 100u
                                << "NetDirectoryExists: dirname cannot be empty. (NetDirTest, Zeile 64)";
    // Both inputs are bad here; the empty name is the one reported.
    QTest::newRow("empty name wins") << QString() << 0u
                                     << "NetDirectoryExists: dirname cannot be empty. (NetDirTest, Zeile 64)";
    QTest::newRow("zero time-out") << "\\\\PC01\\VURUREV_PGM" << 0u
                                   << "NetDirectoryExists: timeout cannot be 0. (NetDirTest, Zeile 65)";
}

void TestNetDirTest::assertions()
{
    QFETCH(QString, dirname);
    QFETCH(quint32, timeout);
    QFETCH(QString, message);
    // Stays 0 when the assertion is raised before any check is started.
    std::atomic<int> calls{0};
    SetNetDirCheck([&calls](const QString &) {
        ++calls;
        return true;
    });
    try {
        NetDirectoryExists(dirname, timeout);
        QFAIL("no assertion raised");
    } catch (const LabError &e) {
        QCOMPARE(e.Message(), message);
        QCOMPARE(e.ClassName(), ErrorClass::Assertion);
    }
    QCOMPARE(calls.load(), 0); // no worker was made
}

void TestNetDirTest::checkErrorReachesCaller_data()
{
    QTest::addColumn<int>("kind"); // 0: LabError, 1: std::exception, 2: anything else
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("className");
    QTest::newRow("program error") << 0 << "Ungültiger Pfad: \\\\PC01\\::" << "EInOutError";
    QTest::newRow("os error") << 0 << "Zugriff verweigert" << "EOSError";
    QTest::newRow("runtime error") << 1 << "bad path" << "Exception";
    QTest::newRow("thrown value") << 2 << "" << "Exception";
}

void TestNetDirTest::checkErrorReachesCaller()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, className);
    // Captures the row by value, so the check does not rely on the test's locals.
    SetNetDirCheck([=](const QString &) -> bool {
        if (kind == 0)
            throw LabError(message, className);
        if (kind == 1)
            throw std::runtime_error(message.toStdString());
        // An int is neither LabError nor std::exception; the row expects it to arrive with an
        // empty message and class "Exception".
        throw 42;
    });
    try {
        NetDirectoryExists(QStringLiteral("\\\\PC01\\VURUREV_PGM"), 1000);
        QFAIL("the check's error was lost");
    } catch (const LabError &e) {
        QCOMPARE(e.Message(), message);
        QCOMPARE(e.ClassName(), className);
    }
    // A check that throws still leaves no worker behind.
    QCOMPARE(NetDirWorkersAlive(), 0);
}

void TestNetDirTest::answerAndReason_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("existing folder") << "\\\\PC01\\VURUREV_PGM" << int(ndExists) << QString();
    QTest::newRow("folder in other case") << "\\\\pc01\\vururev_pgm" << int(ndExists) << QString();
    // PC04's share is a symbolic link to PC01's folder and counts as existing.
    QTest::newRow("link to a folder") << "\\\\PC04\\VURUREV_PGM" << int(ndExists) << QString();
    QTest::newRow("a file") << "\\\\PC01\\VURUREV_PGM\\WORK\\OK.TXT" << int(ndMissing) << "Freigabe nicht gefunden";
    QTest::newRow("missing computer") << "\\\\PC99\\VURUREV_PGM" << int(ndMissing) << "Freigabe nicht gefunden";
    QTest::newRow("a file on the way") << "\\\\PC01\\VURUREV_PGM\\WORK\\OK.TXT\\X" << int(ndMissing)
                                       << "Freigabe nicht gefunden";
    // A link into nowhere and a link to itself both count as missing, with the same reason as a
    // plain missing share.
    QTest::newRow("dangling link") << "\\\\PC05\\VURUREV_PGM" << int(ndMissing) << "Freigabe nicht gefunden";
    QTest::newRow("link loop") << "\\\\PC06\\VURUREV_PGM" << int(ndMissing) << "Freigabe nicht gefunden";
}

void TestNetDirTest::answerAndReason()
{
    QFETCH(QString, path);
    QFETCH(int, answer);
    QFETCH(QString, reason);
    const QString root = FTmp.path();
    QVERIFY(QDir(root).mkpath(QStringLiteral("PC01/VURUREV_PGM/WORK")));
    QVERIFY(QDir(root).mkpath(QStringLiteral("PC04")));
    QVERIFY(QDir(root).mkpath(QStringLiteral("PC05")));
    QVERIFY(QDir(root).mkpath(QStringLiteral("PC06")));
    QFile ok(root + QStringLiteral("/PC01/VURUREV_PGM/WORK/OK.TXT"));
    QVERIFY(ok.open(QIODevice::WriteOnly));
    ok.close();
    // QFile::link takes the target first and the link name second.
    QFile::link(root + QStringLiteral("/PC01/VURUREV_PGM"), root + QStringLiteral("/PC04/VURUREV_PGM"));
    QFile::link(root + QStringLiteral("/nowhere"), root + QStringLiteral("/PC05/VURUREV_PGM"));
    QFile::link(root + QStringLiteral("/PC06/VURUREV_PGM"), root + QStringLiteral("/PC06/VURUREV_PGM"));
    SetUNCRoot(root);

    const NetDirAnswer got = ProbeNetDirectory(path, 1000);
    QCOMPARE(int(got), answer);
    // The reason is empty for ndExists and "Freigabe nicht gefunden" for ndMissing.
    QCOMPARE(NetDirReason(got, 1000), reason);
    // NetDirectoryExists is true exactly when the probe answers ndExists.
    QCOMPARE(NetDirectoryExists(path, 1000), answer == ndExists);
}

void TestNetDirTest::timeOutReason()
{
    BlockingCheck slow;
    SetNetDirCheck(slow.Make(true));
    const NetDirAnswer got = ProbeNetDirectory(QStringLiteral("\\\\PC02\\VURUREV_PGM"), 50);
    QCOMPARE(int(got), int(ndTimedOut));
    // The time-out is part of the text: 50 ms gives "keine Antwort in 50 ms"; ndDenied gets its
    // own text.
    QCOMPARE(NetDirReason(got, 50), QStringLiteral("keine Antwort in 50 ms"));
    QCOMPARE(NetDirReason(ndDenied, 50), QStringLiteral("Zugriff verweigert"));
    slow.Gate.set_value();
    QTRY_COMPARE(slow.Ended.load(), 1);
}

void TestNetDirTest::workerServesTheNextProbe_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("answer");
    QTest::newRow("found") << "found" << int(ndExists);
    QTest::newRow("not found") << "missing" << int(ndMissing);
    // -1 marks the row whose probe throws instead of answering.
    QTest::newRow("error raised") << "throws" << -1;
    QTest::newRow("timed out, then released") << "blocks" << int(ndTimedOut);
}

void TestNetDirTest::workerServesTheNextProbe()
{
    QFETCH(QString, first);
    QFETCH(int, answer);
    // Starting from an idle pool makes the order of parked threads predictable.
    QTRY_VERIFY(ThreadsIdle());
    BlockingCheck slow;
    const NetDirCheck blocking = slow.Make(true);
    std::atomic<int> firstMark{0};
    SetNetDirCheck([&, blocking](const QString &dirname) -> bool {
        firstMark = MarkOfThisThread();
        if (first == QLatin1String("throws"))
            throw LabError(QStringLiteral("kaputt"), ErrorClass::InOut);
        return first == QLatin1String("blocks") ? blocking(dirname) : first == QLatin1String("found");
    });
    try {
        // Only the blocking row uses a short time-out, so that probe returns ndTimedOut while its
        // thread stays held.
        const quint32 timeout = first == QLatin1String("blocks") ? 50 : 5000;
        QCOMPARE(int(ProbeNetDirectory(QStringLiteral("\\\\PC01\\VURUREV_PGM"), timeout)), answer);
    } catch (const LabError &e) {
        QCOMPARE(answer, -1);
        QCOMPARE(e.Message(), QStringLiteral("kaputt"));
    }
    // Opened in every row so the held check of the "blocks" row can finish and its thread park.
    slow.Gate.set_value();
    QTRY_COMPARE(NetDirWorkersAlive(), 0);
    QTRY_VERIFY(ThreadsIdle());
    // Taken after parking, so any thread started for the next probe would raise the count.
    const int started = NetDirThreads().Started;

    // The thread that ran the first check, parked last, takes the next probe.
    std::atomic<int> nextMark{0};
    SetNetDirCheck([&](const QString &) {
        nextMark = MarkOfThisThread();
        return true;
    });
    QCOMPARE(int(ProbeNetDirectory(QStringLiteral("\\\\PC02\\VURUREV_PGM"), 1000)), int(ndExists));
    // The same mark and an unchanged Started count show the parked thread was taken, not a new
    // one.
    QCOMPARE(nextMark.load(), firstMark.load());
    QCOMPARE(NetDirThreads().Started, started);
}

void TestNetDirTest::blockedWorkerDelaysNoProbe()
{
    BlockingCheck slow;
    const NetDirCheck blocking = slow.Make(true);
    std::atomic<int> blockedMark{0};
    SetNetDirCheck([&, blocking](const QString &dirname) {
        blockedMark = MarkOfThisThread();
        return blocking(dirname);
    });
    // Records the mark of the thread that stays held after this 50 ms probe.
    QCOMPARE(int(ProbeNetDirectory(QStringLiteral("\\\\PC01\\VURUREV_PGM"), 50)), int(ndTimedOut));

    // Later probes answer from other threads while that one is still blocked; a
    // probe queued behind it would time out here instead.
    std::atomic<int> onBlocked{0};
    SetNetDirCheck([&](const QString &dirname) {
        if (MarkOfThisThread() == blockedMark)
            ++onBlocked;
        return dirname.contains(QLatin1String("PC02"));
    });
    QCOMPARE(int(ProbeNetDirectory(QStringLiteral("\\\\PC02\\VURUREV_PGM"), 5000)), int(ndExists));
    QCOMPARE(int(ProbeNetDirectory(QStringLiteral("\\\\PC03\\VURUREV_PGM"), 5000)), int(ndMissing));
    // Neither later check ran on the held thread.
    QCOMPARE(onBlocked.load(), 0);
    QCOMPARE(slow.Ended.load(), 0);
    // Only the held worker is still alive.
    QCOMPARE(NetDirWorkersAlive(), 1);

    slow.Gate.set_value();
    QTRY_COMPARE(slow.Ended.load(), 1);
    QTRY_COMPARE(NetDirWorkersAlive(), 0);
    QTRY_VERIFY(ThreadsIdle());
}

void TestNetDirTest::parallelUsesParkedWorkers()
{
    // A thread that ran a single probe is kept near its caller; in the parallel
    // probe every thread may run on every processor again.
    cpu_set_t mine;
    // The test thread's CPU set is the yardstick; a check counts as narrowed when its thread may
    // use a different number of processors.
    QCOMPARE(sched_getaffinity(0, sizeof mine, &mine), 0);
    std::atomic<int> narrowed{0};
    SetNetDirCheck([&](const QString &dirname) {
        cpu_set_t here;
        if (sched_getaffinity(0, sizeof here, &here) != 0 || CPU_COUNT(&here) != CPU_COUNT(&mine))
            ++narrowed;
        if (dirname.contains(QLatin1String("SLOW")))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !dirname.contains(QLatin1String("GONE"));
    });
    for (int round = 0; round < 2; ++round) { // the second one runs on a parked thread
        QCOMPARE(int(ProbeNetDirectory(QStringLiteral("\\\\PC01\\P"), 1000)), int(ndExists));
        QTRY_VERIFY(ThreadsIdle());
    }
    // The single-probe rounds may run narrowed, so only the parallel rounds below are counted.
    narrowed = 0;

    // Slow checks bring a second worker in; both park afterwards.
    QCOMPARE(ProbeNetDirectories({"\\\\SLOW1\\P", "\\\\SLOW2\\P"}, 1000, 2, {}),
             QList<NetDirAnswer>({ndExists, ndExists}));
    QTRY_VERIFY(ThreadsIdle());
    QVERIFY(NetDirThreads().Parked >= 2);

    // "GONE" is the only path the fake check rejects, giving ndMissing in the middle slot.
    const QStringList dirs{"\\\\PC01\\P", "\\\\GONE\\P", "\\\\PC03\\P"};
    const QList<NetDirAnswer> expected{ndExists, ndMissing, ndExists};
    const int started = NetDirThreads().Started;
    for (int round = 0; round < 5; ++round) {
        QCOMPARE(ProbeNetDirectories(dirs, 1000, 2, {}), expected);
        QTRY_VERIFY(ThreadsIdle());
    }
    // The parked threads were taken again; none was started for a round.
    QCOMPARE(NetDirThreads().Started, started);
    QVERIFY(NetDirThreads().Parked >= 2);
    // No parallel check ran narrowed, even on threads parked after single probes.
    QCOMPARE(narrowed.load(), 0);
}

void TestNetDirTest::forkedChildStartsItsOwnWorkers()
{
    QVERIFY(QDir(FTmp.path()).mkpath(QStringLiteral("PC01/VURUREV_PGM")));
    SetUNCRoot(FTmp.path());
    QCOMPARE(int(ProbeNetDirectory(QStringLiteral("\\\\PC01\\VURUREV_PGM"), 1000)), int(ndExists));
    // Ensures a parked thread exists before the fork, so the child inherits a pool entry without
    // its thread.
    QTRY_VERIFY(ThreadsIdle() && NetDirThreads().Parked > 0);

    // The parent's parked threads are not in the child: a probe handed to one of
    // them would never be answered.
    const pid_t child = ::fork();
    if (child == 0) {
        // fork copies only the calling thread, so the child should see no running workers.
        const bool none = NetDirThreads().Running == 0;
        const NetDirAnswer got = ProbeNetDirectory(QStringLiteral("\\\\PC01\\VURUREV_PGM"), 2000);
        ::_exit(!none ? 10 : got == ndExists ? 0 : 20 + int(got));
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // The parent's own threads are untouched.
    QCOMPARE(int(ProbeNetDirectory(QStringLiteral("\\\\PC01\\VURUREV_PGM"), 1000)), int(ndExists));
}

void TestNetDirTest::parallelAnswersInOrder()
{
    BlockingCheck slow;
    const NetDirCheck blocking = slow.Make(true);
    // The path decides the check's behaviour: held, throwing, found or missing.
    SetNetDirCheck([blocking](const QString &dirname) -> bool {
        if (dirname.contains(QLatin1String("BLOCK")))
            return blocking(dirname);
        if (dirname.contains(QLatin1String("THROW")))
            throw LabError(QStringLiteral("kaputt"), ErrorClass::InOut);
        return dirname.contains(QLatin1String("HERE"));
    });
    const QStringList dirs{"\\\\HERE1\\P", "\\\\BLOCK1\\P", "\\\\GONE\\P", "\\\\THROW\\P",
                           "\\\\BLOCK2\\P", "\\\\HERE2\\P"};
    // Long enough for a quick check on a busy machine.
    const QList<NetDirAnswer> answers = ProbeNetDirectories(dirs, 1000, 32, {});
    // Answers keep the order of dirs, and a throwing check becomes ndFailed instead of an
    // exception.
    QCOMPARE(answers, QList<NetDirAnswer>({ndExists, ndTimedOut, ndMissing, ndFailed, ndTimedOut, ndExists}));
    // The blocked ones were abandoned, not waited for.
    QCOMPARE(slow.Ended.load(), 0);
    // The two held workers are still alive after the call returned.
    QCOMPARE(NetDirWorkersAlive(), 2);
    slow.Gate.set_value();
    QTRY_COMPARE(slow.Ended.load(), 2);
    QTRY_COMPARE(NetDirWorkersAlive(), 0);
    // An empty list gives an empty answer.
    QVERIFY(ProbeNetDirectories({}, 100, 32, {}).isEmpty());
}

void TestNetDirTest::parallelReplacesBlockedWorkers()
{
    BlockingCheck slow;
    const NetDirCheck blocking = slow.Make(true);
    SetNetDirCheck([blocking](const QString &dirname) {
        return dirname.contains(QLatin1String("BLOCK")) ? blocking(dirname) : true;
    });
    // Every worker of the first round blocks; the folders after them still get probed.
    QStringList dirs;
    QList<NetDirAnswer> expected;
    for (int i = 0; i < 10; ++i) {
        // Paths 0, 1, 2 and 7 block; with width 3 the first three fill every slot, yet paths 3 to
        // 6, 8 and 9 still answer.
        dirs << (i < 3 || i == 7 ? QStringLiteral("\\\\BLOCK%1\\P") : QStringLiteral("\\\\PC%1\\P")).arg(i);
        expected << (i < 3 || i == 7 ? ndTimedOut : ndExists);
    }
    QCOMPARE(ProbeNetDirectories(dirs, 300, 3, {}), expected);
    // Each blocking path was checked exactly once, so a held slot is replaced rather than retried.
    QCOMPARE(slow.Started.load(), 4);
    slow.Gate.set_value();
    QTRY_COMPARE(slow.Ended.load(), 4);
    QTRY_COMPARE(NetDirWorkersAlive(), 0);
}

void TestNetDirTest::parallelKeepsToItsWidth_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("most");
    QTest::newRow("fewer than the width") << 5 << 32 << 5;
    QTest::newRow("more than the width") << 40 << 32 << 32;
    QTest::newRow("width 1") << 4 << 1 << 1;
    // The last row shows that width 0 behaves like width 1.
    QTest::newRow("width 0 counts as 1") << 3 << 0 << 1;
}

void TestNetDirTest::parallelKeepsToItsWidth()
{
    QFETCH(int, count);
    QFETCH(int, width);
    QFETCH(int, most);
    // Shared pointers keep both counters owned by the check for as long as it is installed.
    auto running = std::make_shared<std::atomic<int>>(0);
    auto peak = std::make_shared<std::atomic<int>>(0);
    SetNetDirCheck([running, peak](const QString &) {
        const int now = ++*running;
        // Raises peak to now unless another check already pushed it higher; compare_exchange_weak
        // reloads seen on each failure.
        for (int seen = peak->load(); now > seen && !peak->compare_exchange_weak(seen, now);) {
        }
        // The 30 ms sleep makes checks overlap long enough for peak to reflect the real width.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        --*running;
        return true;
    });
    QStringList dirs;
    for (int i = 0; i < count; ++i)
        dirs << QStringLiteral("\\\\PC%1\\P").arg(i);
    const QList<NetDirAnswer> answers = ProbeNetDirectories(dirs, NetDirInfinite, width, {});
    QCOMPARE(answers, QList<NetDirAnswer>(count, ndExists));
    QVERIFY2(peak->load() <= most, qPrintable(QString::number(peak->load())));
    // A peak of at least 2 where the width allows it shows the checks really ran side by side.
    QVERIFY2(peak->load() >= (most > 1 ? 2 : 1), qPrintable(QString::number(peak->load())));
}

void TestNetDirTest::parallelWaitsOnTheCallersThreadWithEvents()
{
    BlockingCheck slow;
    // The checks block until the gate opens; false is the answer they give once it does.
    const NetDirCheck blocking = slow.Make(false);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> checkOnCaller{false};
    SetNetDirCheck([&, blocking](const QString &dirname) {
        if (std::this_thread::get_id() == caller)
            checkOnCaller = true;
        return blocking(dirname);
    });
    int idles = 0;
    bool idleElsewhere = false;
    // The idle callback counts calls and notes any call made off the caller's thread; the time-out
    // is 150 ms.
    const QList<NetDirAnswer> answers = ProbeNetDirectories({"\\\\PC01\\P", "\\\\PC02\\P"}, 150, 32, [&] {
        ++idles;
        idleElsewhere = idleElsewhere || std::this_thread::get_id() != caller;
    });
    QCOMPARE(answers, QList<NetDirAnswer>({ndTimedOut, ndTimedOut}));
    // While it waits the caller handles events, and it never runs a check itself.
    QVERIFY2(idles >= 3, qPrintable(QString::number(idles)));
    QVERIFY(!idleElsewhere);
    QVERIFY(!checkOnCaller);
    slow.Gate.set_value();
    // Both held checks finish once the gate opens, before cleanup waits for the workers.
    QTRY_COMPARE(slow.Ended.load(), 2);
}

QTEST_GUILESS_MAIN(TestNetDirTest)
#include "tst_netdirtest.moc"
