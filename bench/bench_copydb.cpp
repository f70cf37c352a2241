// Providing a client database to one computer of a fake lab, against "cp -r" of
// the same folder in the same run: 8,000 files of 8 KiB (ratio at most 1.5) and
// 1 GiB in four files (ratio at most 1.1).

#include "computers/FakeLab.h"

#include "computers/ComputerRefresh.h"
#include "computers/LocalDatabases.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

namespace {
// Real data (no holes), so neither copy can skip anything.
bool WriteDatabase(const QString &folder, int files, qint64 fileSize)
{
    QDir().mkpath(folder);
    QByteArray block(int(qMin<qint64>(fileSize, 4 * 1024 * 1024)), Qt::Uninitialized);
    for (int f = 0; f < files; ++f) {
        QFile file(folder + QStringLiteral("/KURS_%1.mdf").arg(f));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (qint64 done = 0; done < fileSize; done += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            if (file.write(block) != block.size())
                return false;
        }
    }
    return QDir(folder).entryList(QDir::Files).size() == files;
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
    return t.nsecsElapsed() / 1000;
}

double Median(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return double(v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
}

// Returns false when the ratio is above the limit; exits when the set-up fails.
bool RunCase(const char *label, const QString &database, int files, qint64 fileSize, int runs, double limit)
{
    FakeLab lab;
    FakeLab::Write(lab.ComputerRecord(QStringLiteral("PC01.ini")), "[PC01]\r\nRoom=1\r\n");
    lab.AddComputer(QStringLiteral("PC01"));
    ClientDBsDir = lab.Prog + QStringLiteral("\\ClientDBs");
    LoadComputerAndUserLists();
    ComputerListView.ProcessEvents = [] { QCoreApplication::processEvents(); };
    const QString source = lab.Prog + QStringLiteral("/ClientDBs/") + database;
    if (!WriteDatabase(source, files, fileSize)) {
        std::fprintf(stderr, "%s: cannot write the database\n", label);
        std::exit(2);
    }
    RefreshComputer(1, ComputerNames, StatusChecking);
    const QString cpTarget = lab.Prog + QStringLiteral("/cpcopy");
    const QString attach = lab.Client(QStringLiteral("PC01"), QStringLiteral("LokalDBs/DBs2Attach"));
    QList<qint64> oursTimes;
    QList<qint64> cpTimes;
    // The disk is shared: which copy runs second matters, so the order alternates
    // and the medians of both are compared.
    for (int run = 0; run < runs; ++run) {
        QDir(cpTarget).removeRecursively();
        QDir(attach).removeRecursively();
        const auto provide = [&] {
            Settle();
            QElapsedTimer t;
            t.start();
            AddLocalDatabaseOnSelected(database, {QStringLiteral("0")}, ComputerNames);
            oursTimes.append(t.nsecsElapsed() / 1000);
            const int copied = int(QDir(attach + QLatin1Char('/') + database).entryList(QDir::Files).size());
            if (copied != files + 1) { // and the Ready file
                std::fprintf(stderr, "%s: the program copied %d of %d files\n", label, copied, files);
                std::exit(2);
            }
            QDir(attach).removeRecursively();
        };
        const auto cp = [&] {
            cpTimes.append(TimeCp(source, cpTarget));
            if (QDir(cpTarget).entryList(QDir::Files).size() != files) {
                std::fprintf(stderr, "%s: cp -r did not copy every file\n", label);
                std::exit(2);
            }
            QDir(cpTarget).removeRecursively();
        };
        if (run % 2 == 0) {
            provide();
            cp();
        } else {
            cp();
            provide();
        }
        std::printf("%s, run %d: provide %.1f ms, cp -r %.1f ms\n", label, run + 1, oursTimes.last() / 1000.0,
                    cpTimes.last() / 1000.0);
    }
    const double ratio = Median(oursTimes) / qMax(1.0, Median(cpTimes));
    std::printf("%s, median: provide %.1f ms, cp -r %.1f ms, ratio %.3f (limit %.2f) %s\n", label,
                Median(oursTimes) / 1000.0, Median(cpTimes) / 1000.0, ratio, limit, ratio <= limit ? "OK" : "TOO SLOW");
    std::fflush(stdout);
    return ratio <= limit;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Arguments pick cases (small, large); none runs both.
    const QStringList cases = app.arguments().mid(1);
    bool ok = true;
    if (cases.isEmpty() || cases.contains(QStringLiteral("small")))
        ok = RunCase("8,000 files of 8 KiB", QStringLiteral("KURS8K"), 8000, 8 * 1024, 6, 1.5) && ok;
    if (cases.isEmpty() || cases.contains(QStringLiteral("large")))
        ok = RunCase("1 GiB in 4 files", QStringLiteral("KURS"), 4, 256LL * 1024 * 1024, 6, 1.1) && ok;
    return ok ? 0 : 1;
}
