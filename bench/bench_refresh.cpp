// Status refresh of a lab: 200 reachable computers on the local disk (cost per
// computer beyond the probe), and 20 computers whose share blocks, at a time-out
// of 100 ms (the loop must take about 20 x 100 ms, at most 10 % more).

#include "computers/FakeLab.h"

#include "computers/ComputerRefresh.h"
#include "util/NetDirTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <future>

namespace {
const QStringList Starters{QStringLiteral("DEZEVUROVE.exe"), QStringLiteral("DEZEVUROVENetDBB.exe"),
                           QStringLiteral("DEZEVUROVENetDBH.exe")};

// A set-up computer as the lab has them after the first refresh.
void AddSetUpComputer(FakeLab &lab, const QString &pc, const QString &exe)
{
    lab.AddComputer(pc);
    QFile::copy(exe, lab.Client(pc, QStringLiteral("VURUREV.exe")));
    for (const QString &s : Starters)
        QFile::copy(exe, lab.Client(pc, s));
    FakeLab::Write(lab.Client(pc, QStringLiteral("WORK/OK.TXT")), QByteArray());
    FakeLab::Write(lab.Client(pc, QStringLiteral("WORK/QuendalStatus.ini")), "[GENERAL]\r\nActiveAlias=KURS_2AK\r\n");
    FakeLab::Write(lab.Client(pc, QStringLiteral("WORK/LocalDBs.ini")), "UEBUNG1\r\nUEBUNG2\r\n");
    FakeLab::Write(lab.Client(pc, QStringLiteral("dav2-restore.cmd")), "@ECHO OFF\r\n");
    QDir().mkpath(lab.Client(pc, QStringLiteral("LokalDBs")));
}

// Record files as an earlier run left them (known: every refresh writes a new
// stamp); unknown: the school-book flag and the databases are new as well.
void WriteRecords(FakeLab &lab, int count, bool known)
{
    for (int i = 1; i <= count; ++i) {
        const QString pc = QStringLiteral("PC%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString earlier = known ? QStringLiteral("SchoolBookLogin=0\r\nPossibleDBs=UEBUNG1;UEBUNG2\r\n") : QString();
        FakeLab::Write(lab.ComputerRecord(pc + QStringLiteral(".ini")),
                       QStringLiteral("[%1]\r\nRoom=1\r\nLastTimeOnline=07:04 05.03.2024\r\n%2").arg(pc, earlier).toLatin1());
    }
}

double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

void BenchReachable()
{
    FakeLab lab;
    const QString exe = lab.Prog + QStringLiteral("/v.exe");
    if (!FakeLab::MakePE(exe, QStringLiteral("5.2.0.0"))) {
        std::printf("make_pe.sh failed\n");
        return;
    }
    for (const QString &s : Starters)
        QFile::copy(exe, lab.Updates(s));
    FakeLab::Write(lab.Updates(QStringLiteral("dav2-restore.cmd")), "@ECHO OFF\r\n");
    DAVStarterVersion = DAVNetStarterVersion = QStringLiteral("5.2.0.0");
    constexpr int count = 200;
    for (int i = 1; i <= count; ++i)
        AddSetUpComputer(lab, QStringLiteral("PC%1").arg(i, 3, 10, QLatin1Char('0')), exe);
    WriteRecords(lab, count, true);
    LoadComputerAndUserLists();
    NetworkTimeout = 1000;

    QList<double> probe, refresh, firstRefresh;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        for (const QString &pc : std::as_const(ComputerNames))
            NetDirectoryExists(QStringLiteral("\\\\") + pc + QStringLiteral("\\VURUREV_PGM"), 1000);
        probe << t.nsecsElapsed() / 1e6;
        for (bool known : {true, false}) {
            WriteRecords(lab, count, known);
            t.restart();
            RefreshAllComputers(ComputerNames);
            (known ? refresh : firstRefresh) << t.nsecsElapsed() / 1e6;
        }
    }
    const double probes = Median(probe) / count;
    for (bool known : {true, false}) {
        const double per = Median(known ? refresh : firstRefresh) / count;
        std::printf("200 reachable computers, %s: %.3f ms per computer, probe alone %.3f ms,\n"
                    "  beyond the probe %.3f ms per computer (target well under 5 ms)\n",
                    known ? "record as left by an earlier run" : "new school-book flag and databases", per, probes,
                    per - probes);
    }
    std::printf("  row 1: %s\n", qPrintable(ComputerRows.first().SubItems.join(QStringLiteral(" | "))));
}

void BenchBlocked()
{
    FakeLab lab;
    constexpr int count = 20;
    for (int i = 1; i <= count; ++i) {
        const QString pc = QStringLiteral("DOWN%1").arg(i);
        FakeLab::Write(lab.ComputerRecord(pc + QStringLiteral(".ini")),
                       QStringLiteral("[%1]\r\nLastTimeOnline=07:04 05.03.2024\r\n").arg(pc).toLatin1());
    }
    LoadComputerAndUserLists();
    NetworkTimeout = 100;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    SetNetDirCheck([opened](const QString &) {
        opened.wait();
        return true;
    });
    QElapsedTimer t;
    t.start();
    RefreshAllComputers(ComputerNames);
    const double total = t.nsecsElapsed() / 1e6;
    gate.set_value();
    SetNetDirCheck({});
    while (NetDirWorkersAlive() > 0)
        QThread::msleep(5);
    const double bound = count * NetworkTimeout * 1.1;
    std::printf("20 blocked computers at 100 ms: %.1f ms (ideal %lld ms, bound %.0f ms) %s\n", total,
                count * NetworkTimeout, bound, total <= bound ? "OK" : "TOO SLOW");
    std::printf("  row 1: %s\n", qPrintable(ComputerRows.first().SubItems.first()));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchReachable();
    BenchBlocked();
    return 0;
}
