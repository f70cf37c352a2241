/*
 * Runs the built labctl program as a child process against a fake lab in a temporary folder, and
 * checks its exit codes, its tab-separated or JSON output, its stderr messages and the files it
 * leaves. commandOnRoom builds two identical labs, runs labctl on one and the window's routine in
 * this process on the other, then compares both labs after evening out time stamps, the log and
 * lab root paths. Other tests check that dry runs, usage errors and help leave the lab untouched,
 * and that texts read from disk cannot break the listing. The last test checks that writes to one
 * record file from this process and from labctl processes all survive. Routines run in this
 * process read globals filled by LoadStartupState, so tests that use them set the UNC root back to
 * DefaultUNCRoot afterwards.
 */
#include "app/GlobalVar.h"
#include "app/StartupState.h"
#include "computers/ComputerCommandFiles.h"
#include "computers/ComputerCommands.h"
#include "computers/ComputerList.h"
#include "computers/ComputerRefresh.h"
#include "computers/LocalDatabases.h"
#include "platform/HostPath.h"
#include "platform/Process.h"
#include "util/ActionLog.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// labctl, the built program, on a fake lab: its program folder with Settings.ini,
// Groups.ini and record files, and an UNC root in which each lab computer is a
// folder. Room 1 ("EDV-Saal 1") holds PC01, which answers, and PC02, which does not;
// PC03 in room 2 answers too.
namespace {
// The name of room 1 as written in Groups.ini, passed to --room.
const QString Room1 = QStringLiteral("EDV-Saal 1");

// Writes bytes to path after creating its parent folders; false if the open fails or the write
// falls short.
bool Write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An unreadable or missing file reads as empty.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the fake lab in its own temporary folder, removed with the Lab, so two Labs never share a
// file.
class Lab {
public:
    Lab()
    {
        // The program folder and the UNC root both lie below one root, so Snapshot covers both.
        Prog = FDir.path() + QStringLiteral("/prog");
        Unc = FDir.path() + QStringLiteral("/unc");
        QDir().mkpath(Unc);
        // Settings.ini points UNCRoot at the fake UNC folder and ORVAServerPfad at prog/ORVA, so
        // labctl and the routines reach only files below this lab.
        const QByteArray settings = "[GENERAL]\r\nUNCRoot=" + Unc.toUtf8()
            + "\r\nNetworkTimeout=2000\r\nClientORVAPath=VURUREV_PGM\r\nClientDBPath=VURUREV_PGM\\LokalDBs\r\n"
              "ClientSchoolBookPath=C$\\Users\\Public\\KEZData\r\nORVAServerPfad=" + Prog.toUtf8() + "/ORVA\r\n"
              "ServerInstance=SRV\r\nLoginName=kez\r\nLoginPWD=zqy\r\nPCLoginName=0\r\nPCLoginPWD=0\r\n";
        Write(Prog + QStringLiteral("/Settings.ini"), settings);
        Write(Prog + QStringLiteral("/Groups.ini"),
              "[Rooms]\r\nRoom1=EDV-Saal 1\r\nRoom2=EDV-Saal 2\r\n[Classes]\r\nClass1=2AK\r\n");
        // One record file per computer, holding a section named after it with its room number.
        for (const auto &[pc, room] : {std::pair{"PC01", 1}, std::pair{"PC02", 1}, std::pair{"PC03", 2}})
            Write(Prog + QStringLiteral("/Computers/%1.ini").arg(QLatin1String(pc)),
                  QStringLiteral("[%1]\r\nRoom=%2\r\n").arg(QLatin1String(pc)).arg(room).toLatin1());
        // Only PC01 and PC03 get a client folder and share below the UNC root; PC02 has none,
        // which is why runs report it offline.
        for (const QString &pc : {QStringLiteral("PC01"), QStringLiteral("PC03")}) {
            QDir().mkpath(Client(pc));
            Write(Client(pc, QStringLiteral("WORK/OK.TXT")), "");
            QDir().mkpath(Unc + QLatin1Char('/') + pc + QStringLiteral("/C$/Users/Public/KEZData"));
        }
        // The lab provides one client database, KURS, an update file, and two server databases,
        // KURS and TEST; KEZ.INI offers only SRV:KURS, which databasesJson expects as the one
        // allowed.
        Write(Prog + QStringLiteral("/ClientDBs/KURS/kurs.mdf"), "data");
        Write(Prog + QStringLiteral("/ORVAUpdate/neu.dll"), "dll");
        Write(Prog + QStringLiteral("/DataUpdate/lessons.dat"), "lessons");
        QDir().mkpath(Prog + QStringLiteral("/ServerDBs/KURS"));
        QDir().mkpath(Prog + QStringLiteral("/ServerDBs/TEST"));
        Write(Prog + QStringLiteral("/ORVA/KEZ.INI"),
              "[KEZ\\KEZSETUPINFO]\r\nDBINSTANCE=SRV\r\n[KEZ\\ALIASNAMES]\r\nALIAS0=SRV:KURS\r\n");
    }

    QString Root() const { return FDir.path(); }
    // For example, Client("PC01", "WORK/OK.TXT") gives <unc>/PC01/VURUREV_PGM/WORK/OK.TXT; with no
    // rest it gives the client folder itself.
    QString Client(const QString &pc, const QString &rest = QString()) const
    {
        return Unc + QLatin1Char('/') + pc + QStringLiteral("/VURUREV_PGM") + (rest.isEmpty() ? QString() : QLatin1Char('/') + rest);
    }
    QString Record(const QString &pc) const { return Prog + QStringLiteral("/Computers/") + pc + QStringLiteral(".ini"); }
    QString Log() const { return Prog + QLatin1Char('/') + ActionLogFileName; }

    // Every file and folder below the lab, relative path -> content ("<dir>" for a folder).
    QMap<QString, QByteArray> Snapshot() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(FDir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo fi(it.next());
            // Keys are relative to the lab root, so snapshots of two labs in different temporary
            // folders can be compared key by key.
            const QString rel = QDir(FDir.path()).relativeFilePath(fi.filePath());
            files.insert(rel, fi.isDir() ? QByteArray("<dir>") : Read(fi.filePath()));
        }
        return files;
    }

    QString Prog;
    QString Unc;

private:
    // Constructed before the constructor body runs, so the body can use its path even though the
    // member is declared after Prog and Unc.
    QTemporaryDir FDir;
};

// Exit stays -1, and both outputs empty, when labctl does not finish normally in time.
struct Run {
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
};

// Always puts --program-folder with the lab's program folder ahead of the given arguments;
// LAB_BIN_DIR names the folder that holds the built program.
Run Labctl(const Lab &lab, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(LAB_BIN_DIR "/labctl"), QStringList{QStringLiteral("--program-folder"), lab.Prog} + args);
    Run run;
    // Waits up to 120 seconds; a timeout or a crash returns the default Run.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.Exit = p.exitCode();
    run.Out = p.readAllStandardOutput();
    run.Err = p.readAllStandardError();
    return run;
}

// Time stamps differ between two runs; everything else must not.
QMap<QString, QByteArray> WithoutStamps(QMap<QString, QByteArray> files)
{
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression stamp(QStringLiteral("LastTimeOnline=[^\r\n]*"));
    for (auto it = files.begin(); it != files.end(); ++it)
        it.value() = QString::fromLatin1(it.value()).replace(stamp, QStringLiteral("LastTimeOnline=*")).toLatin1();
    return files;
}

// The window's routine for the same command, run in this process on lab.
void RunWindowRoutine(const QString &command, const Lab &lab)
{
    // Loads this lab's settings into the process globals the routines read, among them
    // ComputerNames and SqlLoginName, as the window does when it starts.
    const StartupState state = LoadStartupState(lab.Prog, QStringLiteral("LabManager"));
    // Selects the first two entries of ComputerNames; the comparison with labctl run on --room
    // EDV-Saal 1 expects these to be PC01 and PC02.
    const QStringList rows{QStringLiteral("0"), QStringLiteral("1")};
    // A reference to the global list, so the routines get the names just loaded.
    const QStringList &n = ComputerNames;
    const LoginRadios radios{state.Page.LoginUserRadio, state.Page.LoginPwdRadio};
    if (command == QLatin1String("lock"))
        LockLoginOnSelected(rows, n);
    else if (command == QLatin1String("unlock"))
        UnlockLoginOnSelected(rows, n);
    else if (command == QLatin1String("set"))
        SetLoginDataOnSelected(SqlLoginName, SqlLoginPassword, radios, rows, n);
    else if (command == QLatin1String("clear"))
        DeleteLoginDataOnSelected(radios, rows, n);
    else if (command == QLatin1String("windows"))
        SetLoginModeOnSelected(1, rows, n);
    else if (command == QLatin1String("standard"))
        SetLoginModeOnSelected(2, rows, n);
    else if (command == QLatin1String("none"))
        SetLoginModeOnSelected(0, rows, n);
    else if (command == QLatin1String("login db"))
        SetLoginDatabaseOnSelected(QStringLiteral("SRV:KURS"), rows, n);
    else if (command == QLatin1String("book on"))
        EnableSchoolBookLoginOnSelected(rows, n);
    else if (command == QLatin1String("book off"))
        DisableSchoolBookLoginOnSelected(rows, n);
    else if (command == QLatin1String("query"))
        QueryLocalDatabasesOnSelected(rows, n);
    else if (command == QLatin1String("add"))
        AddLocalDatabaseOnSelected(QStringLiteral("KURS"), rows, n);
    else if (command == QLatin1String("remove"))
        RemoveLocalDatabaseOnSelected(QStringLiteral("KURS"), rows, n);
    else if (command == QLatin1String("software"))
        UpdateClientSoftwareOnSelected(rows, n);
    else if (command == QLatin1String("refresh"))
        RefreshSelectedComputers(rows, n);
    // Without this, later tests in this process would keep using this lab's UNC root, whose folder
    // is removed once its Lab is destroyed.
    SetUNCRoot(DefaultUNCRoot);
}

QStringList Lines(const QByteArray &out)
{
    // Empty pieces are dropped, so a trailing newline adds no empty line; a '\r' before '\n' would
    // stay on the line.
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

class TestLabctl : public QObject {
    Q_OBJECT
private slots:
    void commandOnRoom_data();
    void commandOnRoom();
    void dryRunChangesNothing_data();
    void dryRunChangesNothing();
    void dryRunOnFreshFolder_data();
    void dryRunOnFreshFolder();
    void usageErrorChangesNothing_data();
    void usageErrorChangesNothing();
    void computersJson();
    void textsFromDiskStayInTheirField();
    void resultsJson();
    void allowAndDeny_data();
    void allowAndDeny();
    void databasesJson();
    void help_data();
    void help();
    void windowAndLabctlAtOnce();
};

void TestLabctl::commandOnRoom_data()
{
    QTest::addColumn<QString>("routine"); // the window's routine for the same command
    QTest::addColumn<QStringList>("args"); // after the targets
    QTest::addColumn<QString>("prepare"); // client-relative file made on PC01 first
    QTest::addColumn<QString>("present"); // client-relative, on PC01 afterwards
    QTest::addColumn<QString>("absent");
    QTest::addColumn<QString>("key"); // status and record key on PC01
    QTest::addColumn<QString>("value");
    const QString lock = QStringLiteral("WORK/ActiveConfig.ini");
    const QString lessons = QStringLiteral("KEZSchoolbookLessons.xml");
    const QString off = QStringLiteral("xKEZSchoolbookLessons.xml");
    const QString list = QStringLiteral("WORK/LocalDBs.ini");
    // For example, unlock first makes WORK/ActiveConfig.ini on PC01 in both labs and expects it
    // gone afterwards.
    QTest::newRow("lock") << "lock" << QStringList{"lock"} << "" << lock << "" << "" << "";
    QTest::newRow("unlock") << "unlock" << QStringList{"unlock"} << lock << "" << lock << "" << "";
    QTest::newRow("login-data") << "set" << QStringList{"login-data"} << "" << "" << "" << "ActiveAliasUser" << "kez";
    QTest::newRow("login-data --clear") << "clear" << QStringList{"login-data", "--clear"} << "" << "" << ""
                                        << "ActiveAlias" << "";
    QTest::newRow("login-mode windows") << "windows" << QStringList{"login-mode", "windows"} << "" << "" << ""
                                        << "ActiveLoginMode" << "WINDOWS";
    QTest::newRow("login-mode standard") << "standard" << QStringList{"login-mode", "standard"} << "" << "" << ""
                                         << "ActiveLoginMode" << "STANDARD";
    QTest::newRow("login-mode none") << "none" << QStringList{"login-mode", "none"} << "" << "" << ""
                                     << "ActiveLoginMode" << "";
    QTest::newRow("login-db") << "login db" << QStringList{"login-db", "SRV:KURS"} << "" << "" << ""
                              << "ActiveAlias" << "SRV:KURS";
    // schoolbook on must rename xKEZSchoolbookLessons.xml to KEZSchoolbookLessons.xml, and
    // schoolbook off the other way round.
    QTest::newRow("schoolbook on") << "book on" << QStringList{"schoolbook", "on"} << off << lessons << off << "" << "";
    QTest::newRow("schoolbook off") << "book off" << QStringList{"schoolbook", "off"} << lessons << off << lessons << "" << "";
    // query-dbs starts from a LocalDBs.ini on PC01 and must leave none behind; add-db and
    // remove-db start the same way.
    QTest::newRow("query-dbs") << "query" << QStringList{"query-dbs"} << list << "" << list << "" << "";
    QTest::newRow("add-db") << "add" << QStringList{"add-db", "KURS"} << list << "LokalDBs/DBs2Attach/KURS/Ready" << list
                            << "" << "";
    QTest::newRow("remove-db") << "remove" << QStringList{"remove-db", "KURS"} << list << "WORK/Detach.ini" << list
                               << "" << "";
    QTest::newRow("update-client") << "software" << QStringList{"update-client"} << "" << "neu.dll" << "" << "" << "";
    // WORK/OK.TXT already exists from the Lab, so this row checks that it is still there.
    QTest::newRow("computers") << "refresh" << QStringList{"computers"} << "" << "WORK/OK.TXT" << "" << "" << "";
}

// The same files as the window's routine writes on the same lab, PC02 untouched, exit 1.
void TestLabctl::commandOnRoom()
{
    QFETCH(QString, routine);
    QFETCH(QStringList, args);
    QFETCH(QString, prepare);
    QFETCH(QString, present);
    QFETCH(QString, absent);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // Two labs built alike: one for labctl, one for the routine run in this process.
    Lab cli, window;
    // The prepared file goes into both labs, so their starting states stay equal.
    for (const Lab *lab : {&cli, &window}) {
        if (!prepare.isEmpty())
            QVERIFY(Write(lab->Client(QStringLiteral("PC01"), prepare), "x"));
    }
    const QByteArray offlineRecord = Read(cli.Record(QStringLiteral("PC02")));

    // Targets follow the command, then its own arguments; for example {"login-mode", "windows"}
    // becomes login-mode --room "EDV-Saal 1" windows.
    QStringList full{args.first(), QStringLiteral("--room"), Room1};
    full += args.mid(1);
    const Run run = Labctl(cli, full);
    // Runs after labctl has finished, so the two never share the process's globals.
    RunWindowRoutine(routine, window);

    // Exit 1 goes with PC02 not answering; textsFromDiskStayInTheirField, which targets PC01
    // alone, expects 0.
    QCOMPARE(run.Exit, 1);
    QVERIFY2(run.Err.isEmpty(), run.Err.constData());
    if (!present.isEmpty())
        QVERIFY2(QFileInfo::exists(cli.Client(QStringLiteral("PC01"), present)), qPrintable(present));
    if (!absent.isEmpty())
        QVERIFY2(!QFileInfo::exists(cli.Client(QStringLiteral("PC01"), absent)), qPrintable(absent));
    if (!key.isEmpty()) {
        // The leading '\n' and trailing "\r\n" make the key match a whole line; for example
        // "\nActiveLoginMode=WINDOWS\r\n", while an empty value expects "ActiveLoginMode=\r\n".
        const QByteArray line = '\n' + key.toLatin1() + '=' + value.toLatin1() + "\r\n";
        // The value must be in both PC01's status file and its record file in the program folder.
        QVERIFY(Read(cli.Client(QStringLiteral("PC01"), QStringLiteral("WORK/QuendalStatus.ini"))).contains(line));
        QVERIFY(Read(cli.Record(QStringLiteral("PC01"))).contains(line));
    }
    // The computer that did not answer and the other room are untouched.
    QVERIFY(!QFileInfo::exists(cli.Unc + QStringLiteral("/PC02")));
    QCOMPARE(Read(cli.Record(QStringLiteral("PC02"))), offlineRecord);
    QCOMPARE(Read(cli.Record(QStringLiteral("PC03"))), QByteArray("[PC03]\r\nRoom=2\r\n"));
    // Byte for byte what the window's routine leaves, but for the time stamps.
    QMap<QString, QByteArray> cliFiles = WithoutStamps(cli.Snapshot());
    QMap<QString, QByteArray> windowFiles = WithoutStamps(window.Snapshot());
    // The log differs in its time stamps and user; its lines are checked apart.
    windowFiles.remove(QStringLiteral("prog/") + ActionLogFileName);
    cliFiles.remove(QStringLiteral("prog/") + ActionLogFileName);
    // Paths inside the files name the lab they belong to.
    for (auto it = windowFiles.begin(); it != windowFiles.end(); ++it)
        it.value().replace(window.Root().toUtf8(), cli.Root().toUtf8());
    // Keys are compared first, so a missing or extra file fails with the list of paths rather than
    // a single content mismatch.
    QCOMPARE(cliFiles.keys(), windowFiles.keys());
    for (auto it = cliFiles.begin(); it != cliFiles.end(); ++it)
        QVERIFY2(it.value() == windowFiles.value(it.key()), qPrintable(it.key()));

    const QStringList lines = Lines(run.Out);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith(QLatin1String("PC01\t")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(QLatin1String("PC02\t")), qPrintable(lines.at(1)));
    // The status text of refresh varies, so for it only the computer names at the start of each
    // line are checked.
    if (routine != QLatin1String("refresh")) {
        QCOMPARE(lines.at(0), QStringLiteral("PC01\terledigt"));
        QCOMPARE(lines.at(1), QStringLiteral("PC02\toffline\tFreigabe nicht gefunden"));
    }

    // The log holds what the window's routine logs, as the user who ran labctl.
    const auto logLines = [](const Lab &lab) {
        // Drops each line's first tab field, the time stamp, and keeps the rest for comparison.
        QStringList lines = QString::fromUtf8(Read(lab.Log())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &line : lines)
            line = line.section(QLatin1Char('\t'), 1);
        return lines;
    };
    const QStringList logged = logLines(cli);
    QCOMPARE(logged, logLines(window));
    if (routine == QLatin1String("refresh")) {
        // Refreshing computers logs nothing.
        QVERIFY(logged.isEmpty());
    } else {
        QVERIFY2(logged.size() == 2, qPrintable(logged.join(QLatin1Char('|'))));
        // The second field is the user running the process; labctl and the in-process routine
        // share it here.
        QVERIFY(logged.at(0).startsWith(RunningUserName() + QLatin1Char('\t')));
        // The trailing tab leaves an empty reason field when the result is done.
        QVERIFY2(logged.at(0).endsWith(QStringLiteral("\tPC01\terledigt\t")), qPrintable(logged.at(0)));
        QVERIFY2(logged.at(1).endsWith(QStringLiteral("\tPC02\toffline\tFreigabe nicht gefunden")), qPrintable(logged.at(1)));
    }
}

void TestLabctl::dryRunChangesNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("change"); // a path part the PC01 listing must name
    // The rows reach their targets by names, by --room or by --all.
    QTest::newRow("lock") << QStringList{"lock", "PC01", "PC02"} << "WORK/ActiveConfig.ini";
    QTest::newRow("login-data") << QStringList{"login-data", "--room", Room1} << "[GENERAL] ActiveAliasPwd";
    QTest::newRow("login-mode") << QStringList{"login-mode", "--all", "standard"} << "[GENERAL] ActiveLoginMode";
    QTest::newRow("schoolbook") << QStringList{"schoolbook", "PC01", "PC02", "off"} << "[PC01] SchoolBookLogin";
    QTest::newRow("query-dbs") << QStringList{"query-dbs", "PC01", "PC02"} << "LastTimeOnline";
    QTest::newRow("add-db") << QStringList{"add-db", "PC01", "PC02", "KURS"} << "DBs2Attach/KURS/Ready";
    QTest::newRow("remove-db") << QStringList{"remove-db", "PC01", "PC02", "KURS"} << "WORK/Detach.ini";
    QTest::newRow("update-client") << QStringList{"update-client", "PC01", "PC02"} << "VURUREV_PGM";
    QTest::newRow("computers") << QStringList{"computers"} << "LastTimeOnline";
    QTest::newRow("allow") << QStringList{"allow", "TEST"} << "[KEZ\\ALIASNAMES]";
    QTest::newRow("deny") << QStringList{"deny", "KURS"} << "[KEZ\\ALIASNAMES]";
}

// Nothing anywhere changes, no log line, not even the data folders a start makes
// (Users is missing); what would change on PC01 is listed below its line.
void TestLabctl::dryRunChangesNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, change);
    Lab lab;
    // Gives PC01 a lessons file, so that schoolbook off has something that would change.
    QVERIFY(Write(lab.Client(QStringLiteral("PC01"), QStringLiteral("KEZSchoolbookLessons.xml")), "S"));
    // A computer set up before: what depends on a folder made in the same run cannot
    // be foreseen, since a dry run makes none.
    QVERIFY(QDir().mkpath(lab.Client(QStringLiteral("PC01"), QStringLiteral("LokalDBs"))));
    const auto before = lab.Snapshot();
    const Run run = Labctl(lab, QStringList{QStringLiteral("--dry-run")} + args);
    // The snapshot covers both the program folder and the UNC root.
    QCOMPARE(lab.Snapshot(), before);
    QVERIFY(!QFileInfo::exists(lab.Log()));
    // Both 0 and 1 are accepted, since exit 1 follows from PC02 not answering and not every row
    // targets it.
    QVERIFY2(run.Exit == 0 || run.Exit == 1, run.Err.constData());
    const QString out = QString::fromUtf8(run.Out);
    QVERIFY2(out.contains(change), qPrintable(out));
    // Changes are listed only under a computer that answered.
    const qsizetype pc02 = out.indexOf(QLatin1String("PC02\t"));
    if (pc02 >= 0) {
        // The second line of the text starting at PC02's line, which is the line that follows it.
        const QString after = out.mid(pc02).section(QLatin1Char('\n'), 1, 1);
        QVERIFY2(!after.startsWith(QLatin1String("  ")), qPrintable(out));
    }
}

void TestLabctl::dryRunOnFreshFolder_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("databases") << QStringList{"databases"};
    QTest::newRow("computers") << QStringList{"computers"};
    QTest::newRow("lock all") << QStringList{"lock", "--all"};
}

// The first start in a folder writes Settings.ini, Groups.ini and the data folders;
// a dry run there leaves the folder as it is.
void TestLabctl::dryRunOnFreshFolder()
{
    QFETCH(QStringList, args);
    Lab lab;
    // Removing both files makes the program folder look as it does before a first start.
    QVERIFY(QFile::remove(lab.Prog + QStringLiteral("/Groups.ini")));
    QVERIFY(QFile::remove(lab.Prog + QStringLiteral("/Settings.ini")));
    const auto before = lab.Snapshot();
    const Run run = Labctl(lab, QStringList{QStringLiteral("--dry-run")} + args);
    // The exit code is checked before the snapshot, so a crash shows its stderr instead of a
    // snapshot difference.
    QVERIFY2(run.Exit == 0 || run.Exit == 1, run.Err.constData());
    QCOMPARE(lab.Snapshot(), before);
}

void TestLabctl::usageErrorChangesNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message"); // part of the German message on stderr
    QTest::newRow("no command") << QStringList{} << "Kein Befehl";
    QTest::newRow("unknown command") << QStringList{"reboot", "PC01"} << "Unbekannter Befehl";
    QTest::newRow("unknown option") << QStringList{"lock", "PC01", "--force"} << "Unbekannte Option";
    QTest::newRow("room without name") << QStringList{"lock", "--room"} << "braucht einen Wert";
    QTest::newRow("no target") << QStringList{"lock"} << "kein Ziel";
    // The message quotes the unknown name; the first name given, PC01, is known.
    QTest::newRow("unknown computer") << QStringList{"lock", "PC01", "PC09"} << "Unbekannter Computer \"PC09\"";
    QTest::newRow("computer as path") << QStringList{"lock", "../prog/Computers/PC01"} << "Unbekannter Computer";
    // The message shows the line break as '?', so the name cannot split the message across lines.
    QTest::newRow("computer with line break") << QStringList{"lock", "PC01\nPC02"} << "Unbekannter Computer \"PC01?PC02\"";
    QTest::newRow("unknown room") << QStringList{"lock", "--room", "EDV-Saal 9"} << "Unbekannter Raum";
    QTest::newRow("all with names") << QStringList{"lock", "--all", "PC01"} << "--all steht allein";
    QTest::newRow("bad login mode") << QStringList{"login-mode", "PC01", "kiosk"} << "unbekannter Login-Mode";
    QTest::newRow("missing on/off") << QStringList{"schoolbook", "PC01", "PC02", "vielleicht"} << "on oder off";
    QTest::newRow("login db not offered") << QStringList{"login-db", "PC01", "SRV:FREMD"} << "nicht angeboten";
    QTest::newRow("unknown client db") << QStringList{"add-db", "PC01", "FREMD"} << "unbekannte Client-Datenbank";
    // A name that climbs out of the database folder is rejected like the one with a line break
    // below.
    QTest::newRow("db outside the folder") << QStringList{"remove-db", "PC01", "..\\..\\Settings.ini"}
                                           << "ungültiger Datenbankname";
    QTest::newRow("db with line break") << QStringList{"remove-db", "PC01", "KURS\r\nALIAS9=X"} << "ungültiger Datenbankname";
    QTest::newRow("unknown server db") << QStringList{"allow", "FREMD"} << "unbekannte Server-Datenbank";
    QTest::newRow("server db as path") << QStringList{"deny", "../ServerDBs/KURS"} << "ungültiger Datenbankname";
    QTest::newRow("clear on lock") << QStringList{"lock", "PC01", "--clear"} << "--clear";
    QTest::newRow("targets for databases") << QStringList{"databases", "--all"} << "--all";
    // This row passes its own --program-folder after the one Labctl adds, pointing at a folder
    // that does not exist.
    QTest::newRow("missing program folder") << QStringList{"--program-folder", "/nonexistent/labctl", "computers"}
                                            << "Programmordner";
}

void TestLabctl::usageErrorChangesNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    Lab lab;
    // A fresh program folder would get Settings.ini, Groups.ini and its data folders at start.
    QVERIFY(QFile::remove(lab.Prog + QStringLiteral("/Groups.ini")));
    QVERIFY(QFile::remove(lab.Prog + QStringLiteral("/Settings.ini")));
    const auto before = lab.Snapshot();
    const Run run = Labctl(lab, args);
    // Exit 2 marks a usage error; nothing goes to stdout, and stderr carries the German message.
    QCOMPARE(run.Exit, 2);
    QVERIFY(run.Out.isEmpty());
    QVERIFY2(QString::fromUtf8(run.Err).contains(message), run.Err.constData());
    QCOMPARE(lab.Snapshot(), before);
}

void TestLabctl::computersJson()
{
    Lab lab;
    // PC01 gets a status file, a database list and a lessons file, so every field of its JSON
    // object has a value.
    QVERIFY(Write(lab.Client(QStringLiteral("PC01"), QStringLiteral("WORK/QuendalStatus.ini")),
                  "[GENERAL]\r\nActiveAlias=SRV:KURS\r\n"));
    QVERIFY(Write(lab.Client(QStringLiteral("PC01"), QStringLiteral("WORK/LocalDBs.ini")), "KURS\r\nTEST\r\n"));
    QVERIFY(Write(lab.Client(QStringLiteral("PC01"), QStringLiteral("KEZSchoolbookLessons.xml")), "S"));
    const Run run = Labctl(lab, {QStringLiteral("--json"), QStringLiteral("computers")});
    QCOMPARE(run.Exit, 1);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(run.Out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, run.Out.constData());
    const QJsonArray list = doc.array();
    // All three computers, in list order, PC01 first.
    QCOMPARE(list.size(), 3);
    const QJsonObject pc1 = list.at(0).toObject();
    QCOMPARE(pc1.value(QStringLiteral("name")).toString(), QStringLiteral("PC01"));
    QCOMPARE(pc1.value(QStringLiteral("room")).toInt(), 1);
    QCOMPARE(pc1.value(QStringLiteral("online")).toBool(), true);
    QVERIFY(pc1.value(QStringLiteral("status")).toString().startsWith(QLatin1String("online (")));
    QVERIFY(pc1.value(QStringLiteral("lastTimeOnline")).isString());
    QCOMPARE(pc1.value(QStringLiteral("schoolBookLogin")), QJsonValue(true));
    QCOMPARE(pc1.value(QStringLiteral("loginDatabase")).toString(), QStringLiteral("SRV:KURS"));
    QCOMPARE(pc1.value(QStringLiteral("localDatabases")).toArray(), QJsonArray({QStringLiteral("KURS"), QStringLiteral("TEST")}));
    const QJsonObject pc2 = list.at(1).toObject();
    QCOMPARE(pc2.value(QStringLiteral("name")).toString(), QStringLiteral("PC02"));
    QCOMPARE(pc2.value(QStringLiteral("online")).toBool(), false);
    // PC02 has no client folder, so its status says it has never been online.
    QCOMPARE(pc2.value(QStringLiteral("status")).toString(), QStringLiteral("never been online!"));
    // These fields are null, not missing or empty, for a computer that did not answer;
    // localDatabases is an empty array instead.
    for (const char *key : {"version", "lastTimeOnline", "schoolBookLogin", "loginDatabase"})
        QVERIFY2(pc2.value(QLatin1String(key)).isNull(), key);
    QCOMPARE(pc2.value(QStringLiteral("localDatabases")).toArray(), QJsonArray());
    QCOMPARE(list.at(2).toObject().value(QStringLiteral("room")).toInt(), 2);
}

// A lab computer writes its files as it likes: tabs, line breaks and escape
// characters in them must not split or forge lines of the listing.
void TestLabctl::textsFromDiskStayInTheirField()
{
    Lab lab;
    QVERIFY(Write(lab.Client(QStringLiteral("PC01"), QStringLiteral("WORK/QuendalStatus.ini")),
                  "[GENERAL]\r\nActiveAlias=SRV:KURS\tPC09\x1b[2J\r\n"));
    QVERIFY(Write(lab.Client(QStringLiteral("PC01"), QStringLiteral("WORK/LocalDBs.ini")), "KU\tRS\r\nPC09\r\n"));
    // Overrides Groups.ini so that room 1's name holds a tab and a BEL.
    QVERIFY(Write(lab.Prog + QStringLiteral("/Groups.ini"), "[Rooms]\r\nRoom1=EDV\tSaal\x07\r\n"));
    const Run run = Labctl(lab, {QStringLiteral("computers"), QStringLiteral("PC01")});
    QCOMPARE(run.Exit, 0);
    const QStringList lines = Lines(run.Out);
    QCOMPARE(lines.size(), 1);
    const QStringList fields = lines.first().split(QLatin1Char('\t'));
    // Exactly six fields means no injected tab made an extra one.
    QCOMPARE(fields.size(), 6);
    // The tab becomes a space and the BEL a trailing space, so "EDV\tSaal\x07" reads "EDV Saal ".
    QCOMPARE(fields.at(1), QStringLiteral("EDV Saal "));
    // The tab and the ESC each become a space; the rest of the escape sequence stays as text.
    QCOMPARE(fields.at(4), QStringLiteral("SRV:KURS PC09 [2J"));
    // Local databases are joined with ';', and the tab inside "KU\tRS" becomes a space.
    QCOMPARE(fields.at(5), QStringLiteral("KU RS;PC09"));
    // JSON carries the texts as they are.
    const QJsonArray list = QJsonDocument::fromJson(Labctl(lab, {QStringLiteral("--json"), QStringLiteral("computers"),
                                                                 QStringLiteral("PC01")}).Out).array();
    QCOMPARE(list.first().toObject().value(QStringLiteral("loginDatabase")).toString(),
             QStringLiteral("SRV:KURS\tPC09\x1b[2J"));
}

void TestLabctl::resultsJson()
{
    Lab lab;
    // --json is accepted after the command, and PC02 is named before PC01.
    const Run run = Labctl(lab, {QStringLiteral("lock"), QStringLiteral("--json"), QStringLiteral("PC02"),
                                 QStringLiteral("PC01")});
    QCOMPARE(run.Exit, 1);
    QJsonParseError error{};
    const QJsonArray list = QJsonDocument::fromJson(run.Out, &error).array();
    QVERIFY2(error.error == QJsonParseError::NoError, run.Out.constData());
    QCOMPARE(list.size(), 2);
    // Loop order is list order, whatever order the names were given in.
    QCOMPARE(list.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("PC01"));
    QCOMPARE(list.at(0).toObject().value(QStringLiteral("result")).toString(), ResultDone);
    QCOMPARE(list.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("PC02"));
    QCOMPARE(list.at(1).toObject().value(QStringLiteral("result")).toString(), ResultOffline);
    QVERIFY(list.at(1).toObject().value(QStringLiteral("reason")).isString());
    // PC01 is locked even though PC02 is offline.
    QVERIFY(QFileInfo::exists(lab.Client(QStringLiteral("PC01"), QStringLiteral("WORK/ActiveConfig.ini"))));
}

void TestLabctl::allowAndDeny_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("aliases"); // the selectable list afterwards
    QTest::addColumn<QString>("logged");
    // Allowing TEST appends ALIAS1=SRV:TEST after the existing ALIAS0.
    QTest::newRow("allow") << QStringList{"allow", "TEST"} << QByteArray("[KEZ\\ALIASNAMES]\r\nALIAS0=SRV:KURS\r\nALIAS1=SRV:TEST\r\n")
                           << "Auswahl ermöglichen\tTEST\terledigt";
    // A name in other case is matched to the folder TEST and logged in that spelling.
    QTest::newRow("allow in other case") << QStringList{"allow", "test"}
                                         << QByteArray("[KEZ\\ALIASNAMES]\r\nALIAS0=SRV:KURS\r\nALIAS1=SRV:TEST\r\n")
                                         << "Auswahl ermöglichen\tTEST\terledigt";
    // Denying the only allowed database leaves no alias section at all, so the file ends after the
    // DBINSTANCE line.
    QTest::newRow("deny") << QStringList{"deny", "KURS"} << QByteArray() << "Auswahl verweigern\tKURS\terledigt";
    // Allowing an already allowed database leaves the file as it was, yet still logs done.
    QTest::newRow("allow allowed") << QStringList{"allow", "KURS"} << QByteArray("[KEZ\\ALIASNAMES]\r\nALIAS0=SRV:KURS\r\n")
                                   << "Auswahl ermöglichen\tKURS\terledigt";
}

void TestLabctl::allowAndDeny()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, aliases);
    QFETCH(QString, logged);
    Lab lab;
    const Run run = Labctl(lab, args);
    QCOMPARE(run.Exit, 0);
    QCOMPARE(Read(lab.Prog + QStringLiteral("/ORVA/KEZ.INI")),
             "[KEZ\\KEZSETUPINFO]\r\nDBINSTANCE=SRV\r\n" + aliases);
    const QString log = QString::fromUtf8(Read(lab.Log()));
    QVERIFY2(log.contains(logged), qPrintable(log));
    // The last log line ends in a newline.
    QVERIFY(log.endsWith(QLatin1Char('\n')));
}

void TestLabctl::databasesJson()
{
    Lab lab;
    const Run run = Labctl(lab, {QStringLiteral("databases"), QStringLiteral("--json")});
    QCOMPARE(run.Exit, 0);
    const QJsonObject o = QJsonDocument::fromJson(run.Out).object();
    const QJsonArray server = o.value(QStringLiteral("server")).toArray();
    // The two folders under ServerDBs, KURS first; only KURS is named in KEZ.INI, so only it is
    // allowed.
    QCOMPARE(server.size(), 2);
    QCOMPARE(server.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("KURS"));
    QCOMPARE(server.at(0).toObject().value(QStringLiteral("allowed")).toBool(), true);
    QCOMPARE(server.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("TEST"));
    QCOMPARE(server.at(1).toObject().value(QStringLiteral("allowed")).toBool(), false);
    // One client database, KURS from ClientDBs, and an empty available list.
    QCOMPARE(o.value(QStringLiteral("client")).toArray().size(), 1);
    QCOMPARE(o.value(QStringLiteral("available")).toArray().size(), 0);
    const Run text = Labctl(lab, {QStringLiteral("databases")});
    // The text form lists each server database on a line indented by two spaces, with a tab before
    // its state.
    QVERIFY(Lines(text.Out).contains(QStringLiteral("  TEST\tAuswahl verweigert")));
}

void TestLabctl::help_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("text");
    QTest::newRow("general") << QStringList{"--help"} << "Aufruf: labctl [--program-folder ORDNER]";
    QTest::newRow("lock") << QStringList{"lock", "--help"} << "Login-Sperre aktivieren";
    QTest::newRow("login-db") << QStringList{"login-db", "-h"} << "Login-DB setzen";
    QTest::newRow("allow") << QStringList{"allow", "--help"} << "Auswahl ermöglichen";
}

void TestLabctl::help()
{
    QFETCH(QStringList, args);
    QFETCH(QString, text);
    Lab lab;
    const auto before = lab.Snapshot();
    const Run run = Labctl(lab, args);
    QCOMPARE(run.Exit, 0);
    QVERIFY2(QString::fromUtf8(run.Out).contains(text), run.Out.constData());
    // Even help must not write anything.
    QCOMPARE(lab.Snapshot(), before);
}

// The window's routines write PC01's record file in this process while labctl
// writes the same file from its own processes: every change of both stays.
void TestLabctl::windowAndLabctlAtOnce()
{
    Lab lab;
    // Loads the lab's settings so that WriteRecordValue in this process writes this lab's record
    // files.
    LoadStartupState(lab.Prog, QStringLiteral("LabManager"));
    const QStringList modes{QStringLiteral("windows"), QStringLiteral("standard")};
    // Six runs alternate windows and standard, so the last one, run 5, sets STANDARD.
    constexpr int Runs = 6;
    int written = 0;
    for (int run = 0; run < Runs; ++run) {
        QProcess p;
        p.start(QStringLiteral(LAB_BIN_DIR "/labctl"),
                {QStringLiteral("--program-folder"), lab.Prog, QStringLiteral("login-mode"), QStringLiteral("PC01"),
                 modes.at(run % 2)});
        QVERIFY(p.waitForStarted());
        // Keys of the window's own while labctl works, bounded in number.
        while (p.state() != QProcess::NotRunning && written < 5000) {
            WriteRecordValue(QStringLiteral("PC01"), QStringLiteral("Window%1").arg(written), QString::number(written));
            ++written;
            // A zero wait only lets QProcess notice that the program has ended, so the loop
            // condition sees it.
            p.waitForFinished(0);
        }
        // If the cap stopped the loop early, waits up to 120 seconds for the run to finish.
        QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(120000));
        // On failure, labctl's output and errors are shown.
        QVERIFY2(p.exitCode() == 0, p.readAllStandardOutput() + p.readAllStandardError());
    }
    // Sets the UNC root back so later tests do not use this lab.
    SetUNCRoot(DefaultUNCRoot);
    const QByteArray record = Read(lab.Record(QStringLiteral("PC01")));
    QVERIFY(written > 0);
    // Every key the window wrote, Window<i>=<i>, must still be in the record.
    for (int i = 0; i < written; ++i)
        QVERIFY2(record.contains(QStringLiteral("\r\nWindow%1=%1\r\n").arg(i).toLatin1()), qPrintable(QString::number(i)));
    // The last labctl run set STANDARD; a lost write would have left WINDOWS or nothing.
    QVERIFY2(record.contains("\r\nActiveLoginMode=STANDARD\r\n"), record.constData());
    // labctl's runs also stamp LastTimeOnline into the same record.
    QVERIFY(record.contains("\r\nLastTimeOnline="));
}

QTEST_GUILESS_MAIN(TestLabctl)
#include "tst_labctl.moc"
