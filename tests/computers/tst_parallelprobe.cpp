/*
 * Checks that each computer loop reports the same events, leaves the same files and shows the same
 * rows whether computers are probed one after another or in parallel. For every command row,
 * RunOnLab builds a fresh FakeLab, points the program's global folders and callbacks at it, runs
 * the command, restores the globals and then walks the lab's files. sameAsSerial calls it first
 * with width 0 and then with DefaultParallelProbeWidth. Both calls use the one BlockingShare made
 * in initTestCase, and the test compares the three recorded lists.
 */
#include "BlockingShare.h"
#include "FakeLab.h"

#include "computers/ComputerCommands.h"
#include "computers/ComputerList.h"
#include "computers/ComputerRefresh.h"
#include "computers/LocalDatabases.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

// The loops with the parallel probe leave the same rows, files, texts and
// results as the serial loop, on a lab with computers that answer (PC01, PC04),
// one whose share is missing (PC02) and two whose share blocks (PC03, PC05).
namespace {
// Each name gets a record file below, and AllRows then selects row indices 0 to 4.
const QStringList Computers{QStringLiteral("PC01"), QStringLiteral("PC02"), QStringLiteral("PC03"), QStringLiteral("PC04"),
                            QStringLiteral("PC05")};
// These get links into the BlockingShare instead of folders, so a look-up on them waits past
// NetworkTimeout.
const QStringList Blocking{QStringLiteral("PC03"), QStringLiteral("PC05")};
const QStringList AllRows{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("4")};

// Values travel through the QTest data table as int and are cast back in sameAsSerial.
enum Command { cRefreshAll, cRefreshSelected, cLock, cLoginMode, cLoginData, cAddDatabase, cUpdateClient };

// QVERIFY in this void helper marks the test failed and returns only from Run, so RunOnLab still
// restores the globals and records what happened.
void Run(Command command)
{
    switch (command) {
    case cRefreshAll: QVERIFY(RefreshAllComputers(ComputerNames)); break;
    case cRefreshSelected: QVERIFY(RefreshSelectedComputers(AllRows, ComputerNames)); break;
    case cLock: QVERIFY(LockLoginOnSelected(AllRows, ComputerNames)); break;
    case cLoginMode: QVERIFY(SetLoginModeOnSelected(2, AllRows, ComputerNames)); break;
    case cLoginData: QVERIFY(SetLoginDataOnSelected(QStringLiteral("kez"), QStringLiteral("zqy"), {}, AllRows, ComputerNames)); break;
    case cAddDatabase: QVERIFY(AddLocalDatabaseOnSelected(QStringLiteral("KURS"), AllRows, ComputerNames)); break;
    case cUpdateClient: QVERIFY(UpdateClientSoftwareOnSelected(AllRows, ComputerNames)); break;
    }
}

// Time stamps and the lab's own folder differ between runs; nothing else may.
QString Unstamped(QString text)
{
    // Matches a clock time followed by a day.month.year date with a four-digit year.
    static const QRegularExpression stamp(QStringLiteral("\\d\\d:\\d\\d \\d\\d\\.\\d\\d\\.\\d{4}"));
    // Matches a year-month-day date with a clock time to the second; it is replaced before the
    // shorter stamp.
    static const QRegularExpression logTime(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    text.replace(logTime, QStringLiteral("<time>"));
    return text.replace(stamp, QStringLiteral("<stamp>"));
}

// Each list is compared whole between the serial and parallel runs, so the order of Events
// matters, while Files is sorted first.
struct Outcome {
    QStringList Events;  // row changes and results as they came
    QStringList Files;   // path relative to the lab, then the bytes
    QStringList Rows;    // the rows afterwards
};

// Runs command on a fresh lab with the given probe width and records what it did.
Outcome RunOnLab(const BlockingShare &share, Command command, int width)
{
    Outcome out;
    FakeLab lab;
    // Every computer gets a record in room 1, including PC02, which gets no share at all and so
    // fails with a missing share.
    for (const QString &pc : Computers)
        lab.Write(lab.ComputerRecord(pc + QStringLiteral(".ini")), QStringLiteral("[%1]\r\nRoom=1\r\n").arg(pc).toLatin1());
    // Only these two get real shares, so they are the ones expected to answer.
    lab.AddComputer(QStringLiteral("PC01"));
    lab.AddComputer(QStringLiteral("PC04"));
    for (const QString &pc : Blocking) {
        // A failed link is logged as an event, which the first check in sameAsSerial prints when
        // PC03 has no time-out result.
        if (!share.AddComputer(lab.Unc, pc))
            out.Events << QStringLiteral("no link for ") + pc;
    }
    // These globals outlive the run, so each RunOnLab sets them again for its own lab.
    ClientDBsDir = lab.Prog + QStringLiteral("\\ClientDBs");
    SoftwareUpdateDir = lab.Prog + QStringLiteral("\\ORVAUpdate");
    DataUpdateDir = lab.Prog + QStringLiteral("\\DataUpdate");
    RoomClientSchoolBookPath.fill(QStringLiteral("C$\\Users\\Public\\KEZData"));
    lab.Write(lab.Prog + QStringLiteral("/ClientDBs/KURS/KURS.mdf"), "database");
    lab.Write(lab.Prog + QStringLiteral("/ORVAUpdate/VURUREV.ini"), "[Version]\r\n");
    // Matches the "400 ms" in the offline reason that sameAsSerial expects for PC03.
    NetworkTimeout = 400; // long enough for a folder on a busy disk
    // Loads the rows from the record files written above, so it must come after them and after the
    // folders are set.
    LoadComputerAndUserLists();
    ParallelProbeWidth = width;
    // Both callbacks capture out by reference and are cleared before out is returned.
    ComputerListView.RowChanged = [&out](int row) {
        out.Events << Unstamped(QStringLiteral("row %1 %2").arg(row).arg(ComputerRows.at(row).SubItems.join(QLatin1Char('|'))));
    };
    ComputerListView.ComputerResultReady = [&out](const ComputerResult &r) {
        out.Events << QStringLiteral("result %1 %2 %3").arg(r.Name, r.Result, r.Reason);
    };
    Run(command);
    ParallelProbeWidth = DefaultParallelProbeWidth;
    // Drops the callbacks that reference the local out and leaves the view empty for the next run;
    // the width goes back to its default for the same reason.
    ComputerListView = {};

    // The parent of the program folder is taken as the lab's top, so the whole tree is walked.
    const QString root = QFileInfo(lab.Prog).path();
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Paths are stored relative to the lab's top; file contents below get times masked and the
        // lab folder replaced by <lab>, since both differ between runs.
        const QString rel = info.filePath().mid(root.size());
        // Tested before isFile, which follows links, so a link into the blocking share is listed
        // without being read.
        if (info.isSymLink())
            out.Files << rel + QStringLiteral(" -> link");
        else if (info.isFile())
            out.Files << rel + QStringLiteral(" = ") +
                             Unstamped(QString::fromLatin1(FakeLab::Read(info.filePath()))).replace(root, QStringLiteral("<lab>"));
        else
            out.Files << rel + QLatin1Char('/');
    }
    // QDirIterator gives no fixed order, so the list is sorted before comparing.
    out.Files.sort();
    for (const ListRow &row : ComputerRows)
        out.Rows << Unstamped(row.Caption + QLatin1Char('|') + row.SubItems.join(QLatin1Char('|')));
    return out;
}
} // namespace

class TestParallelProbe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameAsSerial_data();
    void sameAsSerial();

private:
    // One share serves all rows; it is created once in initTestCase and reset in cleanupTestCase.
    std::unique_ptr<BlockingShare> FShare;
};

void TestParallelProbe::initTestCase()
{
    // Look-ups block far longer than the time-out.
    FShare = std::make_unique<BlockingShare>(1.0);
}

void TestParallelProbe::cleanupTestCase()
{
    // After the reset, waits up to 10 seconds until NetDirWorkersAlive reports no worker, since
    // the blocked look-ups outlast the time-out.
    FShare.reset();
    QTRY_COMPARE_WITH_TIMEOUT(NetDirWorkersAlive(), 0, 10000);
}

void TestParallelProbe::sameAsSerial_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("refresh of all") << int(cRefreshAll);
    QTest::newRow("refresh of the selected") << int(cRefreshSelected);
    QTest::newRow("login lock") << int(cLock);
    QTest::newRow("login mode") << int(cLoginMode);
    QTest::newRow("login data") << int(cLoginData);
    QTest::newRow("local database") << int(cAddDatabase);
    QTest::newRow("client software") << int(cUpdateClient);
}

void TestParallelProbe::sameAsSerial()
{
    // Skips with the share's own reason when it reports one.
    if (!FShare->SkipReason().isEmpty())
        QSKIP(qPrintable(FShare->SkipReason()));
    QFETCH(int, command);
    // Width 0 is the serial run; both runs get a fresh lab but the same share.
    const Outcome serial = RunOnLab(*FShare, Command(command), 0);
    const Outcome parallel = RunOnLab(*FShare, Command(command), DefaultParallelProbeWidth);
    // The blocking computers really did not answer, the others did.
    QVERIFY2(serial.Events.contains(QStringLiteral("result PC03 offline keine Antwort in 400 ms")),
             qPrintable(serial.Events.join(QLatin1Char('\n'))));
    // PC02 has a record but no share; PC04 answers, so its result ends with an empty reason after
    // the space.
    QVERIFY(serial.Events.contains(QStringLiteral("result PC02 offline Freigabe nicht gefunden")));
    QVERIFY(serial.Events.contains(QStringLiteral("result PC04 erledigt ")));
    // Events must also come in the same order, so parallel probing may not reorder row changes or
    // results.
    QCOMPARE(parallel.Events, serial.Events);
    QCOMPARE(parallel.Rows, serial.Rows);
    QCOMPARE(parallel.Files, serial.Files);
}

QTEST_GUILESS_MAIN(TestParallelProbe)
#include "tst_parallelprobe.moc"
