#include "support_ftpserver.h"

#include "platform/LabError.h"
#include "update/FtpClient.h"
#include "update/UpdateState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QByteArray Bytes(int n, char seed)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

class TestFtpClient : public QObject {
    Q_OBJECT

    QTemporaryDir FRoot;
    QTemporaryDir FLocal;
    QString FFolder;
    const QByteArray FBig = Bytes(300000, 3);

    bool StartServer(FtpTestServer &server, const QStringList &extra = {},
                     const QString &password = UpdateServerPassword)
    {
        return server.Start(FRoot.path(), UpdateServerUser, password, extra);
    }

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
        QVERIFY(QFileInfo::exists(QStringLiteral("/usr/bin/python3")));
        FFolder = FRoot.path() + UpdateFolder;
        QVERIFY(QDir().mkpath(FFolder));
        WriteFile(FFolder + QStringLiteral("/DEZEVUROVE20250101.exe"), FBig);
        WriteFile(FFolder + QStringLiteral("/small.exe"), QByteArray("abc"));
        WriteFile(FFolder + QStringLiteral("/empty.exe"), QByteArray());
    }

    // All operations share one login; NLST gives plain names.
    void operationsShareOneConnection()
    {
        FtpTestServer server;
        QVERIFY(StartServer(server));
        FtpClient ftp;
        Configure(ftp, server.Port());
        QVERIFY(!ftp.Connected());
        ftp.Connect();
        QVERIFY(ftp.Connected());
        ftp.ChangeDir(UpdateFolder);
        QStringList names{QStringLiteral("kept")};
        ftp.List(names);
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("DEZEVUROVE20250101.exe"), QStringLiteral("empty.exe"),
                                     QStringLiteral("kept"), QStringLiteral("small.exe")}));
        QCOMPARE(ftp.Size(QStringLiteral("DEZEVUROVE20250101.exe")), qint64(FBig.size()));
        QCOMPARE(ftp.Size(QStringLiteral("empty.exe")), qint64(0));
        ftp.Get(QStringLiteral("DEZEVUROVE20250101.exe"), FLocal.path() + QStringLiteral("\\big.exe"));
        QCOMPARE(ReadFile(FLocal.filePath(QStringLiteral("big.exe"))), FBig);
        ftp.Get(QStringLiteral("empty.exe"), FLocal.path() + QStringLiteral("\\empty.exe"));
        QCOMPARE(ReadFile(FLocal.filePath(QStringLiteral("empty.exe"))), QByteArray());
        QVERIFY(ftp.Connected());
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
    void connectFails()
    {
        QFETCH(bool, reachable);
        FtpTestServer server;
        QVERIFY(StartServer(server, {}, QStringLiteral("other")));
        FtpClient ftp;
        Configure(ftp, reachable ? server.Port() : UnusedLocalPort());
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
        QVERIFY_THROWS_EXCEPTION(LabError, ftp.ChangeDir(QStringLiteral("/SWUpdate/missing")));
        QCOMPARE(ftp.Size(QStringLiteral("small.exe")), qint64(3));
        ftp.ChangeDir(QStringLiteral("/SWUpdate"));
        QStringList names;
        ftp.List(names);
        QCOMPARE(names, QStringList{QStringLiteral("Reg_Sticks")});
    }

    void sizeUnknown_data()
    {
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<QString>("file");
        QTest::newRow("missing file") << QStringList() << QStringLiteral("nothere.exe");
        QTest::newRow("server refuses SIZE") << QStringList{QStringLiteral("--nosize")}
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
        QCOMPARE(ftp.Size(file), qint64(-1));
        QVERIFY(ftp.Connected());
    }

    // Only a whole download replaces the local file; a short one or a refused
    // one leaves it and no temporary file behind.
    void getReplacesOnlyWhenComplete_data()
    {
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("errorClass");
        QTest::newRow("complete") << QStringList() << QStringLiteral("DEZEVUROVE20250101.exe") << QString();
        QTest::newRow("server refuses SIZE")
            << QStringList{QStringLiteral("--nosize")} << QStringLiteral("DEZEVUROVE20250101.exe") << QString();
        QTest::newRow("broken off")
            << QStringList{QStringLiteral("--truncate"), QStringLiteral("DEZEVUROVE20250101.exe")}
            << QStringLiteral("DEZEVUROVE20250101.exe") << FtpErrorClass::Incomplete;
        QTest::newRow("missing remote") << QStringList() << QStringLiteral("nothere.exe") << FtpErrorClass::Ftp;
    }
    void getReplacesOnlyWhenComplete()
    {
        QFETCH(QStringList, serverArgs);
        QFETCH(QString, remote);
        QFETCH(QString, errorClass);
        FtpTestServer server;
        QVERIFY(StartServer(server, serverArgs));
        QTemporaryDir local;
        WriteFile(local.filePath(QStringLiteral("target.exe")), QByteArray("previous"));
        FtpClient ftp;
        Configure(ftp, server.Port());
        ftp.ChangeDir(UpdateFolder);
        QString raised;
        try {
            ftp.Get(remote, local.path() + QStringLiteral("\\target.exe"));
        } catch (const LabError &e) {
            raised = e.ClassName();
        }
        QCOMPARE(raised, errorClass);
        QCOMPARE(ReadFile(local.filePath(QStringLiteral("target.exe"))),
                 errorClass.isEmpty() ? FBig : QByteArray("previous"));
        QCOMPARE(QDir(local.path()).entryList(QDir::Files), QStringList{QStringLiteral("target.exe")});
    }
};

QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
