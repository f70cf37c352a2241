// Providing a 1 GiB client database to one computer of a fake lab, against
// "cp -r" of the same folder in the same run. The ratio must stay at or below 1.1.

#include "computers/FakeLab.h"

#include "computers/ComputerRefresh.h"
#include "computers/LocalDatabases.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

namespace {
constexpr qint64 FileSize = 256LL * 1024 * 1024; // four files: 1 GiB

// Real data (no holes), so neither copy can skip anything.
bool WriteDatabase(const QString &folder)
{
    QDir().mkpath(folder);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    for (int f = 0; f < 4; ++f) {
        QFile file(folder + QStringLiteral("/KURS_%1.mdf").arg(f));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (qint64 done = 0; done < FileSize; done += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            if (file.write(block) != block.size())
                return false;
        }
    }
    return true;
}

// Dirty pages of the previous copy are written out first, so neither copy pays
// for the other's write-back.
void Settle()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

qint64 TimeCp(const QString &from, const QString &to)
{
    Settle();
    QElapsedTimer t;
    t.start();
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), from, to});
    return t.elapsed();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FakeLab lab;
    FakeLab::Write(lab.ComputerRecord(QStringLiteral("PC01.ini")), "[PC01]\r\nRoom=1\r\n");
    lab.AddComputer(QStringLiteral("PC01"));
    ClientDBsDir = lab.Prog + QStringLiteral("\\ClientDBs");
    LoadComputerAndUserLists();
    ComputerListView.ProcessEvents = [] { QCoreApplication::processEvents(); };
    const QString source = lab.Prog + QStringLiteral("/ClientDBs/KURS");
    if (!WriteDatabase(source)) {
        std::fprintf(stderr, "cannot write the database\n");
        return 1;
    }
    RefreshComputer(1, ComputerNames, StatusChecking);
    // The disk is shared: which copy runs second matters, so the order alternates
    // and the medians of both are compared.
    const QString cpTarget = lab.Prog + QStringLiteral("/cpcopy");
    const QString attach = lab.Client(QStringLiteral("PC01"), QStringLiteral("LokalDBs/DBs2Attach"));
    QList<qint64> oursTimes;
    QList<qint64> cpTimes;
    for (int run = 0; run < 6; ++run) {
        QDir(cpTarget).removeRecursively();
        QDir(attach).removeRecursively();
        const auto ours = [&] {
            Settle();
            QElapsedTimer t;
            t.start();
            AddLocalDatabaseOnSelected(QStringLiteral("KURS"), {QStringLiteral("0")}, ComputerNames);
            oursTimes.append(t.elapsed());
        };
        // Each copy starts with the other's files deleted and written out.
        const auto cp = [&] {
            cpTimes.append(TimeCp(source, cpTarget));
            QDir(cpTarget).removeRecursively();
        };
        const auto provide = [&] {
            ours();
            QDir(attach).removeRecursively();
        };
        if (run % 2 == 0) {
            provide();
            cp();
        } else {
            cp();
            provide();
        }
        std::printf("run %d: provide %lld ms, cp -r %lld ms\n", run + 1, qlonglong(oursTimes.last()),
                    qlonglong(cpTimes.last()));
    }
    std::sort(oursTimes.begin(), oursTimes.end());
    std::sort(cpTimes.begin(), cpTimes.end());
    const auto median = [](const QList<qint64> &v) { return double(v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2; };
    const double ratio = median(oursTimes) / qMax(1.0, median(cpTimes));
    std::printf("median: provide %.0f ms, cp -r %.0f ms, ratio %.3f (limit 1.10)\n", median(oursTimes),
                median(cpTimes), ratio);
    QDir(cpTarget).removeRecursively();
    QDir(lab.Prog).removeRecursively();
    QDir(lab.Unc).removeRecursively();
    return ratio <= 1.1 ? 0 : 1;
}
