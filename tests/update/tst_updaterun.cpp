/*
 * Runs the whole update flow end to end. A real FTP server serves build and starter files,
 * CheckForUpdate and UpdateBtnClick drive the update module with a RecordingSink in place of the
 * panel, and the tests check the recorded panel events, the files in a temporary program folder
 * and the action log there. Before each test, init points the global program paths at a fresh
 * folder under a program name unique to the test process, and puts a running build, a relaunch
 * script and a stop FIFO in it. cleanup lets relaunched instances end before it deletes the
 * folders. Builds meant to start are copies of the system shell, so a relaunch really runs a
 * process under the program's name.
 */
#include "support_ftpserver.h"
#include "support_recordingsink.h"

#include "app/GlobalVar.h"
#include "app/Startup.h"
#include "update/FtpClient.h"
#include "update/TFTPThread.h"
#include "update/UpdateState.h"
#include "util/Tools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Server folder entries: "name" or "name:size" (size bytes of filler).
using ServerFiles = QStringList;

namespace {
// Start of each offer label, which the version follows directly. The spaces must match exactly.
const QString Own = QStringLiteral("neue Manager Version verfügbar:            v ");
const QString DAV = QStringLiteral("neue DAVStarter Version verfügbar:      v ");
const QString Net = QStringLiteral("neue DAVNetStarter Version verfügbar: v ");
const QString Size = QStringLiteral("Downloadgröße: ");
// Every click records these events first: the busy text in label 1, the button disabled and a
// repaint.
const QString Busy = QStringLiteral("label1=Aktualisierung wird durchgeführt...");
const QStringList ClickEvents{Busy, QStringLiteral("disable"), QStringLiteral("repaint")};
// A reset after a finished run: one-line geometry, panel hidden and button enabled again.
const QStringList ResetEvents{QStringLiteral("height=49"), QStringLiteral("top=23"), QStringLiteral("hide"),
                              QStringLiteral("enable")};

// With executable set, the owner execute bit is added so the file can be started, for example as a
// relaunched build.
bool WriteBytes(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile f(path);
    // A short write counts as a failure as well as an open that fails.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return !executable || f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A build of the program under test: a copy of the system shell (so that the
// started process runs under the build's own file name and is counted) with a
// tag appended. Started with the parameter "Relaunched", it runs the script of
// that name in its working folder, which leaves a marker and stays alive until
// the test opens and closes the FIFO "stop.fifo" beside it.
QByteArray ShellBuild(const QString &tag)
{
    // The tag makes builds with different tags differ byte for byte, which the later comparisons
    // of the running and "_old.exe" files rely on.
    return ReadBytes(QStringLiteral("/bin/sh")) + "\n#" + tag.toUtf8() + "\n";
}
// The system shell with bytes of its ELF header changed: offset -> new bytes.
QByteArray PatchedShell(const QList<QPair<int, QByteArray>> &patches)
{
    // Patches are applied to a tagged shell copy, so each offset counts from the start of its ELF
    // header.
    QByteArray elf = ShellBuild(QStringLiteral("patched"));
    for (const auto &[offset, bytes] : patches)
        elf.replace(offset, bytes.size(), bytes);
    return elf;
}

// A machine number other than this host's (read from the shell's e_machine,
// offset 18, in the file's byte order, which is the host's).
QByteArray ForeignMachine()
{
    const QByteArray own = ReadBytes(QStringLiteral("/bin/sh")).mid(18, 2);
    // memcpy avoids an unaligned read of the two bytes.
    quint16 machine = 0;
    std::memcpy(&machine, own.constData(), 2);
    const quint16 foreign = machine == 62 ? 183 : 62;  // x86-64 or AArch64
    return QByteArray(reinterpret_cast<const char *>(&foreign), 2);
}

// Lines of the action log in the program folder, each as "target|result|detail".
QStringList ActionLogLines(const QString &folder, QString *wrongAction)
{
    // A missing log gives an empty list, which matches an empty expectation.
    QStringList lines;
    QFile f(folder + QStringLiteral("/LabManager.log"));
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // A line needs six tab-separated fields with "aktualisieren" as its third field. Any other
        // line is reported through wrongAction, where the last such line wins, but it is still
        // added to the list.
        if (fields.size() != 6 || fields.at(2) != QLatin1String("aktualisieren"))
            *wrongAction = line;
        // Fields from the fourth onward are joined as target|result|detail.
        lines << fields.mid(3).join(QLatin1Char('|'));
    }
    return lines;
}

// Each expected "target|result|part of detail" against the log line at its place.
QString CompareActionLog(const QString &folder, const QStringList &expected)
{
    QString wrongAction;
    const QStringList lines = ActionLogLines(folder, &wrongAction);
    if (!wrongAction.isEmpty())
        return QStringLiteral("not an update line: ") + wrongAction;
    // The line counts must agree. Target and result must then match exactly, while the detail only
    // has to contain the expected part, so an empty part matches any detail.
    bool same = lines.size() == expected.size();
    for (int i = 0; same && i < lines.size(); ++i) {
        const QStringList want = expected.at(i).split(QLatin1Char('|'));
        const QStringList got = lines.at(i).split(QLatin1Char('|'));
        same = got.size() == 3 && got.at(0) == want.at(0) && got.at(1) == want.at(1) && got.at(2).contains(want.at(2));
    }
    // An empty result means a match; otherwise both lists go into the failure message.
    return same ? QString() : QStringLiteral("log:\n  %1\nexpected:\n  %2").arg(lines.join(QStringLiteral("\n  ")),
                                                                         expected.join(QStringLiteral("\n  ")));
}

// Builtins only: a forked child would run under the build's name too and be
// counted as another instance.
const QByteArray RelaunchScript = "echo \"relaunched $0\" > marker.txt\nread line < stop.fifo\n";

// The program's file name; unique per test process, so that counting the
// running instances sees only this test's.
QString Base()
{
    // The process id makes the name unique for each test process. The static keeps every call
    // returning the same name.
    static const QString base = QStringLiteral("labtest%1").arg(QCoreApplication::applicationPid());
    return base;
}
} // namespace

class TestUpdateRun : public QObject {
    Q_OBJECT

    QTemporaryDir *FServerRoot = nullptr;
    // These objects are created in init and deleted in cleanup, so each test function gets fresh
    // folders, a fresh server and an empty sink.
    QTemporaryDir *FProgram = nullptr;
    FtpTestServer *FServer = nullptr;
    RecordingSink *FSink = nullptr;
    // The working folder before init switched to the program folder; cleanup restores it.
    QString FWorkingDir;

    // The server's update folder, into which the update module changes.
    QString ServerFolder() const { return FServerRoot->path() + UpdateFolder; }
    QString ProgramFile(const QString &name) const { return FProgram->filePath(name); }
    QString UpdatesFile(const QString &name) const
    {
        // Starters are downloaded into ClientUpdates, which init creates.
        return FProgram->filePath(QStringLiteral("ClientUpdates/") + name);
    }

    bool PutOnServer(const ServerFiles &files)
    {
        for (const QString &entry : files) {
            const QString name = entry.section(QLatin1Char(':'), 0, 0);
            // An entry without a size gets 64 bytes of 'x', and "a.exe:1536" gets 1536. A size
            // that does not parse gives 0 bytes.
            const int size = entry.contains(QLatin1Char(':')) ? entry.section(QLatin1Char(':'), 1).toInt() : 64;
            if (!WriteBytes(ServerFolder() + QLatin1Char('/') + name, QByteArray(size, 'x')))
                return false;
        }
        return true;
    }

    bool StartServer(const QStringList &extra = {}, const QString &password = UpdateServerPassword)
    {
        // Also points the update module at the new port, so this has to run before CheckForUpdate.
        if (!FServer->Start(FServerRoot->path(), UpdateServerUser, password, extra))
            return false;
        UseUpdateServer(FServer->Port());
        return true;
    }

    // Lets the relaunched instances end; returns how many still run.
    qint64 StopRelaunched()
    {
        // Opening a FIFO write-only without blocking works only while a reader waits, so with no
        // relaunched instance nothing happens. Opening and closing it ends the read in every
        // waiting script, and those scripts then exit.
        const int fd = ::open(QFile::encodeName(ProgramFile(QStringLiteral("stop.fifo"))).constData(),
                              O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        // The count of processes still running under the program's name.
        return CountRunningProcesses(Base());
    }

    QStringList RunCheck()
    {
        // Events are not cleared here, so a check's events run on into those of an auto-started
        // update run.
        CheckForUpdate(FSink);
        // A timeout comes back as one event that no expected list contains.
        if (!WaitForUpdateWorkers())
            return {QStringLiteral("<worker did not end>")};
        return FSink->Events;
    }

    QStringList Click()
    {
        // Cleared first so that only the click's own events are returned.
        FSink->Events.clear();
        UpdateBtnClick(FSink);
        if (!WaitForUpdateWorkers())
            return {QStringLiteral("<worker did not end>")};
        return FSink->Events;
    }

private slots:
    void init()
    {
        FServerRoot = new QTemporaryDir;
        FProgram = new QTemporaryDir;
        FServer = new FtpTestServer;
        FSink = new RecordingSink;
        QVERIFY(QDir().mkpath(ServerFolder()));
        QVERIFY(QDir().mkpath(FProgram->filePath(QStringLiteral("ClientUpdates"))));
        // Global and update state are reset before each test so that file names, counts and offers
        // do not carry over from the previous test.
        ResetGlobalVars();
        ProgramDir = FProgram->path();
        ExeFileName = Base();
        ExeBaseName = Base();
        // The backslash is kept, while the tests read the downloads under ClientUpdates/, so the
        // module is expected to map the separator.
        ClientUpdatesDir = ProgramDir + QStringLiteral("\\ClientUpdates");
        // The local starters carry the same stamps as the server's current files, so only newer
        // server names produce offers.
        DAVStarterFileName = QStringLiteral("DEZEVUROVE20240101.exe");
        DAVNetStarterFileName = QStringLiteral("DEZEVUROVENetDB20240101.exe");
        ResetUpdateState();
        // The shared client may still be connected from an earlier test. Dropping that connection
        // makes LoginCount count only this test's logins.
        FTP1()->Disconnect();
        // The running build is plain text under the program's name. The tests check it after each
        // run, and only a successful swap replaces it.
        QVERIFY(WriteBytes(ProgramFile(Base()), "running build", true));
        QVERIFY(WriteBytes(ProgramFile(QStringLiteral("Relaunched")), RelaunchScript));
        // The FIFO on which relaunched scripts block until StopRelaunched opens it.
        QCOMPARE(::mkfifo(QFile::encodeName(ProgramFile(QStringLiteral("stop.fifo"))).constData(), 0600), 0);
        FWorkingDir = QDir::currentPath();
        // A relaunched build runs the script in its working folder, so the test process has to
        // work in the program folder.
        QVERIFY(QDir::setCurrent(FProgram->path()));
    }

    void cleanup()
    {
        // Restored first, before the folders are deleted.
        QDir::setCurrent(FWorkingDir);
        // Up to 100 tries 50 ms apart, about 5 s, so relaunched instances end before their folder
        // goes.
        for (int i = 0; i < 100 && StopRelaunched() > 0; ++i)
            QThread::msleep(50);
        delete FSink;
        // Deleting the server object stops the server process.
        delete FServer;
        delete FProgram;
        delete FServerRoot;
    }

    void checkRunOffers_data()
    {
        QTest::addColumn<ServerFiles>("files");
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("updates");
        QTest::addColumn<int>("logins");
        // The current set: the own build 20241718, an older 20230101, and starters that equal the
        // local names. OwnVersionFileName has to come out as the 20241718 name.
        const ServerFiles current{(Base() + QStringLiteral("20241718.exe")), QStringLiteral("DEZEVUROVE20240101.exe"),
                                  QStringLiteral("DEZEVUROVENetDB20240101.exe"), (Base() + QStringLiteral("20230101.exe"))};
        // Nothing newer: no events, no update, one login and the connection closed.
        QTest::newRow("nothing newer") << current << QStringList() << QStringList() << 0 << 1;
        QTest::newRow("program")
            << current + ServerFiles{(Base() + QStringLiteral("20250101.exe:1536"))} << QStringList()
            << QStringList{QStringLiteral("label1=") + Own + QStringLiteral("2025.01.01"),
                           QStringLiteral("label2=") + Size + QStringLiteral("1,5 kB"), QStringLiteral("height=49"),
                           QStringLiteral("top=23"), QStringLiteral("show")}
            << 1 << 1;
        QTest::newRow("DAV and net starter")
            << current + ServerFiles{QStringLiteral("DEZEVUROVE20250202.exe:1000"),
                                     QStringLiteral("DEZEVUROVENetDB20250303.exe:24")}
            << QStringList()
            << QStringList{QStringLiteral("label1=") + DAV + QStringLiteral("2025.02.02"),
                           QStringLiteral("label2=") + Net + QStringLiteral("2025.03.03"),
                           QStringLiteral("label3=") + Size + QStringLiteral("1,0 kB"),
                           QStringLiteral("height=74"), QStringLiteral("top=48"), QStringLiteral("show")}
            << 2 << 1;
        QTest::newRow("all three")
            << current + ServerFiles{(Base() + QStringLiteral("20250101.exe:2048")),
                                     QStringLiteral("DEZEVUROVE20250202.exe:1024"),
                                     QStringLiteral("DEZEVUROVENetDB20250303.exe:1048576")}
            << QStringList()
            << QStringList{QStringLiteral("label1=") + Own + QStringLiteral("2025.01.01"),
                           QStringLiteral("label2=") + DAV + QStringLiteral("2025.02.02"),
                           QStringLiteral("label3=") + Net + QStringLiteral("2025.03.03"),
                           QStringLiteral("label4=") + Size + QStringLiteral("1,0 MB"),
                           QStringLiteral("height=99"), QStringLiteral("top=73"), QStringLiteral("show")}
            << 3 << 1;
        // SIZE answers that would overflow the sum
        QTest::newRow("absurd sizes")
            << current + ServerFiles{(Base() + QStringLiteral("20250101.exe:10")), QStringLiteral("DEZEVUROVE20250202.exe:10")}
            << QStringList{QStringLiteral("--size"), (Base() + QStringLiteral("20250101.exe:9223372036854775807")),
                           QStringLiteral("--size"), QStringLiteral("DEZEVUROVE20250202.exe:9223372036854775807")}
            << QStringList{QStringLiteral("label1=") + Own + QStringLiteral("2025.01.01"),
                           QStringLiteral("label2=") + DAV + QStringLiteral("2025.02.02"),
                           QStringLiteral("label3=") + Size + QStringLiteral("unbekannt"),
                           QStringLiteral("height=74"), QStringLiteral("top=48"), QStringLiteral("show")}
            << 2 << 1;
        // a list cut at its cap: the names read so far count; the closed
        // transfer costs a second login
        QTest::newRow("endless name list")
            << current + ServerFiles{(Base() + QStringLiteral("20250101.exe:1536"))}
            << QStringList{QStringLiteral("--list-endless")}
            << QStringList{QStringLiteral("label1=") + Own + QStringLiteral("2025.01.01"),
                           QStringLiteral("label2=") + Size + QStringLiteral("1,5 kB"), QStringLiteral("height=49"),
                           QStringLiteral("top=23"), QStringLiteral("show")}
            << 1 << 2;
        QTest::newRow("server gives no size")
            << current + ServerFiles{(Base() + QStringLiteral("20250101.exe:1536"))}
            << QStringList{QStringLiteral("--nosize")}
            << QStringList{QStringLiteral("label1=") + Own + QStringLiteral("2025.01.01"),
                           QStringLiteral("label2=") + Size + QStringLiteral("unbekannt"),
                           QStringLiteral("height=49"), QStringLiteral("top=23"), QStringLiteral("show")}
            << 1 << 1;
    }
    void checkRunOffers()
    {
        QFETCH(ServerFiles, files);
        QFETCH(QStringList, serverArgs);
        QFETCH(QStringList, events);
        QVERIFY(PutOnServer(files));
        QVERIFY(StartServer(serverArgs));
        QCOMPARE(RunCheck(), events);
        // The own version name comes from the newest own build in the listing, here the current
        // 20241718 name.
        QCOMPARE(OwnVersionFileName, (Base() + QStringLiteral("20241718.exe")));
        QTEST(UpdateCount, "updates");
        // an offer keeps the connection for the update run; no offer closes it
        QCOMPARE(FTP1()->Connected(), !events.isEmpty());
        // The endless list costs a second login because its transfer is closed at the cap.
        QTEST(FServer->LoginCount(), "logins");
    }

    // Nothing is shown and nothing escapes when the server cannot serve.
    void checkRunFailsSilently_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("server unreachable") << 0;
        QTest::newRow("login refused") << 1;
        QTest::newRow("folder missing") << 2;
    }
    void checkRunFailsSilently()
    {
        QFETCH(int, failure);
        QVERIFY(PutOnServer({(Base() + QStringLiteral("20250101.exe"))}));
        // Renaming a folder on the server's update path keeps the login working but makes the
        // folder missing.
        if (failure == 2)
            QVERIFY(QDir(FServerRoot->path() + QStringLiteral("/SWUpdate/Reg_Sticks/Debug/Tavolex")).rename(
                QStringLiteral("SW"), QStringLiteral("SW-gone")));
        // The server runs in every row. For the unreachable row only the port the module uses is
        // changed afterwards.
        QVERIFY(StartServer({}, failure == 1 ? QStringLiteral("wrong") : UpdateServerPassword));
        if (failure == 0)
            UseUpdateServer(UnusedLocalPort());
        // No event at all is recorded, and nothing is raised out of the worker.
        QCOMPARE(RunCheck(), QStringList());
        QCOMPARE(UpdateCount, 0);
    }

    // A missing local DAV starter that is the only update is fetched at once.
    void autoStartForMissingDAVStarter()
    {
        // The 00000000 stamp makes the local DAV starter count as missing. Since it is the only
        // update, the run starts at once.
        DAVStarterFileName = QStringLiteral("DEZEVUROVE00000000.exe");
        QVERIFY(PutOnServer({QStringLiteral("DEZEVUROVE20250202.exe:300"), (Base() + QStringLiteral("20241718.exe"))}));
        QVERIFY(StartServer());
        const QStringList expected = QStringList{QStringLiteral("label1=") + DAV + QStringLiteral("2025.02.02"),
                                                 QStringLiteral("label2=") + Size + QStringLiteral("300,0 B"),
                                                 QStringLiteral("height=49"), QStringLiteral("top=23")}
            + ClickEvents + ResetEvents;
        // The check's events lack "show" and go straight on into the click events and the reset,
        // so the panel never appears.
        QCOMPARE(RunCheck(), expected);
        // Stored under the fixed name DEZEVUROVE.exe, without its version stamp.
        QCOMPARE(ReadBytes(UpdatesFile(QStringLiteral("DEZEVUROVE.exe"))), QByteArray(300, 'x'));
        // The auto-started run reuses the check's login.
        QCOMPARE(FServer->LoginCount(), 1);
    }

    // Starters land in ClientUpdatesDir, the net starter twice.
    void updateRunFetchesStarters()
    {
        // An existing copy that the run has to overwrite.
        QVERIFY(WriteBytes(UpdatesFile(QStringLiteral("DEZEVUROVENetDBH.exe")), "previous"));
        QVERIFY(PutOnServer({QStringLiteral("DEZEVUROVE20250202.exe:100"),
                             QStringLiteral("DEZEVUROVENetDB20250303.exe:200")}));
        QVERIFY(StartServer());
        // Two offer lines plus the size line, height, top and show make 6 events.
        QCOMPARE(RunCheck().size(), 6);
        QCOMPARE(Click(), ClickEvents + ResetEvents);
        QCOMPARE(ReadBytes(UpdatesFile(QStringLiteral("DEZEVUROVE.exe"))), QByteArray(100, 'x'));
        // The net starter is stored as ...B.exe and then copied to ...H.exe; the third log line
        // records that copy.
        QCOMPARE(ReadBytes(UpdatesFile(QStringLiteral("DEZEVUROVENetDBB.exe"))), QByteArray(200, 'x'));
        QCOMPARE(ReadBytes(UpdatesFile(QStringLiteral("DEZEVUROVENetDBH.exe"))), QByteArray(200, 'x'));
        // No own build was offered, so there is no _new.exe and the running build is untouched.
        QVERIFY(!QFile::exists(ProgramFile(Base() + QStringLiteral("_new.exe"))));
        QCOMPARE(ReadBytes(ProgramFile(Base())), "running build");
        const QString logged = CompareActionLog(
            FProgram->path(),
            {QStringLiteral("DEZEVUROVE20250202.exe|erledigt|ClientUpdates\\DEZEVUROVE.exe (100 Bytes)"),
             QStringLiteral("DEZEVUROVENetDB20250303.exe|erledigt|ClientUpdates\\DEZEVUROVENetDBB.exe (200 Bytes)"),
             QStringLiteral("DEZEVUROVENetDBH.exe|erledigt|Kopie von DEZEVUROVENetDBB.exe")});
        QVERIFY2(logged.isEmpty(), qPrintable(logged));
    }

    // A failed update run ends where it failed (the panel keeps its busy text)
    // and says why in the action log.
    void updateRunFailureIsLogged_data()
    {
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<bool>("serverGone");
        QTest::addColumn<QString>("logged");
        QTest::newRow("starter arrives short")
            << QStringList{QStringLiteral("--truncate"), QStringLiteral("DEZEVUROVE20250202.exe")} << false
            << QStringLiteral("DEZEVUROVE20250202.exe|Fehler|50 von 100 Bytes");
        // The server is stopped after the check, so the run fails on the host, which the log names
        // as the target with any detail.
        QTest::newRow("server gone") << QStringList() << true << QStringLiteral("127.0.0.1|Fehler|");
    }
    void updateRunFailureIsLogged()
    {
        QFETCH(QStringList, serverArgs);
        QFETCH(bool, serverGone);
        QFETCH(QString, logged);
        // The earlier starter content has to survive a failed run.
        QVERIFY(WriteBytes(UpdatesFile(QStringLiteral("DEZEVUROVE.exe")), "previous"));
        QVERIFY(PutOnServer({QStringLiteral("DEZEVUROVE20250202.exe:100"), QStringLiteral("DEZEVUROVENetDB20250303.exe:200")}));
        QVERIFY(StartServer(serverArgs));
        QCOMPARE(RunCheck().size(), 6);
        if (serverGone)
            FServer->Stop();
        // Only the click events are recorded: no reset follows a failure, so the panel keeps its
        // busy text.
        QCOMPARE(Click(), ClickEvents);
        QCOMPARE(ReadBytes(UpdatesFile(QStringLiteral("DEZEVUROVE.exe"))), QByteArray("previous"));
        // The run stops at the DAV starter's failure, so the net starter is never fetched.
        QVERIFY(!QFile::exists(UpdatesFile(QStringLiteral("DEZEVUROVENetDBB.exe"))));
        const QString mismatch = CompareActionLog(FProgram->path(), {logged});
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // A starter whose version cannot be read counts as older than every build on
    // the server; readable versions compare as before.
    void unreadableStarterIsOlder_data()
    {
        QTest::addColumn<QStringList>("local");  // "file=content", content "pe:VERSION" builds a PE
        QTest::addColumn<ServerFiles>("files");
        QTest::addColumn<QString>("davName");
        QTest::addColumn<QString>("netName");
        QTest::addColumn<QString>("fetched");  // ClientUpdates file the run fetched at once; empty: offered
        QTest::addColumn<QString>("firstEvent");
        // Both rows' server side: a DAV starter 20250202 of 300 bytes and the current own build,
        // so no own update is offered.
        const ServerFiles server{QStringLiteral("DEZEVUROVE20250202.exe:300"), (Base() + QStringLiteral("20241718.exe"))};
        QTest::newRow("DAV starter unreadable")
            << QStringList{QStringLiteral("DEZEVUROVE.exe=MZ not a program")} << server
            << QStringLiteral("DEZEVUROVE00000000.exe") << QStringLiteral("DEZEVUROVENetDB99999999.exe")
            << QStringLiteral("DEZEVUROVE.exe") << QStringLiteral("label1=") + DAV + QStringLiteral("2025.02.02");
        QTest::newRow("net starter unreadable")
            << QStringList{QStringLiteral("DEZEVUROVE.exe=pe:2025.2.2.0"), QStringLiteral("DEZEVUROVENetDBB.exe=")}
            << server + ServerFiles{QStringLiteral("DEZEVUROVENetDB20250303.exe:24")}
            << QStringLiteral("DEZEVUROVE20250202.exe") << QStringLiteral("DEZEVUROVENetDB00000000.exe") << QString()
            << QStringLiteral("label1=") + Net + QStringLiteral("2025.03.03");
        QTest::newRow("readable and current")
            << QStringList{QStringLiteral("DEZEVUROVE.exe=pe:2025.2.2.0")} << server
            << QStringLiteral("DEZEVUROVE20250202.exe") << QStringLiteral("DEZEVUROVENetDB99999999.exe") << QString()
            << QString();
    }
    void unreadableStarterIsOlder()
    {
        QFETCH(QStringList, local);
        QFETCH(ServerFiles, files);
        QFETCH(QString, fetched);
        QFETCH(QString, firstEvent);
        for (const QString &entry : std::as_const(local)) {
            const QString file = UpdatesFile(entry.section(QLatin1Char('='), 0, 0));
            const QString content = entry.section(QLatin1Char('='), 1);
            // make_pe.sh writes a PE file that carries the given version and has to exit with 0.
            if (content.startsWith(QLatin1String("pe:")))
                QCOMPARE(QProcess::execute(QStringLiteral("bash"), {QStringLiteral(LAB_SOURCE_DIR "/tests/fixtures/make_pe.sh"),
                                                                   file, content.mid(3)}),
                         0);
            else
                QVERIFY(WriteBytes(file, content.toUtf8()));
        }
        // Reads the local starters' versions into the global file names, which the check then
        // compares.
        ReadStarterVersions();
        QTEST(DAVStarterFileName, "davName");
        QTEST(DAVNetStarterFileName, "netName");
        QVERIFY(PutOnServer(files));
        QVERIFY(StartServer());
        // value(0) is empty when nothing was recorded, which matches an empty firstEvent.
        QCOMPARE(RunCheck().value(0), firstEvent);
        if (!fetched.isEmpty())
            QCOMPARE(ReadBytes(UpdatesFile(fetched)), QByteArray(300, 'x'));
    }

    // Two self-replacements in a row: renames, relaunch, close; the second one
    // first deletes the "_old.exe" the first one left.
    void selfReplacement()
    {
        // The build on the server is a shell copy, so the swapped-in program really starts when
        // relaunched.
        QVERIFY(WriteBytes(ServerFolder() + QStringLiteral("/") + Base() + QStringLiteral("20250101.exe"),
                           ShellBuild(QStringLiteral("new1"))));
        QVERIFY(StartServer());
        // In the second round the build swapped in by the first round is the running one, and
        // 20260101 on the server beats 20250101.
        for (const QString &tag : {QStringLiteral("new1"), QStringLiteral("new2")}) {
            // Removing the marker lets the wait see only this round's relaunch.
            QFile::remove(ProgramFile(QStringLiteral("marker.txt")));
            // What runs now has to end up as _old.exe after the swap.
            const QByteArray running = ReadBytes(ProgramFile(Base()));
            FSink->Events.clear();
            QCOMPARE(RunCheck().value(0), QStringLiteral("label1=") + Own
                         + (tag == QLatin1String("new1") ? QStringLiteral("2025.01.01") : QStringLiteral("2026.01.01")));
            // A swap adds closetimer between the click events and the reset.
            QCOMPARE(Click(), ClickEvents + QStringList{QStringLiteral("closetimer")} + ResetEvents);
            QCOMPARE(ReadBytes(ProgramFile(Base())), ShellBuild(tag));
            QCOMPARE(ReadBytes(ProgramFile(Base() + QStringLiteral("_old.exe"))), running);
            QVERIFY(!QFile::exists(ProgramFile(Base() + QStringLiteral("_new.exe"))));
            // The relaunched build ran the script Relaunched, which wrote its own name as $0 into
            // the marker; the test waits up to 10 s for it.
            QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(ProgramFile(QStringLiteral("marker.txt"))),
                                      QByteArray("relaunched Relaunched\n"), 10000);
            // The next build goes on the server only after this round has finished.
            QVERIFY(WriteBytes(ServerFolder() + QStringLiteral("/") + Base() + QStringLiteral("20260101.exe"),
                               ShellBuild(QStringLiteral("new2"))));
        }
        // Releases both relaunched instances and allows up to 20 s for them to exit.
        QTRY_COMPARE_WITH_TIMEOUT(StopRelaunched(), qint64(0), 20000);
        const QString build1 = Base() + QStringLiteral("20250101.exe");
        const QString build2 = Base() + QStringLiteral("20260101.exe");
        // Each build logs two lines: its download to _new.exe, then the swap of the program under
        // the build's name.
        const QString fetched = QStringLiteral("|erledigt|_new.exe (");
        const QString swapped = Base() + QStringLiteral("|erledigt|durch ");
        const QString logged = CompareActionLog(
            FProgram->path(), {build1 + fetched, swapped + build1, build2 + fetched, swapped + build2});
        QVERIFY2(logged.isEmpty(), qPrintable(logged));
    }

    // A build is swapped in only when it arrived with the size the server
    // announced and this host can run it; one that then does not start is
    // swapped out again. Either way the program's name holds a build that starts
    // and the panel resets.
    void unfitBuildIsNotKept_data()
    {
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<QByteArray>("build");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<QByteArray>("oldBuild");  // the "_old.exe" afterwards
        const QString name = Base() + QStringLiteral("20250101.exe");
        const QByteArray shell = ShellBuild(QStringLiteral("broken"));
        const QString loaded = name + QStringLiteral("|erledigt|_new.exe (");
        const QString notElf = name + QStringLiteral("|Fehler|keine ausführbare Datei für diese Plattform");
        const QByteArray older("older build");
        // Failures before the swap: no SIZE, sent short, more than announced, or announced over
        // the cap. Each logs a single error line, and the existing _old.exe stays.
        QTest::newRow("server refuses SIZE") << QStringList{QStringLiteral("--nosize")} << shell
                                             << QStringList{name + QStringLiteral("|Fehler|keine Größe")} << older;
        QTest::newRow("sent short") << QStringList{QStringLiteral("--truncate"), name} << shell
                                    << QStringList{name + QStringLiteral("|Fehler|Bytes empfangen")} << older;
        QTest::newRow("sent more than announced")
            << QStringList{QStringLiteral("--send"), name + QStringLiteral(":+1")} << shell
            << QStringList{name + QStringLiteral("|Fehler|mehr als die angekündigten")} << older;
        QTest::newRow("announced over the cap")
            << QStringList{QStringLiteral("--size"), name + QStringLiteral(":268435457")} << shell
            << QStringList{name + QStringLiteral("|Fehler|über der Grenze")} << older;
        // These builds arrive whole and are logged as loaded, then refused as no executable for
        // this platform.
        QTest::newRow("random bytes") << QStringList() << QByteArray(4096, '\xA5') << QStringList{loaded, notElf} << older;
        QTest::newRow("shell script") << QStringList() << QByteArray("#!/bin/sh\necho new\n")
                                      << QStringList{loaded, notElf} << older;
        // Changes the machine number of a real shell to another architecture's.
        QTest::newRow("other machine") << QStringList() << PatchedShell({{18, ForeignMachine()}})
                                       << QStringList{loaded, notElf} << older;
        // The ELF header byte at offset 4 is set to 1, which the row calls the 32-bit class.
        QTest::newRow("32-bit class") << QStringList() << PatchedShell({{4, QByteArray(1, '\x01')}})
                                      << QStringList{loaded, notElf} << older;
        // The ELF header byte at offset 5 is set to 2, which the row calls the other byte order.
        QTest::newRow("other byte order") << QStringList() << PatchedShell({{5, QByteArray(1, '\x02')}})
                                          << QStringList{loaded, notElf} << older;
        // The ELF header field at offset 16 is set to 1, which the row calls an object file rather
        // than a program.
        QTest::newRow("object file, not a program")
            << QStringList() << PatchedShell({{16, QByteArray("\x01\x00", 2)}}) << QStringList{loaded, notElf} << older;
        // passes the header check, but the system refuses to start it
        QTest::newRow("does not start")
            << QStringList() << PatchedShell({{54, QByteArray("\x07\x00", 2)}})
            << QStringList{loaded, Base() + QStringLiteral("|Fehler|") + name
                                       + QStringLiteral(" startet nicht; bisherige Version wiederhergestellt")}
            << QByteArray("<missing>");
    }
    void unfitBuildIsNotKept()
    {
        QFETCH(QStringList, serverArgs);
        QFETCH(QByteArray, build);
        QFETCH(QStringList, logged);
        QFETCH(QByteArray, oldBuild);
        QVERIFY(WriteBytes(ServerFolder() + QStringLiteral("/") + Base() + QStringLiteral("20250101.exe"), build));
        // An earlier _old.exe is already present. Refused builds leave it, while a build that
        // fails to start leaves none.
        QVERIFY(WriteBytes(ProgramFile(Base() + QStringLiteral("_old.exe")), "older build"));
        QVERIFY(StartServer(serverArgs));
        // One offer: label, size, height, top and show.
        QCOMPARE(RunCheck().size(), 5);
        QCOMPARE(Click(), ClickEvents + ResetEvents);
        // In every case the program's name still holds the running build.
        QCOMPARE(ReadBytes(ProgramFile(Base())), QByteArray("running build"));
        QCOMPARE(ReadBytes(ProgramFile(Base() + QStringLiteral("_old.exe"))), oldBuild);
        // Names sorted by character order: the log file, then Relaunched, then the lower-case
        // program name and its _old.exe. stop.fifo is not a regular file and is not listed, and no
        // _new.exe or temporary file may remain.
        QStringList expected{QStringLiteral("LabManager.log"), QStringLiteral("Relaunched"), Base()};
        if (oldBuild != "<missing>")
            expected << Base() + QStringLiteral("_old.exe");
        QStringList left = QDir(FProgram->path()).entryList(QDir::Files);
        left.sort();
        QCOMPARE(left, expected);
        const QString mismatch = CompareActionLog(FProgram->path(), logged);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        // No instance keeps running, not even after a build that failed to start.
        QCOMPARE(StopRelaunched(), qint64(0));
    }
};

// Runs without a GUI application: the sink records calls and needs no widgets.
QTEST_GUILESS_MAIN(TestUpdateRun)
#include "tst_updaterun.moc"
