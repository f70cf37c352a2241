// Start-up of the window at school scale: N server database folders, a KEZ.INI with
// N aliases and 2,000 other lines, 1,000 computer records. Measured in CPU time:
// - the start-up's data-dependent cost (window start-up with the data minus with an
//   empty program folder) against a yardstick that does the same work directly with
//   Qt (list once, aliases in a set, rows added in one call, one KEZ.INI rewrite),
//   at 500 / 2,000 / 5,000 databases; target at 5,000: at most 2x the yardstick;
// - scaling: 4 times the databases (500 -> 2,000, 1,250 -> 5,000) or the records
//   (1,000 -> 4,000) take at most 6 times the CPU time;
// - the fill of 500 databases: start-up with 500 folders minus with none (same
//   KEZ.INI and records); target below 100 ms;
// - peak RSS of a start-up with 10,000 computers and 5,000 databases, each in a
//   process of its own (program and yardstick); target below 150 MB.
// Exit code 0 when every target holds, 1 when one misses, 2 when a set-up fails.
#include "app/TForm1.h"
#include "platform/HostPath.h"
#include "widgets/MessageBoxes.h"
#include "widgets/TListView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace {
[[noreturn]] void SetUpFailed(const char *what)
{
    std::fprintf(stderr, "bench_aliaslist: set-up failed: %s\n", what);
    std::fflush(stderr);
    std::_Exit(2);
}

double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0.0 : v.at(v.size() / 2);
}

const QByteArray Instance = "SRV\\SQLEXPRESS";

// The suite's file: its setup section, 20 sections of 99 keys (2,000 lines with
// their headers) and the alias section: entries for every second database and as
// many for databases that have no folder (dropped by the start-up).
QByteArray MakeKez(int aliases)
{
    QByteArray kez = "[KEZ\\KEZSETUPINFO]\r\nDBINSTANCE=" + Instance + "\r\n";
    for (int s = 0; s < 20; ++s) {
        kez += "[Section" + QByteArray::number(s) + "]\r\n";
        for (int k = 0; k < 99; ++k)
            kez += "Key" + QByteArray::number(k) + "=some value of the suite " + QByteArray::number(s * k) + "\r\n";
    }
    kez += "[KEZ\\ALIASNAMES]\r\n";
    for (int i = 0; i < aliases; ++i)
        kez += "ALIAS" + QByteArray::number(i) + "=" + Instance + ":Datenbank_" + QByteArray::number(i * 2) + "\r\n";
    return kez;
}

void WriteOrFail(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        SetUpFailed(qPrintable(QStringLiteral("cannot write ") + path));
}

struct Scenario {
    int Databases = 0;
    int Aliases = 0;
    int Computers = 0;
};

// A program folder as the program finds it at start-up.
class ProgramFolder {
public:
    explicit ProgramFolder(const Scenario &s)
    {
        if (!FDir.isValid())
            SetUpFailed("no temporary folder");
        const QString root = FDir.path();
        for (const char *sub : {"ServerDBs", "ClientDBs", "DBs", "Computers", "Users", "ClientUpdates", "ORVA"}) {
            if (!QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub)))
                SetUpFailed("cannot create the program folder");
        }
        WriteOrFail(root + QStringLiteral("/Settings.ini"),
                    "[GENERAL]\r\nNetworkTimeout=100\r\nORVAServerPfad=" + root.toUtf8() + "/ORVA\r\n");
        WriteOrFail(root + QStringLiteral("/ORVA/KEZ.INI"), MakeKez(s.Aliases));
        for (int i = 0; i < s.Databases; ++i) {
            if (!QDir().mkdir(root + QStringLiteral("/ServerDBs/Datenbank_") + QString::number(i)))
                SetUpFailed("cannot create a database folder");
        }
        for (int i = 0; i < s.Computers; ++i) {
            const QByteArray name = "PC" + QByteArray::number(i).rightJustified(5, '0');
            WriteOrFail(root + QStringLiteral("/Computers/") + QString::fromLatin1(name) + QStringLiteral(".ini"),
                        "[" + name + "]\r\nRoom=" + QByteArray::number(i % 3 + 1)
                            + "\r\nLastTimeOnline=07:04 05.03.2024\r\nPossibleDBs=UEBUNG1;UEBUNG2\r\n");
        }
    }
    QString Path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
};

// The program's start-up: the window's creation (the status refresh that its timer
// starts afterwards is not part of it). Returns CPU ms; checks the rows.
double ProgramStartUp(const Scenario &s)
{
    const ProgramFolder folder(s);
    SetExecutablePathOverride(folder.Path() + QStringLiteral("/LabManager"));
    const double start = CpuMs();
    auto form = std::make_unique<TForm1>();
    const double used = CpuMs() - start;
    if (form->ListViewDBS->RowCount() != s.Databases || form->ListViewPC->RowCount() != s.Computers)
        SetUpFailed("the program's lists do not hold the fixture's rows");
    int allowed = 0;
    for (int i = 0; i < form->ListViewDBS->RowCount(); ++i)
        allowed += form->ListViewDBS->StateIndex(i) == 1 ? 1 : 0;
    if (allowed != std::min(s.Aliases, (s.Databases + 1) / 2))
        SetUpFailed("the program allowed an unexpected number of databases");
    form->InitTimer->stop();
    return used;
}

// --- yardstick: the same work directly with Qt --------------------------------

QString Upper(const QString &t)
{
    return t.toUpper();
}

double YardstickStartUp(const Scenario &s, bool check = true)
{
    const ProgramFolder folder(s);
    const QString root = folder.Path();
    const double start = CpuMs();
    QTreeWidget computers, servers;

    // Computer records: one row each, room read from the file.
    const QStringList files = QDir(root + QStringLiteral("/Computers")).entryList(QDir::Files, QDir::Name);
    QList<QTreeWidgetItem *> pcRows;
    pcRows.reserve(files.size());
    for (const QString &file : files) {
        QFile f(root + QStringLiteral("/Computers/") + file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        int room = 0;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("Room="))
                room = line.mid(5).trimmed().toInt();
        }
        auto *item = new QTreeWidgetItem(QStringList{file.chopped(4), QStringLiteral("?"), QStringLiteral("?"),
                                                     QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")});
        item->setData(0, Qt::UserRole, room - 1);
        pcRows.append(item);
    }
    computers.addTopLevelItems(pcRows);

    // KEZ.INI once: the instance, the aliases in a set, the other lines kept.
    QFile kezFile(root + QStringLiteral("/ORVA/KEZ.INI"));
    if (!kezFile.open(QIODevice::ReadOnly))
        SetUpFailed("yardstick cannot read KEZ.INI");
    const QStringList lines = QString::fromLatin1(kezFile.readAll()).split(QStringLiteral("\r\n"));
    kezFile.close();
    QString instance;
    QSet<QString> aliases;
    QStringList kept;
    QString section;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('['))) {
            section = Upper(line.mid(1, line.indexOf(QLatin1Char(']')) - 1));
            if (section == QLatin1String("KEZ\\ALIASNAMES"))
                continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (section == QLatin1String("KEZ\\ALIASNAMES")) {
            if (eq > 0)
                aliases.insert(Upper(line.mid(eq + 1)));
            continue;
        }
        if (section == QLatin1String("KEZ\\KEZSETUPINFO") && eq > 0 && Upper(line.left(eq)) == QLatin1String("DBINSTANCE"))
            instance = line.mid(eq + 1);
        if (!line.isEmpty())
            kept << line;
    }

    // The server databases: listed once, rows added in one call.
    const QStringList names = QDir(root + QStringLiteral("/ServerDBs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QList<QTreeWidgetItem *> dbRows;
    dbRows.reserve(names.size());
    QStringList allowed;
    for (const QString &name : names) {
        const bool on = aliases.contains(Upper(instance + QLatin1Char(':') + name));
        auto *item = new QTreeWidgetItem(QStringList{name, QStringLiteral("?")});
        item->setData(0, Qt::UserRole, on ? 1 : 2);
        dbRows.append(item);
        if (on)
            allowed << name;
    }
    servers.addTopLevelItems(dbRows);
    for (const char *other : {"/ClientDBs", "/DBs"})
        QDir(root + QLatin1String(other)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);

    // One rewrite of KEZ.INI.
    kept << QStringLiteral("[KEZ\\ALIASNAMES]");
    for (qsizetype i = 0; i < allowed.size(); ++i)
        kept << QStringLiteral("ALIAS%1=%2:%3").arg(i).arg(instance, allowed.at(i));
    QSaveFile out(root + QStringLiteral("/ORVA/KEZ.INI"));
    if (!out.open(QIODevice::WriteOnly) || out.write(kept.join(QStringLiteral("\r\n")).toLatin1() + "\r\n") < 0
        || !out.commit())
        SetUpFailed("yardstick cannot write KEZ.INI");
    const double used = CpuMs() - start;
    if (check && (computers.topLevelItemCount() != s.Computers || servers.topLevelItemCount() != s.Databases))
        SetUpFailed("the yardstick's lists do not hold the fixture's rows");
    return used;
}

// --- peak RSS in a process of its own ------------------------------------------

long PeakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int RssChild(const QString &mode)
{
    const Scenario big{5000, 5000, 10000};
    if (mode == QLatin1String("program"))
        ProgramStartUp(big);
    else if (mode == QLatin1String("yardstick"))
        YardstickStartUp(big);
    std::printf("%ld\n", PeakRssKb());
    return 0;
}

long RssOf(const QString &mode)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--rss"), mode});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        SetUpFailed(qPrintable(QStringLiteral("the memory run failed: ") + QString::fromLocal8Bit(p.readAllStandardError())));
    bool ok = false;
    const long kb = p.readAllStandardOutput().trimmed().split('\n').last().toLong(&ok);
    if (!ok)
        SetUpFailed("the memory run printed no figure");
    return kb;
}
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The start-up must not reach out: a closed local port refuses at once.
    qputenv("LABMANAGER_UPDATE_HOST", "127.0.0.1");
    qputenv("LABMANAGER_UPDATE_PORT", "9");
    QApplication app(argc, argv);
    QStringList boxes;
    SetMessageBoxHook([&boxes](const QString &kind, const QString &text) {
        boxes << kind + QStringLiteral(": ") + text;
        return 0;
    });
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--rss"))
        return RssChild(args.at(2));

    // For a profiler: one program start-up at that many databases, nothing else.
    if (args.size() == 3 && args.at(1) == QLatin1String("--once")) {
        const int n = args.at(2).toInt();
        std::printf("%.1f ms\n", ProgramStartUp({n, n, 1000}));
        return 0;
    }
    int runs = 5;
    if (args.size() == 3 && args.at(1) == QLatin1String("--runs"))
        runs = std::max(1, args.at(2).toInt());

    // Every figure below is a median over runs; each run gets fresh folders.
    QHash<QString, QList<double>> program, yardstick;
    const QList<int> sizes{500, 1250, 2000, 5000};
    const auto key = [](const Scenario &s) {
        return QStringLiteral("%1/%2/%3").arg(s.Databases).arg(s.Aliases).arg(s.Computers);
    };
    QList<Scenario> programScenarios{{0, 0, 0}, {0, 0, 1000}, {0, 0, 4000}};
    for (int n : sizes) {
        programScenarios << Scenario{n, n, 1000} << Scenario{0, n, 1000};
    }
    const QList<Scenario> yardScenarios{{500, 500, 1000}, {2000, 2000, 1000}, {5000, 5000, 1000}, {0, 0, 0}};

    ProgramStartUp({10, 10, 10}); // warm-up: styles, fonts, icons load once
    YardstickStartUp({10, 10, 10});
    for (int run = 0; run < runs; ++run) {
        for (const Scenario &s : programScenarios)
            program[key(s)] << ProgramStartUp(s);
        for (const Scenario &s : yardScenarios)
            yardstick[key(s)] << YardstickStartUp(s);
    }
    if (!boxes.isEmpty())
        SetUpFailed(qPrintable(QStringLiteral("the start-up showed a box: ") + boxes.first()));

    const auto P = [&](int dbs, int aliases, int pcs) { return Median(program.value(key({dbs, aliases, pcs}))); };
    const auto Y = [&](int dbs, int aliases, int pcs) { return Median(yardstick.value(key({dbs, aliases, pcs}))); };
    bool ok = true;
    std::printf("start-up CPU time, median of %d runs (program: window start-up with the data minus with an empty "
                "program folder, %.1f ms)\n", runs, P(0, 0, 0));
    for (int n : {500, 2000, 5000}) {
        const double prog = P(n, n, 1000) - P(0, 0, 0);
        const double yard = Y(n, n, 1000) - Y(0, 0, 0);
        const double ratio = prog / yard;
        const bool hit = n != 5000 || ratio <= 2.0;
        ok = ok && hit;
        std::printf("  %5d databases, %5d aliases, 1000 records: program %8.1f ms  yardstick %7.1f ms  ratio %5.2fx%s\n",
                    n, n, prog, yard, ratio, n == 5000 ? (hit ? "  (target <= 2x: ok)" : "  (target <= 2x: MISSED)") : "");
    }
    std::printf("scaling (4 times the work, target <= 6x CPU time)\n");
    const auto fill = [&](int n) { return P(n, n, 1000) - P(0, n, 1000); };
    const struct {
        const char *What;
        double Small, Large;
    } scales[] = {{"databases   500 ->  2000", fill(500), fill(2000)},
                  {"databases  1250 ->  5000", fill(1250), fill(5000)},
                  {"records    1000 ->  4000", P(0, 0, 1000) - P(0, 0, 0), P(0, 0, 4000) - P(0, 0, 0)}};
    for (const auto &sc : scales) {
        const double factor = sc.Large / std::max(sc.Small, 0.001);
        ok = ok && factor <= 6.0;
        std::printf("  %s: %7.1f ms -> %7.1f ms  = %5.2fx  %s\n", sc.What, sc.Small, sc.Large, factor,
                    factor <= 6.0 ? "ok" : "MISSED");
    }
    const double fill500 = fill(500);
    ok = ok && fill500 < 100.0;
    std::printf("fill of 500 server databases (start-up with 500 folders minus with none): %.1f ms  target < 100 ms  %s\n",
                fill500, fill500 < 100.0 ? "ok" : "MISSED");

    const long progKb = RssOf(QStringLiteral("program"));
    const long yardKb = RssOf(QStringLiteral("yardstick"));
    const long bareKb = RssOf(QStringLiteral("none"));
    ok = ok && progKb < 150 * 1024;
    std::printf("peak RSS, 10000 computers and 5000 databases: program %.1f MB  yardstick %.1f MB  "
                "(process without start-up %.1f MB)  target < 150 MB  %s\n",
                progKb / 1024.0, yardKb / 1024.0, bareKb / 1024.0, progKb < 150 * 1024 ? "ok" : "MISSED");
    return ok ? 0 : 1;
}
