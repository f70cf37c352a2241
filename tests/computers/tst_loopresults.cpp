/*
 * Runs each loop command over three computers through Run and checks the per-computer results
 * given to the LoopEnded hook and the lines written to the action log. It also checks how errors,
 * time-outs and the parallel probe shape those results. Lab installs a LoopEnded hook that appends
 * every report to the static Reports list and clears that list, so each test reads only its own
 * loops. GatedCheck replaces the share check with one that holds chosen computers until opened and
 * counts the questions per computer. cleanup restores the probe width and the check, then waits
 * until no check workers remain, so a held worker cannot reach the next test.
 */
#include "FakeLab.h"
#include "platform/support_unprivileged.h"

#include "computers/ComputerCommands.h"
#include "computers/ComputerList.h"
#include "computers/ComputerRefresh.h"
#include "computers/LocalDatabases.h"
#include "platform/FileSystem.h"
#include "platform/LabError.h"
#include "util/ActionLog.h"

#include <QDirIterator>
#include <QtTest>

#include <future>
#include <mutex>

using namespace Qt::StringLiterals;

// What each loop over computers reports per computer, what it logs, and how the
// parallel probe decides who is asked again. PC01 answers, PC02's share is
// missing, PC03's folder cannot be searched by the running user.
namespace {
const QString PC1 = QStringLiteral("PC01");
const QString PC2 = QStringLiteral("PC02");
const QString PC3 = QStringLiteral("PC03");
const QString Password = QStringLiteral("Geheim-42");
const QStringList AllRows{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};

// A function-local static list outlives each test; Lab's constructor clears it.
QList<LoopReport> &Reports()
{
    static QList<LoopReport> reports;
    return reports;
}

// Writes one Name|Result|Reason line per computer, so a whole report compares as a single string.
QString Lines(const LoopReport &report)
{
    QStringList lines;
    for (const ComputerResult &r : report.Results)
        lines << r.Name + QLatin1Char('|') + r.Result + QLatin1Char('|') + r.Reason;
    return lines.join(QLatin1Char('\n'));
}

struct Lab : FakeLab {
    Lab()
    {
        // Adds a database source and a client-update file so the add and update commands have
        // something to copy.
        MakeCommandLab();
        Write(Prog + QStringLiteral("/ClientDBs/KURS/KURS.mdf"), "database");
        Write(Prog + QStringLiteral("/ORVAUpdate/VURUREV.ini"), "[Version]\r\n");
        LoadComputerAndUserLists();
        Reports().clear();
        ComputerListView.LoopEnded = [](const LoopReport &r) { Reports() << r; };
    }

    // Everyone may use the lab (the loop runs as another user), except PC03's folder.
    bool DenyPC03() const
    {
        // Prog's parent folder and every entry below it get the same wide permissions so the loop
        // can run as another user. The function returns false as soon as one entry cannot be
        // changed.
        QDirIterator it(Prog.section(QLatin1Char('/'), 0, -2), QDir::AllEntries | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        QFile::setPermissions(Prog.section(QLatin1Char('/'), 0, -2), QFileDevice::Permissions(0x7777));
        while (it.hasNext()) {
            const QString path = it.next();
            if (!QFile::setPermissions(path, QFileDevice::Permissions(0x7777)))
                return false;
        }
        // Removing every permission from PC03's share folder makes it unsearchable for an ordinary
        // user.
        return QFile::setPermissions(Unc + QLatin1Char('/') + PC3, {});
    }
    void AllowPC03() const { QFile::setPermissions(Unc + QLatin1Char('/') + PC3, QFileDevice::Permissions(0x7777)); }

    // Empty lines are skipped, so a missing or empty log gives an empty list.
    QStringList LogLines() const
    {
        const QString text = QString::fromUtf8(Read(Prog + QLatin1Char('/') + ActionLogFileName));
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// Values travel through the test data as int and are cast back for Run.
enum Command { cRefresh, cLock, cSetLoginData, cClearLoginData, cModeWindows, cLoginDb, cBookOn, cQuery, cAdd,
               cRemove, cUpdateClient };

bool Run(Command command, const QStringList &rows)
{
    switch (command) {
    case cRefresh: return RefreshSelectedComputers(rows, ComputerNames);
    case cLock: return LockLoginOnSelected(rows, ComputerNames);
    // The password is a fixed marker, so the tests can check it never shows up in a reason or the
    // log.
    case cSetLoginData: return SetLoginDataOnSelected(QStringLiteral("kez"), Password, {}, rows, ComputerNames);
    case cClearLoginData: return DeleteLoginDataOnSelected({}, rows, ComputerNames);
    case cModeWindows: return SetLoginModeOnSelected(1, rows, ComputerNames);
    case cLoginDb: return SetLoginDatabaseOnSelected(QStringLiteral("SRV:KURS"), rows, ComputerNames);
    case cBookOn: return EnableSchoolBookLoginOnSelected(rows, ComputerNames);
    case cQuery: return QueryLocalDatabasesOnSelected(rows, ComputerNames);
    case cAdd: return AddLocalDatabaseOnSelected(QStringLiteral("KURS"), rows, ComputerNames);
    case cRemove: return RemoveLocalDatabaseOnSelected(QStringLiteral("KURS"), rows, ComputerNames);
    case cUpdateClient: return UpdateClientSoftwareOnSelected(rows, ComputerNames);
    }
    return false;
}

// A check that blocks on the folders of the computers named until the gate opens,
// and counts how often each computer was asked. Workers left waiting after a
// time-out keep its state alive.
class GatedCheck {
public:
    // State sits behind a shared_ptr so the lambdas handed to workers keep it alive after this
    // object is gone.
    explicit GatedCheck(const QStringList &blocking) : FState(std::make_shared<State>()) { FState->Blocking = blocking; }
    // Opening on destruction releases any worker still held on a blocked computer.
    ~GatedCheck() { Open(); }

    NetDirCheck Make() const
    {
        // The computer is the third backslash field: for "\\PC02\share" the fields are "", "",
        // "PC02", "share".
        return [state = FState](const QString &dirname) {
            const QString computer = dirname.section(QLatin1Char('\\'), 2, 2);
            {
                std::lock_guard lock(state->Mutex);
                // The count goes up before blocking, so a question that times out still counts.
                ++state->Asked[computer];
            }
            // Held questions wait on the shared future until Open, then answer with the real
            // DirectoryExists.
            if (state->Blocking.contains(computer))
                state->Opened.wait();
            return DirectoryExists(dirname);
        };
    }
    int AskedFor(const QString &computer) const
    {
        std::lock_guard lock(FState->Mutex);
        return FState->Asked.value(computer);
    }
    void Open()
    {
        // A std::promise may be set only once; the flag keeps a second Open, including the one in
        // the destructor, from setting it again.
        if (!FOpen)
            FState->Gate.set_value();
        FOpen = true;
    }

private:
    struct State {
        std::promise<void> Gate;
        // Opened is built from Gate, so Gate must stay declared before it.
        std::shared_future<void> Opened = Gate.get_future().share();
        std::mutex Mutex;
        QMap<QString, int> Asked;
        QStringList Blocking;
    };
    std::shared_ptr<State> FState;
    bool FOpen = false;
};
} // namespace

class TestLoopResults : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void resultsAndReasons_data();
    void resultsAndReasons();
    void errorStopsLoopAndLaterComputersAreNotRun_data();
    void errorStopsLoopAndLaterComputersAreNotRun();
    void workNotDoneIsAnErrorAndTheLoopGoesOn();
    void noAnswerGivesTimeOutReason_data();
    void noAnswerGivesTimeOutReason();
    void parallelProbeAsksAgainOnlyThoseThatAnswered();
    void zeroTimeOutIsRefusedAtTheFirstComputer_data();
    void zeroTimeOutIsRefusedAtTheFirstComputer();
    void hostileNamesStayOffline_data();
    void hostileNamesStayOffline();
    void startUpRefreshIsNeitherUserStartedNorLogged();
    void resultsComeOneByOneInLoopOrder();
};

void TestLoopResults::cleanup()
{
    ParallelProbeWidth = DefaultParallelProbeWidth;
    SetNetDirCheck({});
    // Workers released by Open may need a moment to finish; this waits up to ten seconds for all
    // of them.
    QTRY_COMPARE_WITH_TIMEOUT(NetDirWorkersAlive(), 0, 10000);
}

void TestLoopResults::resultsAndReasons_data()
{
    QTest::addColumn<int>("command");
    // An empty action means the command writes nothing to the log.
    QTest::addColumn<QString>("action"); // empty: not logged
    QTest::newRow("refresh") << int(cRefresh) << QString();
    QTest::newRow("lock") << int(cLock) << QStringLiteral("Login-Sperre > aktivieren");
    QTest::newRow("login data") << int(cSetLoginData) << QStringLiteral("Login-Daten > setzen");
    QTest::newRow("clear login data, two loops") << int(cClearLoginData) << QStringLiteral("Login-Daten > löschen");
    QTest::newRow("login mode") << int(cModeWindows) << QStringLiteral("Login-Mode > Windowslogin");
    QTest::newRow("login database") << int(cLoginDb) << QStringLiteral("Login-DB setzen > SRV:KURS");
    QTest::newRow("school book") << int(cBookOn) << QStringLiteral("Schulbuch-Login > Ja");
    QTest::newRow("query local databases") << int(cQuery) << QStringLiteral("lokale DBs abfragen");
    QTest::newRow("add local database") << int(cAdd) << QStringLiteral("lokale DB hinzufügen > KURS");
    QTest::newRow("remove local database") << int(cRemove) << QStringLiteral("lokale DB entfernen > KURS");
    QTest::newRow("client software") << int(cUpdateClient) << QStringLiteral("Client Software aktualisieren");
}

void TestLoopResults::resultsAndReasons()
{
    QFETCH(int, command);
    QFETCH(QString, action);
    Lab lab;
    // The scope guard restores PC03's permissions even when a check below returns early.
    QVERIFY(lab.DenyPC03());
    const auto allow = qScopeGuard([&] { lab.AllowPC03(); });
    // RunUnprivileged runs the lambda as another user and sets ran when it did. The lambda turns a
    // failed command or a wrong report count into text, so the mismatch appears in the single
    // comparison below.
    bool ran = false;
    // As root every folder can be searched: the loop runs as an ordinary user.
    const QString reported = RunUnprivileged(
        [command] {
            if (!Run(Command(command), AllRows) || Reports().size() != 1)
                return QStringLiteral("reports: %1").arg(Reports().size());
            return Lines(Reports().first());
        },
        &ran);
    QVERIFY(ran);
    QCOMPARE(reported, QStringLiteral("PC01|erledigt|\nPC02|offline|Freigabe nicht gefunden\n"
                                      "PC03|offline|Zugriff verweigert"));

    const QStringList log = lab.LogLines();
    if (action.isEmpty()) {
        QVERIFY2(log.isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
        return;
    }
    // Each log line has six tab-separated fields: the action in field 2, then name, result and
    // reason. The first two fields are not checked.
    QCOMPARE(log.size(), 3);
    const QStringList expected{PC1 + QStringLiteral("\terledigt\t"), PC2 + QStringLiteral("\toffline\tFreigabe nicht gefunden"),
                               PC3 + QStringLiteral("\toffline\tZugriff verweigert")};
    for (int i = 0; i < 3; ++i) {
        const QStringList fields = log.at(i).split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields.at(2), action);
        QCOMPARE(fields.mid(3).join(QLatin1Char('\t')), expected.at(i));
        QVERIFY(!log.at(i).contains(Password));
    }
}

void TestLoopResults::errorStopsLoopAndLaterComputersAreNotRun_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("action");
    QTest::newRow("login mode") << int(cModeWindows) << QStringLiteral("Login-Mode > Windowslogin");
    // The password reaches neither the reason nor the log.
    QTest::newRow("login data") << int(cSetLoginData) << QStringLiteral("Login-Daten > setzen");
}

void TestLoopResults::errorStopsLoopAndLaterComputersAreNotRun()
{
    QFETCH(int, command);
    QFETCH(QString, action);
    Lab lab;
    // PC02 gets a client folder, so it is online and reaches the write that fails.
    lab.AddComputer(PC2);
    // PC02's status file is a folder: writing it fails.
    QVERIFY(QDir().mkpath(lab.Client(PC2, QStringLiteral("WORK/QuendalStatus.ini"))));
    QString message;
    try {
        // The LabError's message becomes PC02's reason, and PC03 is reported with a fixed reason
        // without being run.
        Run(Command(command), AllRows);
    } catch (const LabError &e) {
        message = e.Message();
    }
    QVERIFY(!message.isEmpty());
    QCOMPARE(Reports().size(), 1);
    QCOMPARE(Lines(Reports().first()), QStringLiteral("PC01|erledigt|\nPC02|Fehler|%1\nPC03|nicht ausgeführt|Befehl abgebrochen")
                                           .arg(message));
    QCOMPARE(Reports().first().Action, action);
    // The computer after the error was not touched.
    QVERIFY(!QFileInfo::exists(lab.Client(PC3, QStringLiteral("WORK/QuendalStatus.ini"))));
    const QStringList log = lab.LogLines();
    QCOMPARE(log.size(), 3);
    // Line breaks in the message become spaces in the log, so each entry stays on one line.
    QVERIFY(log.at(1).endsWith(QStringLiteral("\tPC02\tFehler\t") + QString(message).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    QVERIFY(log.at(2).endsWith(QStringLiteral("\tPC03\tnicht ausgeführt\tBefehl abgebrochen")));
    QVERIFY(!log.join(QLatin1Char('\n')).contains(Password));
}

void TestLoopResults::workNotDoneIsAnErrorAndTheLoopGoesOn()
{
    Lab lab;
    lab.AddComputer(PC2);
    // Where PC02's database folder belongs stands a file: the copy cannot be made.
    QVERIFY(lab.Write(lab.Client(PC2, QStringLiteral("LokalDBs")), "not a folder"));
    QVERIFY(AddLocalDatabaseOnSelected(QStringLiteral("KURS"), AllRows, ComputerNames));
    QCOMPARE(Lines(Reports().value(0)),
             QStringLiteral("PC01|erledigt|\nPC02|Fehler|Ordner \"\\\\PC02\\VURUREV_PGM\\LokalDBs\" nicht gefunden\n"
                            "PC03|erledigt|"));
    QVERIFY(QFileInfo::exists(lab.Client(PC3, QStringLiteral("LokalDBs/DBs2Attach/KURS/Ready"))));
    QCOMPARE(lab.LogLines().size(), 3);
}

void TestLoopResults::noAnswerGivesTimeOutReason_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("serial") << 0;
    QTest::newRow("parallel") << DefaultParallelProbeWidth;
}

void TestLoopResults::noAnswerGivesTimeOutReason()
{
    QFETCH(int, width);
    Lab lab;
    lab.AddComputer(PC2);
    // The held PC02 cannot answer within 400 ms, and that number appears in its reason.
    NetworkTimeout = 400; // long enough for a folder on a busy disk
    ParallelProbeWidth = width;
    GatedCheck check({PC2});
    SetNetDirCheck(check.Make());
    QVERIFY(LockLoginOnSelected(AllRows, ComputerNames));
    // Opened only after the loop, so the held worker times out first and then finishes.
    check.Open();
    QCOMPARE(Lines(Reports().value(0)), QStringLiteral("PC01|erledigt|\nPC02|offline|keine Antwort in 400 ms\nPC03|erledigt|"));
    // PC02 gets no config file, while PC03 after it does.
    QVERIFY(!QFileInfo::exists(lab.Client(PC2, QStringLiteral("WORK/ActiveConfig.ini"))));
    QVERIFY(QFileInfo::exists(lab.Client(PC3, QStringLiteral("WORK/ActiveConfig.ini"))));
}

void TestLoopResults::parallelProbeAsksAgainOnlyThoseThatAnswered()
{
    Lab lab;
    lab.AddComputer(PC2);
    NetworkTimeout = 400; // long enough for a folder on a busy disk
    GatedCheck check({PC2});
    SetNetDirCheck(check.Make());
    // Default parallel width with PC02 held: PC01 and PC03 answer the probe, PC02 does not.
    QVERIFY(LockLoginOnSelected(AllRows, ComputerNames));
    // Once in parallel, then before and after the command at its turn.
    QCOMPARE(check.AskedFor(PC1), 3);
    QCOMPARE(check.AskedFor(PC3), 3);
    // No answer in parallel: offline at its turn without being asked (and waited for) again.
    QCOMPARE(check.AskedFor(PC2), 1);
    check.Open();

    // Serially the silent computer is waited for before and after the command.
    ParallelProbeWidth = 0;
    GatedCheck serial({PC2});
    SetNetDirCheck(serial.Make());
    QVERIFY(LockLoginOnSelected(AllRows, ComputerNames));
    // Serially every computer is asked only before and after its command. The held PC02 times out
    // both times, and each counts.
    QCOMPARE(serial.AskedFor(PC1), 2);
    QCOMPARE(serial.AskedFor(PC2), 2);
}

void TestLoopResults::hostileNamesStayOffline_data()
{
    QTest::addColumn<QString>("recordFile");
    QTest::addColumn<QString>("target"); // where the name's share would lead, below the lab folder
    // Names that would lead to the lab's parent folder, out of the share root through a path, or
    // to a reserved device name.
    QTest::newRow("parent folder") << "...ini" << "VURUREV_PGM";
    QTest::newRow("path in the name") << "x\\..\\..\\evil.ini" << "evil/VURUREV_PGM";
    QTest::newRow("reserved device name") << "CON.ini" << "unc/CON/VURUREV_PGM";
}

void TestLoopResults::hostileNamesStayOffline()
{
    QFETCH(QString, recordFile);
    QFETCH(QString, target);
    FakeLab lab;
    const QString root = QFileInfo(lab.Prog).path();
    // chopped(4) drops ".ini" to get the computer name.
    const QString name = recordFile.chopped(4);
    QVERIFY(lab.Write(lab.ComputerRecord(recordFile), QStringLiteral("[%1]\r\n").arg(name).toLatin1()));
    // A folder waits where the name would lead: nothing may be written there.
    QVERIFY(QDir().mkpath(root + QLatin1Char('/') + target));
    // unc/x exists so the path name's first part resolves.
    QVERIFY(QDir().mkpath(lab.Unc + QStringLiteral("/x")));
    LoadComputerAndUserLists();
    // Loading refuses such names, so the list stays empty.
    QVERIFY(ComputerNames.isEmpty()); // never listed
    // Given such a name anyway, the loop still writes nothing where it leads.
    ComputerNames = QStringList{name};
    // The row is built by hand so the loop can be given the name anyway.
    ComputerRows = {ListRow{name, QStringList(ComputerSubItemCount, UnknownText), -1}};
    Reports().clear();
    ComputerListView.LoopEnded = [](const LoopReport &r) { Reports() << r; };
    // Width 0 runs serially and the default width runs the parallel probe; both must refuse the
    // name.
    for (int width : {0, DefaultParallelProbeWidth}) {
        ParallelProbeWidth = width;
        QVERIFY(LockLoginOnSelected({QStringLiteral("0")}, ComputerNames));
        QCOMPARE(Lines(Reports().last()), name + QStringLiteral("|offline|Freigabe nicht gefunden"));
        QVERIFY(!QFileInfo::exists(root + QLatin1Char('/') + target + QStringLiteral("/WORK")));
        // The row's status stays at the never-online text, so the name was never treated as
        // reachable.
        QCOMPARE(ComputerRows.at(0).SubItems.at(ccStatus), QStringLiteral("never been online!"));
    }
}

void TestLoopResults::zeroTimeOutIsRefusedAtTheFirstComputer_data()
{
    // Reuses the serial and parallel rows.
    noAnswerGivesTimeOutReason_data();
}

void TestLoopResults::zeroTimeOutIsRefusedAtTheFirstComputer()
{
    QFETCH(int, width);
    Lab lab;
    // A zero time-out makes the check throw at PC01. The other two are reported as not run, and
    // PC01 gets no config file.
    NetworkTimeout = 0;
    ParallelProbeWidth = width;
    QString message;
    try {
        LockLoginOnSelected(AllRows, ComputerNames);
    } catch (const LabError &e) {
        message = e.Message();
    }
    QCOMPARE(message, QStringLiteral("NetDirectoryExists: timeout cannot be 0. (NetDirTest, Zeile 65)"));
    QCOMPARE(Lines(Reports().value(0)), QStringLiteral("PC01|Fehler|%1\nPC02|nicht ausgeführt|Befehl abgebrochen\n"
                                                       "PC03|nicht ausgeführt|Befehl abgebrochen").arg(message));
    QVERIFY(!QFileInfo::exists(lab.Client(PC1, QStringLiteral("WORK/ActiveConfig.ini"))));
}

void TestLoopResults::startUpRefreshIsNeitherUserStartedNorLogged()
{
    Lab lab;
    // The start-up refresh reports as neither user-started nor a command, and writes no log line.
    QVERIFY(RefreshAllComputers(ComputerNames));
    QCOMPARE(Reports().size(), 1);
    QVERIFY(!Reports().first().UserStarted);
    QVERIFY(!Reports().first().Command);
    QCOMPARE(Lines(Reports().first()), QStringLiteral("PC01|erledigt|\nPC02|offline|Freigabe nicht gefunden\nPC03|erledigt|"));
    QVERIFY(lab.LogLines().isEmpty());

    // A refresh of selected rows is user-started and carries its action label.
    QVERIFY(RefreshSelectedComputers({QStringLiteral("1")}, ComputerNames));
    QVERIFY(Reports().last().UserStarted);
    QCOMPARE(Reports().last().Action, QStringLiteral("Infos aktuallisieren"));
}

void TestLoopResults::resultsComeOneByOneInLoopOrder()
{
    Lab lab;
    QStringList seen;
    // Both hooks write into one list, so the order of results and row changes can be checked.
    ComputerListView.ComputerResultReady = [&](const ComputerResult &r) { seen << r.Name + QLatin1Char('|') + r.Result; };
    ComputerListView.RowChanged = [&](int row) { seen << QStringLiteral("row %1").arg(row); };
    // Rows are given as 2 then 1, and the loop follows that order, PC03 before PC02, not list
    // order.
    QVERIFY(QueryLocalDatabasesOnSelected({QStringLiteral("2"), QStringLiteral("1")}, ComputerNames));
    // A computer's result comes after its last row change and before the next computer's.
    QCOMPARE(seen.filter(QStringLiteral("|")), QStringList({u"PC03|erledigt"_s, u"PC02|offline"_s}));
    QVERIFY(seen.indexOf(u"PC03|erledigt"_s) > seen.lastIndexOf(u"row 2"_s));
    QVERIFY(seen.indexOf(u"PC03|erledigt"_s) < seen.indexOf(u"row 1"_s));
    QCOMPARE(Lines(Reports().value(0)), QStringLiteral("PC03|erledigt|\nPC02|offline|Freigabe nicht gefunden"));
}

QTEST_GUILESS_MAIN(TestLoopResults)
#include "tst_loopresults.moc"
