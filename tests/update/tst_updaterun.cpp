#include "support_ftpserver.h"
#include "support_recordingsink.h"

#include "app/GlobalVar.h"
#include "update/FtpClient.h"
#include "update/TFTPThread.h"
#include "update/UpdateState.h"
#include "util/Tools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Server folder entries: "name" or "name:size" (size bytes of filler).
using ServerFiles = QStringList;

namespace {
const QString Own = QStringLiteral("neue Manager Version verfügbar:            v ");
const QString DAV = QStringLiteral("neue DAVStarter Version verfügbar:      v ");
const QString Net = QStringLiteral("neue DAVNetStarter Version verfügbar: v ");
const QString Size = QStringLiteral("Downloadgröße: ");
const QString Busy = QStringLiteral("label1=Aktualisierung wird durchgeführt...");
const QStringList ClickEvents{Busy, QStringLiteral("disable"), QStringLiteral("repaint")};
const QStringList ResetEvents{QStringLiteral("height=49"), QStringLiteral("top=23"), QStringLiteral("hide"),
                              QStringLiteral("enable")};

bool WriteBytes(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile f(path);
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
    return ReadBytes(QStringLiteral("/bin/sh")) + "\n#" + tag.toUtf8() + "\n";
}
// Builtins only: a forked child would run under the build's name too and be
// counted as another instance.
const QByteArray RelaunchScript = "echo \"relaunched $0\" > marker.txt\nread line < stop.fifo\n";

// The program's file name; unique per test process, so that counting the
// running instances sees only this test's.
QString Base()
{
    static const QString base = QStringLiteral("labtest%1").arg(QCoreApplication::applicationPid());
    return base;
}
} // namespace

class TestUpdateRun : public QObject {
    Q_OBJECT

    QTemporaryDir *FServerRoot = nullptr;
    QTemporaryDir *FProgram = nullptr;
    FtpTestServer *FServer = nullptr;
    RecordingSink *FSink = nullptr;
    QString FWorkingDir;

    QString ServerFolder() const { return FServerRoot->path() + UpdateFolder; }
    QString ProgramFile(const QString &name) const { return FProgram->filePath(name); }
    QString UpdatesFile(const QString &name) const
    {
        return FProgram->filePath(QStringLiteral("ClientUpdates/") + name);
    }

    bool PutOnServer(const ServerFiles &files)
    {
        for (const QString &entry : files) {
            const QString name = entry.section(QLatin1Char(':'), 0, 0);
            const int size = entry.contains(QLatin1Char(':')) ? entry.section(QLatin1Char(':'), 1).toInt() : 64;
            if (!WriteBytes(ServerFolder() + QLatin1Char('/') + name, QByteArray(size, 'x')))
                return false;
        }
        return true;
    }

    bool StartServer(const QStringList &extra = {}, const QString &password = UpdateServerPassword)
    {
        if (!FServer->Start(FServerRoot->path(), UpdateServerUser, password, extra))
            return false;
        UseUpdateServer(FServer->Port());
        return true;
    }

    // Lets the relaunched instances end; returns how many still run.
    qint64 StopRelaunched()
    {
        const int fd = ::open(QFile::encodeName(ProgramFile(QStringLiteral("stop.fifo"))).constData(),
                              O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        return CountRunningProcesses(Base());
    }

    QStringList RunCheck()
    {
        CheckForUpdate(FSink);
        if (!WaitForUpdateWorkers())
            return {QStringLiteral("<worker did not end>")};
        return FSink->Events;
    }

    QStringList Click()
    {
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
        ResetGlobalVars();
        ProgramDir = FProgram->path();
        ExeFileName = Base();
        ExeBaseName = Base();
        ClientUpdatesDir = ProgramDir + QStringLiteral("\\ClientUpdates");
        DAVStarterFileName = QStringLiteral("DEZEVUROVE20240101.exe");
        DAVNetStarterFileName = QStringLiteral("DEZEVUROVENetDB20240101.exe");
        ResetUpdateState();
        FTP1()->Disconnect();
        QVERIFY(WriteBytes(ProgramFile(Base()), "running build", true));
        QVERIFY(WriteBytes(ProgramFile(QStringLiteral("Relaunched")), RelaunchScript));
        QCOMPARE(::mkfifo(QFile::encodeName(ProgramFile(QStringLiteral("stop.fifo"))).constData(), 0600), 0);
        FWorkingDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(FProgram->path()));
    }

    void cleanup()
    {
        QDir::setCurrent(FWorkingDir);
        for (int i = 0; i < 100 && StopRelaunched() > 0; ++i)
            QThread::msleep(50);
        delete FSink;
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
        const ServerFiles current{(Base() + QStringLiteral("20241718.exe")), QStringLiteral("DEZEVUROVE20240101.exe"),
                                  QStringLiteral("DEZEVUROVENetDB20240101.exe"), (Base() + QStringLiteral("20230101.exe"))};
        QTest::newRow("nothing newer") << current << QStringList() << QStringList() << 0;
        QTest::newRow("program")
            << current + ServerFiles{(Base() + QStringLiteral("20250101.exe:1536"))} << QStringList()
            << QStringList{QStringLiteral("label1=") + Own + QStringLiteral("2025.01.01"),
                           QStringLiteral("label2=") + Size + QStringLiteral("1,5 kB"), QStringLiteral("height=49"),
                           QStringLiteral("top=23"), QStringLiteral("show")}
            << 1;
        QTest::newRow("DAV and net starter")
            << current + ServerFiles{QStringLiteral("DEZEVUROVE20250202.exe:1000"),
                                     QStringLiteral("DEZEVUROVENetDB20250303.exe:24")}
            << QStringList()
            << QStringList{QStringLiteral("label1=") + DAV + QStringLiteral("2025.02.02"),
                           QStringLiteral("label2=") + Net + QStringLiteral("2025.03.03"),
                           QStringLiteral("label3=") + Size + QStringLiteral("1,0 kB"),
                           QStringLiteral("height=74"), QStringLiteral("top=48"), QStringLiteral("show")}
            << 2;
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
            << 3;
        QTest::newRow("server gives no size")
            << current + ServerFiles{(Base() + QStringLiteral("20250101.exe:1536"))}
            << QStringList{QStringLiteral("--nosize")}
            << QStringList{QStringLiteral("label1=") + Own + QStringLiteral("2025.01.01"),
                           QStringLiteral("label2=") + Size + QStringLiteral("unbekannt"),
                           QStringLiteral("height=49"), QStringLiteral("top=23"), QStringLiteral("show")}
            << 1;
    }
    void checkRunOffers()
    {
        QFETCH(ServerFiles, files);
        QFETCH(QStringList, serverArgs);
        QFETCH(QStringList, events);
        QVERIFY(PutOnServer(files));
        QVERIFY(StartServer(serverArgs));
        QCOMPARE(RunCheck(), events);
        QCOMPARE(OwnVersionFileName, (Base() + QStringLiteral("20241718.exe")));
        QTEST(UpdateCount, "updates");
        // an offer keeps the connection for the update run; no offer closes it
        QCOMPARE(FTP1()->Connected(), !events.isEmpty());
        QCOMPARE(FServer->LoginCount(), 1);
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
        if (failure == 2)
            QVERIFY(QDir(FServerRoot->path() + QStringLiteral("/SWUpdate/Reg_Sticks/Debug/Tavolex")).rename(
                QStringLiteral("SW"), QStringLiteral("SW-gone")));
        QVERIFY(StartServer({}, failure == 1 ? QStringLiteral("wrong") : UpdateServerPassword));
        if (failure == 0)
            UseUpdateServer(UnusedLocalPort());
        QCOMPARE(RunCheck(), QStringList());
        QCOMPARE(UpdateCount, 0);
    }

    // A missing local DAV starter that is the only update is fetched at once.
    void autoStartForMissingDAVStarter()
    {
        DAVStarterFileName = QStringLiteral("DEZEVUROVE00000000.exe");
        QVERIFY(PutOnServer({QStringLiteral("DEZEVUROVE20250202.exe:300"), (Base() + QStringLiteral("20241718.exe"))}));
        QVERIFY(StartServer());
        const QStringList expected = QStringList{QStringLiteral("label1=") + DAV + QStringLiteral("2025.02.02"),
                                                 QStringLiteral("label2=") + Size + QStringLiteral("300,0 B"),
                                                 QStringLiteral("height=49"), QStringLiteral("top=23")}
            + ClickEvents + ResetEvents;
        QCOMPARE(RunCheck(), expected);
        QCOMPARE(ReadBytes(UpdatesFile(QStringLiteral("DEZEVUROVE.exe"))), QByteArray(300, 'x'));
        QCOMPARE(FServer->LoginCount(), 1);
    }

    // Starters land in ClientUpdatesDir, the net starter twice.
    void updateRunFetchesStarters()
    {
        QVERIFY(WriteBytes(UpdatesFile(QStringLiteral("DEZEVUROVENetDBH.exe")), "previous"));
        QVERIFY(PutOnServer({QStringLiteral("DEZEVUROVE20250202.exe:100"),
                             QStringLiteral("DEZEVUROVENetDB20250303.exe:200")}));
        QVERIFY(StartServer());
        QCOMPARE(RunCheck().size(), 6);
        QCOMPARE(Click(), ClickEvents + ResetEvents);
        QCOMPARE(ReadBytes(UpdatesFile(QStringLiteral("DEZEVUROVE.exe"))), QByteArray(100, 'x'));
        QCOMPARE(ReadBytes(UpdatesFile(QStringLiteral("DEZEVUROVENetDBB.exe"))), QByteArray(200, 'x'));
        QCOMPARE(ReadBytes(UpdatesFile(QStringLiteral("DEZEVUROVENetDBH.exe"))), QByteArray(200, 'x'));
        QVERIFY(!QFile::exists(ProgramFile(Base() + QStringLiteral("_new.exe"))));
        QCOMPARE(ReadBytes(ProgramFile(Base())), "running build");
    }

    // Two self-replacements in a row: renames, relaunch, close; the second one
    // first deletes the "_old.exe" the first one left.
    void selfReplacement()
    {
        QVERIFY(WriteBytes(ServerFolder() + QStringLiteral("/") + Base() + QStringLiteral("20250101.exe"),
                           ShellBuild(QStringLiteral("new1"))));
        QVERIFY(StartServer());
        for (const QString &tag : {QStringLiteral("new1"), QStringLiteral("new2")}) {
            QFile::remove(ProgramFile(QStringLiteral("marker.txt")));
            const QByteArray running = ReadBytes(ProgramFile(Base()));
            FSink->Events.clear();
            QCOMPARE(RunCheck().value(0), QStringLiteral("label1=") + Own
                         + (tag == QLatin1String("new1") ? QStringLiteral("2025.01.01") : QStringLiteral("2026.01.01")));
            QCOMPARE(Click(), ClickEvents + QStringList{QStringLiteral("closetimer")} + ResetEvents);
            QCOMPARE(ReadBytes(ProgramFile(Base())), ShellBuild(tag));
            QCOMPARE(ReadBytes(ProgramFile(Base() + QStringLiteral("_old.exe"))), running);
            QVERIFY(!QFile::exists(ProgramFile(Base() + QStringLiteral("_new.exe"))));
            QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(ProgramFile(QStringLiteral("marker.txt"))),
                                      QByteArray("relaunched Relaunched\n"), 10000);
            QVERIFY(WriteBytes(ServerFolder() + QStringLiteral("/") + Base() + QStringLiteral("20260101.exe"),
                               ShellBuild(QStringLiteral("new2"))));
        }
        QTRY_COMPARE_WITH_TIMEOUT(StopRelaunched(), qint64(0), 20000);
    }

    // A build that arrives short is never swapped in; the panel still resets.
    void brokenDownloadIsNotSwappedIn()
    {
        QVERIFY(WriteBytes(ServerFolder() + QStringLiteral("/") + Base() + QStringLiteral("20250101.exe"),
                           ShellBuild(QStringLiteral("broken"))));
        QVERIFY(WriteBytes(ProgramFile(Base() + QStringLiteral("_old.exe")), "older build"));
        QVERIFY(StartServer({QStringLiteral("--truncate"), (Base() + QStringLiteral("20250101.exe"))}));
        QCOMPARE(RunCheck().size(), 5);
        QCOMPARE(Click(), ClickEvents + ResetEvents);
        QCOMPARE(ReadBytes(ProgramFile(Base())), QByteArray("running build"));
        QCOMPARE(ReadBytes(ProgramFile(Base() + QStringLiteral("_old.exe"))), QByteArray("older build"));
        QStringList left = QDir(FProgram->path()).entryList(QDir::Files);
        left.sort();
        QCOMPARE(left,
                 (QStringList{QStringLiteral("Relaunched"), Base(),
                              (Base() + QStringLiteral("_old.exe"))}));
    }
};

QTEST_GUILESS_MAIN(TestUpdateRun)
#include "tst_updaterun.moc"
