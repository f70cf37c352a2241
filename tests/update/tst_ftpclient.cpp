#include "support_ftpserver.h"

#include "platform/LabError.h"
#include "update/FtpClient.h"
#include "update/UpdateState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Deterministic content in which byte i is seed + 7·i, wrapping within char, so a shifted or cut
// download differs in content as well as in length.
QByteArray Bytes(int n, char seed)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

// QVERIFY in a void helper returns only from the helper on failure, but it still marks the calling
// test as failed.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as "<missing>". No expected content equals that text, and
    // an empty result would wrongly match an empty download.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

class TestFtpClient : public QObject {
    Q_OBJECT

    QTemporaryDir FRoot;
    // Download target used only by operationsShareOneConnection; getReplacesOnlyWhenComplete makes
    // its own folder for each row.
    QTemporaryDir FLocal;
    QString FFolder;
    // 300000 bytes: the truncated row expects half of it (150000), and the oversized rows expect
    // the client to stop at 300000.
    const QByteArray FBig = Bytes(300000, 3);
    QStringList FListed;      // the names NLST gives, in server order, the one with a tab left out
    qint64 FListedBytes = 0;  // the list's text as the fault switches send it (LF ends), tab name included

    // The password defaults to the client's own; connectFails passes a different one so that the
    // login is refused.
    bool StartServer(FtpTestServer &server, const QStringList &extra = {},
                     const QString &password = UpdateServerPassword)
    {
        return server.Start(FRoot.path(), UpdateServerUser, password, extra);
    }

    // Only sets the connection data. Connecting happens on an explicit Connect or on the first
    // operation, as sizeUnknown shows.
    void Configure(FtpClient &ftp, int port)
    {
        ftp.SetHost(QStringLiteral("127.0.0.1"));
        ftp.SetPort(port);
        ftp.SetUsername(UpdateServerUser);
        ftp.SetPassword(UpdateServerPassword);
    }

private slots:
    void initTestCase()
    {
        // Fails the whole test case at once when the interpreter that runs the server is absent.
        QVERIFY(QFileInfo::exists(QStringLiteral("/usr/bin/python3")));
        // UpdateFolder is appended directly, so it begins with a separator. It lies below
        // /SWUpdate/Reg_Sticks, which changeDirToMissingFolder relies on.
        FFolder = FRoot.path() + UpdateFolder;
        QVERIFY(QDir().mkpath(FFolder));
        WriteFile(FFolder + QStringLiteral("/DEZEVUROVE20250101.exe"), FBig);
        WriteFile(FFolder + QStringLiteral("/small.exe"), QByteArray("abc"));
        WriteFile(FFolder + QStringLiteral("/empty.exe"), QByteArray());
        // a name no server should list: left out
        WriteFile(FFolder + QStringLiteral("/DEZEVUROVE2099\t.exe"), QByteArray("tab"));
        // Counts the list the way the fault switches send it: each name in UTF-8 plus one LF byte,
        // including the tab name, which the server still sends. For example, "small.exe" adds 10
        // bytes.
        FListed = QDir(FFolder).entryList(QDir::Files, QDir::Name);
        for (const QString &name : std::as_const(FListed))
            FListedBytes += name.toUtf8().size() + 1;
        // The client drops the name with the tab, so the expected names leave it out after the
        // byte count has been taken.
        FListed.removeAll(QStringLiteral("DEZEVUROVE2099\t.exe"));
    }

    // All operations share one login; NLST gives plain names, without the one
    // holding a control character.
    void operationsShareOneConnection()
    {
        FtpTestServer server;
        QVERIFY(StartServer(server));
        FtpClient ftp;
        Configure(ftp, server.Port());
        // A fresh client is not connected until Connect is called.
        QVERIFY(!ftp.Connected());
        ftp.Connect();
        QVERIFY(ftp.Connected());
        ftp.ChangeDir(UpdateFolder);
        // List appends to the given list instead of clearing it, so "kept" has to survive the
        // call.
        QStringList names{QStringLiteral("kept")};
        ftp.List(names);
        // Sorted before comparing because NLST returns names in server order.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("DEZEVUROVE20250101.exe"), QStringLiteral("empty.exe"),
                                     QStringLiteral("kept"), QStringLiteral("small.exe")}));
        QCOMPARE(ftp.Size(QStringLiteral("DEZEVUROVE20250101.exe")), qint64(FBig.size()));
        QCOMPARE(ftp.Size(QStringLiteral("empty.exe")), qint64(0));
        // The target is given with a backslash separator and read back through filePath. The test
        // therefore expects the client to treat the backslash as a folder separator.
        ftp.Get(QStringLiteral("DEZEVUROVE20250101.exe"), FLocal.path() + QStringLiteral("\\big.exe"));
        QCOMPARE(ReadFile(FLocal.filePath(QStringLiteral("big.exe"))), FBig);
        // A zero-byte download still has to create an empty local file, not a missing one.
        ftp.Get(QStringLiteral("empty.exe"), FLocal.path() + QStringLiteral("\\empty.exe"));
        QCOMPARE(ReadFile(FLocal.filePath(QStringLiteral("empty.exe"))), QByteArray());
        QVERIFY(ftp.Connected());
        // One login for the whole sequence: Size, List and Get all run over the connection that
        // Connect opened.
        QCOMPARE(server.LoginCount(), 1);
        ftp.Disconnect();
        QVERIFY(!ftp.Connected());
    }

    void connectFails_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("login refused") << true;
        QTest::newRow("nobody listening") << false;
    }
    // Both rows start a server that expects another password. In the unreachable row the client is
    // pointed at a port where nothing listens, so that server is never contacted.
    void connectFails()
    {
        QFETCH(bool, reachable);
        FtpTestServer server;
        QVERIFY(StartServer(server, {}, QStringLiteral("other")));
        FtpClient ftp;
        Configure(ftp, reachable ? server.Port() : UnusedLocalPort());
        // Either failure raises LabError out of Connect and leaves the client disconnected.
        QVERIFY_THROWS_EXCEPTION(LabError, ftp.Connect());
        QVERIFY(!ftp.Connected());
    }

    // A missing folder fails and leaves the current folder as it was.
    void changeDirToMissingFolder()
    {
        FtpTestServer server;
        QVERIFY(StartServer(server));
        FtpClient ftp;
        Configure(ftp, server.Port());
        ftp.Connect();
        ftp.ChangeDir(UpdateFolder);
        // Changing into a missing folder throws; the client must keep its previous current folder.
        QVERIFY_THROWS_EXCEPTION(LabError, ftp.ChangeDir(QStringLiteral("/SWUpdate/missing")));
        // A relative Size that succeeds shows that the current folder is still UpdateFolder after
        // the failed change.
        QCOMPARE(ftp.Size(QStringLiteral("small.exe")), qint64(3));
        ftp.ChangeDir(QStringLiteral("/SWUpdate"));
        QStringList names;
        ftp.List(names);
        // The fixture places nothing in /SWUpdate except the Reg_Sticks tree, so that is the only
        // name listed.
        QCOMPARE(names, QStringList{QStringLiteral("Reg_Sticks")});
    }

    void sizeUnknown_data()
    {
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<QString>("file");
        QTest::newRow("missing file") << QStringList() << QStringLiteral("nothere.exe");
        // --nosize makes the server refuse the SIZE command.
        QTest::newRow("server refuses SIZE") << QStringList{QStringLiteral("--nosize")}
                                             << QStringLiteral("small.exe");
        // --size makes the server answer SIZE with a chosen text, here a negative number or "abc".
        QTest::newRow("negative size") << QStringList{QStringLiteral("--size"), QStringLiteral("small.exe:-5")}
                                       << QStringLiteral("small.exe");
        QTest::newRow("size no number") << QStringList{QStringLiteral("--size"), QStringLiteral("small.exe:abc")}
                                        << QStringLiteral("small.exe");
    }
    void sizeUnknown()
    {
        QFETCH(QStringList, serverArgs);
        QFETCH(QString, file);
        FtpTestServer server;
        QVERIFY(StartServer(server, serverArgs));
        FtpClient ftp;
        Configure(ftp, server.Port());
        ftp.ChangeDir(UpdateFolder);  // connects by itself
        // Every unknown size comes back as -1 instead of an exception, and the connection stays
        // open.
        QCOMPARE(ftp.Size(file), qint64(-1));
        QVERIFY(ftp.Connected());
    }

    // Only a whole download replaces the local file; a short one, a refused one
    // or one that sends more than allowed leaves it and no temporary file behind.
    // Nothing past the announced size, or past the cap without one, is written.
    void getReplacesOnlyWhenComplete_data()
    {
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("sizeRequired");
        QTest::addColumn<QString>("errorClass");
        QTest::addColumn<QString>("detail");  // part of the error message
        const QString big = QStringLiteral("DEZEVUROVE20250101.exe");
        const QString nosize = QStringLiteral("--nosize");
        const QString send = QStringLiteral("--send");
        // An empty errorClass marks success: Get must return the full 300000 bytes and replace the
        // target.
        QTest::newRow("complete") << QStringList() << big << true << QString() << QString();
        QTest::newRow("server refuses SIZE") << QStringList{nosize} << big << false << QString() << QString();
        QTest::newRow("server refuses SIZE, size required")
            << QStringList{nosize} << big << true << FtpErrorClass::Refused << QStringLiteral("keine Größe");
        QTest::newRow("broken off") << QStringList{QStringLiteral("--truncate"), big} << big << false
                                    << FtpErrorClass::Incomplete << QStringLiteral("150000 von 300000 Bytes");
        QTest::newRow("one byte more than announced")
            << QStringList{send, big + QStringLiteral(":+1")} << big << false << FtpErrorClass::Refused
            << QStringLiteral("angekündigten 300000 Bytes; nach 300000 Bytes abgebrochen");
        QTest::newRow("endless after the announced bytes")
            << QStringList{send, big + QStringLiteral(":endless")} << big << false << FtpErrorClass::Refused
            << QStringLiteral("nach 300000 Bytes abgebrochen");
        QTest::newRow("endless without size")
            << QStringList{nosize, send, big + QStringLiteral(":endless")} << big << false << FtpErrorClass::Refused
            << QStringLiteral("ohne angekündigte Größe mehr als 268435456 Bytes; nach 268435456 Bytes abgebrochen");
        QTest::newRow("announced size over the cap")
            << QStringList{QStringLiteral("--size"), big + QStringLiteral(":268435457")} << big << false
            << FtpErrorClass::Refused << QStringLiteral("268435457 Bytes über der Grenze");
        QTest::newRow("missing remote") << QStringList() << QStringLiteral("nothere.exe") << false
                                        << FtpErrorClass::Ftp << QString();
    }
    void getReplacesOnlyWhenComplete()
    {
        QFETCH(QStringList, serverArgs);
        QFETCH(QString, remote);
        QFETCH(bool, sizeRequired);
        QFETCH(QString, errorClass);
        QFETCH(QString, detail);
        FtpTestServer server;
        QVERIFY(StartServer(server, serverArgs));
        QTemporaryDir local;
        // The target starts with the content "previous", which shows whether a failed download
        // touched it.
        WriteFile(local.filePath(QStringLiteral("target.exe")), QByteArray("previous"));
        FtpClient ftp;
        Configure(ftp, server.Port());
        ftp.ChangeDir(UpdateFolder);
        QString raised;
        QString message;
        qint64 written = -1;
        try {
            // If Get throws, written keeps -1, which is what the failure rows expect.
            written = ftp.Get(remote, local.path() + QStringLiteral("\\target.exe"), sizeRequired);
        } catch (const LabError &e) {
            raised = e.ClassName();
            message = e.Message();
        }
        QCOMPARE(raised, errorClass);
        // An empty detail is contained in every message, so rows without a detail pass this check.
        QVERIFY2(message.contains(detail), qPrintable(message));
        QCOMPARE(written, errorClass.isEmpty() ? qint64(FBig.size()) : qint64(-1));
        QCOMPARE(ReadFile(local.filePath(QStringLiteral("target.exe"))),
                 errorClass.isEmpty() ? FBig : QByteArray("previous"));
        // Only target.exe may remain, with no temporary or partial file beside it.
        QCOMPARE(QDir(local.path()).entryList(QDir::Files), QStringList{QStringLiteral("target.exe")});
        // the client goes on working after a transfer it broke off
        QCOMPARE(ftp.Get(QStringLiteral("small.exe"), local.path() + QStringLiteral("\\after.exe")), qint64(3));
    }

    // A name list is read up to 1 MiB of text; then the transfer is closed and
    // the whole names read so far count. Filler names lie before or after the
    // real ones; each filler line is 64 bytes.
    void listReadsUpToTheCap_data()
    {
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<QStringList>("names");  // the real names expected
        QTest::addColumn<int>("fillers");
        // room is the part of MaxNameListBytes left after the real names' bytes, so fillers sent
        // first can bring the list exactly to the cap.
        const qint64 room = MaxNameListBytes - FListedBytes;
        // a rest of one byte lengthens the last whole line instead
        auto lines = [](qint64 bytes) { return int(bytes / 64 + (bytes % 64 > 1 ? 1 : 0)); };
        const QString before = QStringLiteral("--list-before");
        QTest::newRow("exactly the cap") << QStringList{before, QString::number(room)} << FListed << lines(room);
        // One byte over the cap cuts the last real name in server order. That name is no longer
        // whole, so it does not count.
        QTest::newRow("one byte over the cap")
            << QStringList{before, QString::number(room + 1)} << FListed.mid(0, FListed.size() - 1)
            << lines(room + 1);
        // With an endless list the real names come first, and only as many whole 64-byte fillers
        // as fit into room follow.
        QTest::newRow("endless list") << QStringList{QStringLiteral("--list-endless")} << FListed << int(room / 64);
    }
    void listReadsUpToTheCap()
    {
        QFETCH(QStringList, serverArgs);
        QFETCH(QStringList, names);
        QFETCH(int, fillers);
        FtpTestServer server;
        QVERIFY(StartServer(server, serverArgs));
        FtpClient ftp;
        Configure(ftp, server.Port());
        ftp.ChangeDir(UpdateFolder);
        QStringList listed;
        ftp.List(listed);
        // A filler is "filler-" with 56 f's, which makes 64 bytes with its LF, or else a run of
        // g's.
        static const QRegularExpression filler(QStringLiteral("^(filler-f{56}|g+)$"));
        QStringList real;
        int fillerCount = 0;
        for (const QString &name : std::as_const(listed)) {
            if (filler.match(name).hasMatch())
                ++fillerCount;
            else
                real << name;
        }
        QCOMPARE(real, names);
        QCOMPARE(fillerCount, fillers);
        // After the list transfer was closed at the cap, the client still answers commands.
        QCOMPARE(ftp.Size(QStringLiteral("small.exe")), qint64(3));
    }
};

QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
