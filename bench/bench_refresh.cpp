// Status refresh of a lab: 200 reachable computers, on the disk (ext4) and on
// tmpfs, against a plain-POSIX yardstick that does the same file work per
// computer in the same run (at most 2x on the disk, 4x on tmpfs); and 20
// computers whose share blocks, at a time-out of 100 ms.

#include "computers/FakeLab.h"

#include "computers/ComputerRefresh.h"
#include "util/NetDirTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <future>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Every set-up computer gets a copy of each of these starters, and the updates folder holds one
// source copy of each. PosixRefresh stats and peeks all of them for every computer, so the
// yardstick's work per computer grows with this list.
const QStringList Starters{QStringLiteral("DEZEVUROVE.exe"), QStringLiteral("DEZEVUROVENetDBB.exe"),
                           QStringLiteral("DEZEVUROVENetDBH.exe")};

// A set-up computer as the lab has them after the first refresh.
void AddSetUpComputer(FakeLab &lab, const QString &pc, const QString &exe)
{
    lab.AddComputer(pc);
    // VURUREV.exe and every starter are copies of the one executable passed in, so each of them
    // carries the same version stamp.
    QFile::copy(exe, lab.Client(pc, QStringLiteral("VURUREV.exe")));
    for (const QString &s : Starters)
        QFile::copy(exe, lab.Client(pc, s));
    // OK.TXT is written empty: the yardstick only stats it.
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
    // Names run PC001 to PC200 (i = 7 gives "PC007"), the same names AddSetUpComputer and
    // BenchReachable use, so each record belongs to a client folder.
    for (int i = 1; i <= count; ++i) {
        const QString pc = QStringLiteral("PC%1").arg(i, 3, 10, QLatin1Char('0'));
        // Only an earlier run's record gets the two extra lines; for a new one %2 is empty. Every
        // call overwrites all the records, so each timed pass can start from the same contents.
        const QString earlier = known ? QStringLiteral("SchoolBookLogin=0\r\nPossibleDBs=UEBUNG1;UEBUNG2\r\n") : QString();
        FakeLab::Write(lab.ComputerRecord(pc + QStringLiteral(".ini")),
                       QStringLiteral("[%1]\r\nRoom=1\r\nLastTimeOnline=07:04 05.03.2024\r\n%2").arg(pc, earlier).toLatin1());
    }
}

// Sorts a copy. With the 7 runs of BenchReachable, index 7 / 2 = 3 is the fourth of seven sorted
// values, the middle one.
double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// The same file work as one computer's refresh, written directly with POSIX
// calls and paths known beforehand: the yardstick.
struct PosixComputer {
    // Every path is encoded to bytes once, when the lab is built, so the timed yardstick spends
    // nothing on building paths. Starters and StarterSources are parallel: entry i of one pairs
    // with entry i of the other.
    QByteArray Client, Record, Exe, Status, LocalDBs, Ok, SchoolBook, DbFolder, Restore, RestoreSource;
    QList<QByteArray> Starters, StarterSources;
};

QByteArray ReadSmall(const QByteArray &path)
{
    // Reads at most 4096 bytes in one read call, so a longer file is cut short. A file that cannot
    // be opened gives an empty result, and a failed read (n = -1) is clamped to 0 before truncate.
    QByteArray bytes(4096, Qt::Uninitialized);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    bytes.truncate(qMax<ssize_t>(0, n));
    return bytes;
}

// Headers and the resource section of a small executable.
bool PeekExe(const QByteArray &path)
{
    // Reads the first 4 KiB and then the next 4 KiB. The second read may return 0 at the end of a
    // small file, which the >= 0 test accepts.
    char head[4096];
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::pread(fd, head, sizeof head, 0) > 0 && ::pread(fd, head, sizeof head, 4096) >= 0;
    ::close(fd);
    return ok;
}

void WriteRecord(const QByteArray &path, const QByteArray &bytes)
{
    // Writes the bytes to path.tmp and renames that file over the record, so the record is
    // replaced whole. Any failing step prints a line and stops the steps after it.
    const QByteArray temp = path + ".tmp";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::close(fd) != 0
        || ::rename(temp.constData(), path.constData()) != 0)
        std::printf("yardstick: cannot write %s\n", path.constData());
}

void CopySmall(const QByteArray &from, const QByteArray &to)
{
    // Copies in one copy_file_range call of st_size bytes. The permission bits and the access and
    // modification times of the source are then set on the copy.
    struct stat st {};
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0 || ::fstat(in, &st) != 0 || ::copy_file_range(in, nullptr, out, nullptr, size_t(st.st_size), 0) < 0)
        std::printf("yardstick: cannot copy %s\n", from.constData());
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::fchmod(out, st.st_mode & 07777);
    ::futimens(out, times);
    ::close(in);
    ::close(out);
}

// A client folder that is missing or is not a folder ends the work at once, as it would for a
// computer that cannot be reached. The record is read once, then re-read and rewritten
// recordWrites times: 1 for an earlier run's record, 3 for a new one.
void PosixRefresh(const PosixComputer &c, int recordWrites)
{
    struct stat st {};
    if (::stat(c.Client.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    QByteArray record = ReadSmall(c.Record);
    for (int i = 0; i < recordWrites; ++i) {
        record = ReadSmall(c.Record);
        WriteRecord(c.Record, record);
    }
    // None of the results below is used; only the time the calls take counts.
    PeekExe(c.Exe);
    ::stat(c.SchoolBook.constData(), &st);
    ::stat(c.Status.constData(), &st);
    ReadSmall(c.Status);
    ReadSmall(c.LocalDBs);
    ::stat(c.Ok.constData(), &st);
    // For each starter, stats the copy in the updates folder, peeks the client's copy and then
    // stats it.
    for (qsizetype i = 0; i < c.Starters.size(); ++i) {
        ::stat(c.StarterSources.at(i).constData(), &st);
        PeekExe(c.Starters.at(i));
        ::stat(c.Starters.at(i).constData(), &st);
    }
    ::stat(c.RestoreSource.constData(), &st);
    // Each pass copies the restore script from the updates folder into the client folder again.
    CopySmall(c.RestoreSource, c.Restore);
    ::stat(c.DbFolder.constData(), &st);
}

// Returns false when a ratio is above its limit; exits when the set-up fails.
bool BenchReachable(const char *label, const QString &tempBase, double limit)
{
    // TMPDIR decides where FakeLab builds its folders. The startsWith check below stops the run
    // with exit code 2 if the lab landed on another file system.
    qputenv("TMPDIR", QFile::encodeName(tempBase));
    FakeLab lab;
    if (!lab.IsValid() || !lab.Prog.startsWith(tempBase)) {
        std::printf("%s: cannot make the fake lab under %s\n", label, qPrintable(tempBase));
        std::exit(2);
    }
    const QString exe = lab.Prog + QStringLiteral("/v.exe");
    if (!FakeLab::MakePE(exe, QStringLiteral("5.2.0.0"))) {
        std::printf("make_pe.sh failed\n");
        std::exit(2);
    }
    // These updates-folder copies are the files that StarterSources and RestoreSource point to.
    for (const QString &s : Starters)
        QFile::copy(exe, lab.Updates(s));
    FakeLab::Write(lab.Updates(QStringLiteral("dav2-restore.cmd")), "@ECHO OFF\r\n");
    // Both starter versions are set to the version stamped by MakePE.
    DAVStarterVersion = DAVNetStarterVersion = QStringLiteral("5.2.0.0");
    constexpr int count = 200;
    QList<PosixComputer> posix;
    for (int i = 1; i <= count; ++i) {
        const QString pc = QStringLiteral("PC%1").arg(i, 3, 10, QLatin1Char('0'));
        AddSetUpComputer(lab, pc, exe);
        // Maps a path inside the client folder to its encoded bytes; in(QString()) gives the
        // client folder itself.
        const auto in = [&](const QString &rest) { return QFile::encodeName(lab.Client(pc, rest)); };
        // The initializers follow the field order of PosixComputer: Client, Record, Exe, Status,
        // LocalDBs, Ok, SchoolBook, DbFolder, Restore, RestoreSource. The two starter lists start
        // empty and are filled below.
        PosixComputer c{in(QString()), QFile::encodeName(lab.ComputerRecord(pc + QStringLiteral(".ini"))),
                        in(QStringLiteral("VURUREV.exe")), in(QStringLiteral("WORK/QuendalStatus.ini")),
                        in(QStringLiteral("WORK/LocalDBs.ini")), in(QStringLiteral("WORK/OK.TXT")),
                        in(QStringLiteral("KEZSchoolbookLessons.xml")), in(QStringLiteral("LokalDBs")),
                        in(QStringLiteral("dav2-restore.cmd")),
                        QFile::encodeName(lab.Updates(QStringLiteral("dav2-restore.cmd"))), {}, {}};
        for (const QString &s : Starters) {
            c.Starters << in(s);
            c.StarterSources << QFile::encodeName(lab.Updates(s));
        }
        posix << c;
    }
    // The records are written before LoadComputerAndUserLists, which must then list exactly 200
    // computers.
    WriteRecords(lab, count, true);
    LoadComputerAndUserLists();
    if (ComputerNames.size() != count) {
        std::printf("%s: %lld computers listed, not %d\n", label, qlonglong(ComputerNames.size()), count);
        std::exit(2);
    }
    NetworkTimeout = 1000;

    // yard and ours are indexed by known, so false is 0 and true is 1. probe collects the cost of
    // the share probe alone, per computer.
    QList<double> yard[2], ours[2], probe;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        // The probe of each client folder alone, for the share of it in the refresh.
        t.start();
        for (const QString &pc : std::as_const(ComputerNames))
            NetDirectoryExists(QStringLiteral("\\\\") + pc + QStringLiteral("\\VURUREV_PGM"), 1000);
        // Per computer: a total of 40 ms over 200 computers gives 0.2 ms.
        probe << t.nsecsElapsed() / 1e6 / count;
        for (bool known : {true, false}) {
            // An earlier run's record needs one write (the stamp), a new one three.
            WriteRecords(lab, count, known);
            t.start();
            for (const PosixComputer &c : std::as_const(posix))
                PosixRefresh(c, known ? 1 : 3);
            yard[known] << t.nsecsElapsed() / 1e6 / count;
            WriteRecords(lab, count, known);
            // restart sets t back to zero, so ours times only RefreshAllComputers.
            t.restart();
            RefreshAllComputers(ComputerNames);
            ours[known] << t.nsecsElapsed() / 1e6 / count;
        }
    }
    bool ok = true;
    for (bool known : {true, false}) {
        // A ratio of medians: 0.6 ms against 0.25 ms gives 2.4, which is above the disk limit of
        // 2.0, so that line prints TOO SLOW and ok becomes false.
        const double ratio = Median(ours[known]) / Median(yard[known]);
        // Once ok is false it stays false, but both lines are still printed.
        ok = ok && ratio <= limit;
        std::printf("%s, 200 reachable computers, %s: %.3f ms per computer, yardstick %.3f ms, ratio %.2f "
                    "(limit %.1f) %s\n",
                    label, known ? "record as left by an earlier run" : "new school-book flag and databases",
                    Median(ours[known]), Median(yard[known]), ratio, limit, ratio <= limit ? "OK" : "TOO SLOW");
    }
    std::printf("%s: the probe alone takes %.3f ms per computer of that\n", label, Median(probe));
    // The list {true, false} ends with false, so row 1 comes from the last refresh, which ran on
    // new records.
    const QString row = ComputerRows.first().SubItems.join(QStringLiteral(" | "));
    std::printf("  row 1: %s\n", qPrintable(row));
    if (!row.startsWith(QStringLiteral("online (5.2.0.0)"))) {
        std::printf("%s: the refresh did not see the computers online\n", label);
        std::exit(2);
    }
    std::fflush(stdout);
    return ok;
}

// Returns the first number after the named field in /proc/self/status; the line "VmRSS:   123456
// kB" gives 123456 (KiB). It returns -1 when the file cannot be opened or the field is missing.
qint64 StatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// 50 computers whose status and list files are 64 MiB each: the memory the
// program holds must not grow by more than 100 MB over the refresh.
bool BenchHugeFiles()
{
    qputenv("TMPDIR", "/var/tmp");
    FakeLab lab;
    constexpr int count = 50;
    // 64 × 1024 × 1024 = 67108864 bytes per file.
    constexpr qint64 huge = 64LL * 1024 * 1024;
    for (int i = 1; i <= count; ++i) {
        const QString pc = QStringLiteral("BIG%1").arg(i, 2, 10, QLatin1Char('0'));
        lab.AddComputer(pc);
        FakeLab::Write(lab.ComputerRecord(pc + QStringLiteral(".ini")), QStringLiteral("[%1]\r\nRoom=1\r\n").arg(pc).toLatin1());
        for (const QString &name : {QStringLiteral("WORK/QuendalStatus.ini"), QStringLiteral("WORK/LocalDBs.ini")}) {
            QFile f(lab.Client(pc, name));
            QDir().mkpath(QFileInfo(f).path());
            // Text at the start, the rest a hole: a reader that takes it all holds 64 MiB.
            if (!f.open(QIODevice::WriteOnly) || f.write("[GENERAL]\r\nActiveAlias=KURS_2AK\r\n") < 0 || !f.resize(huge)) {
                std::printf("huge files: cannot write %s\n", qPrintable(f.fileName()));
                std::exit(2);
            }
        }
    }
    LoadComputerAndUserLists();
    NetworkTimeout = 1000;
    // On Linux, writing "5" to clear_refs resets the peak resident set (VmHWM) to the current one.
    // before is read just ahead of that reset.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const qint64 before = StatusKiB("VmRSS:");
    // The peak is counted from here on.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1 || before < 0) {
        std::printf("huge files: cannot reset the peak of the resident set\n");
        std::exit(2);
    }
    clear.close();
    RefreshAllComputers(ComputerNames);
    const qint64 peak = StatusKiB("VmHWM:");
    // Both values are in KiB: before 40000 and peak 142400 give a growth of exactly 100 MB, which
    // still passes.
    const double growth = (peak - before) / 1024.0;
    std::printf("50 computers with 64 MiB status and list files: resident %.1f MB before, peak %.1f MB, growth %.1f MB "
                "(limit 100) %s\n",
                before / 1024.0, peak / 1024.0, growth, growth <= 100 ? "OK" : "TOO MUCH");
    std::printf("  row 1: %s\n", qPrintable(ComputerRows.first().SubItems.join(QStringLiteral(" | "))));
    std::fflush(stdout);
    return growth <= 100;
}

// Every check blocks on the gate until it opens after the timing, so each probe can only end by
// its 100 ms time-out. Names here are DOWN1 to DOWN20, with no padding. The outcome is printed
// only and does not change the exit code.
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
    // The gate is opened only after the time is taken, so the worker threads still waiting in the
    // check can finish. The loop below waits until none is left.
    gate.set_value();
    SetNetDirCheck({});
    while (NetDirWorkersAlive() > 0)
        QThread::msleep(5);
    // The probes wait side by side: one time-out in all, not one per computer.
    const double bound = 150.0;
    std::printf("20 blocked computers at 100 ms: %.1f ms (a serial loop waits %lld ms; bound %.0f ms) %s\n", total,
                count * NetworkTimeout, bound, total <= bound ? "OK" : "TOO SLOW");
    std::printf("  row 1: %s\n", qPrintable(ComputerRows.first().SubItems.first()));
}
} // namespace

// Arguments pick parts (huge, disk, tmpfs, blocked); none runs them all.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Unknown names among the arguments are ignored. The parts run in the fixed order below,
    // whatever order the arguments give.
    QStringList parts = app.arguments().mid(1);
    if (parts.isEmpty())
        parts = {QStringLiteral("huge"), QStringLiteral("disk"), QStringLiteral("tmpfs"), QStringLiteral("blocked")};
    // isNull tells an unset TMPDIR from an empty one, so the value restored before BenchBlocked is
    // exactly the one found at start.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    bool ok = true;
    if (parts.contains(QStringLiteral("huge")))
        ok = BenchHugeFiles() && ok;
    if (parts.contains(QStringLiteral("disk")))
        ok = BenchReachable("disk (/var/tmp)", QStringLiteral("/var/tmp"), 2.0) && ok;
    if (parts.contains(QStringLiteral("tmpfs")))
        ok = BenchReachable("tmpfs (/dev/shm)", QStringLiteral("/dev/shm"), 4.0) && ok;
    oldTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTemp);
    if (parts.contains(QStringLiteral("blocked")))
        BenchBlocked();
    return ok ? 0 : 1;
}
