/*
 * Checks that the form's start-up timer compares a local starter with the files on an update FTP
 * server, then shows the update panel with the server's version and download size, or shows
 * nothing when no server answers. Each case points the program at a port through UseUpdateServer
 * and builds the form with FormFixture. It then fires InitTimerTimer and waits in WaitForWorkers
 * until every TFTPThread has ended before it looks at the panel. Both cases clear the update host
 * and port variables as their last step.
 */
#include "app/GlobalVar.h"
#include "support/FormFixture.h"
#include "support_ftpserver.h"
#include "update/TFTPThread.h"
#include "update/UpdateState.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTextDocument>
#include <QtTest>

// The update panel of the window, driven by the start-up check against a real
// FTP server.
class TestUpdateWindow : public QObject {
    Q_OBJECT
private slots:
    void startUpCheckShowsThePanel_data();
    void startUpCheckShowsThePanel();
    void noServerShowsNothing();
};

// Waits up to 30 s for the TFTPThread count to reach zero, then handles pending events so whatever
// the workers posted to the main thread reaches the form before it is inspected.
static void WaitForWorkers()
{
    QTRY_VERIFY_WITH_TIMEOUT(TFTPThread::RunningCount() == 0, 30000);
    QCoreApplication::processEvents();
}

void TestUpdateWindow::startUpCheckShowsThePanel_data()
{
    QTest::addColumn<QString>("starter");  // the DAV starter on the server
    QTest::addColumn<QString>("shown");    // its version as the panel shows it
    QTest::newRow("version") << QStringLiteral("DEZEVUROVE20250101.exe") << QStringLiteral("v 2025.01.01");
    // names come from the server: markup in them is shown as it stands
    QTest::newRow("markup in a name") << QStringLiteral("DEZEVUROVE<b>12345.exe") << QStringLiteral("v <b>1.23.45");
}

void TestUpdateWindow::startUpCheckShowsThePanel()
{
    QFETCH(QString, starter);
    QFETCH(QString, shown);
    QTemporaryDir server;
    QDir().mkpath(server.path() + UpdateFolder);
    // Each file gets 2048 bytes; that size of one file is what the expected "2,0 kB" label rests
    // on.
    for (const QString &name : {starter, QStringLiteral("DEZEVUROVENetDB20250101.exe")}) {
        QFile f(server.path() + UpdateFolder + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'x'));
    }
    FtpTestServer ftp;
    QVERIFY(ftp.Start(server.path(), UpdateServerUser, UpdateServerPassword));
    UseUpdateServer(ftp.Port());
    FormFixture fx;
    // A starter already in ClientUpdates, so the check offers instead of starting at once.
    fx.MakeDir(QStringLiteral("ClientUpdates"));
    // make_pe.sh writes ClientUpdates/DEZEVUROVE.exe with version 2024.1.1.0, which the check
    // reports as the local starter DEZEVUROVE20240101.exe.
    QCOMPARE(QProcess::execute(QStringLiteral("bash"),
                               {QStringLiteral(LAB_SOURCE_DIR "/tests/fixtures/make_pe.sh"),
                                fx.PathOf(QStringLiteral("ClientUpdates/DEZEVUROVE.exe")), QStringLiteral("2024.1.1.0")}),
             0);
    TForm1 &f = fx.Create();
    f.InitTimerTimer();
    WaitForWorkers();
    QCOMPARE(DAVStarterFileName, QStringLiteral("DEZEVUROVE20240101.exe"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.UpdatePanel->isHidden(), 5000);
    QVERIFY2(f.UpdateLabel1->text().endsWith(shown), qPrintable(f.UpdateLabel1->text()));
    // Keeps the rows honest: only the markup row looks like rich text, so the PlainText checks
    // below are what make "<b>" appear literally.
    QCOMPARE(Qt::mightBeRichText(shown), shown.contains(QLatin1Char('<')));
    QCOMPARE(f.UpdateLabel2->text(), QStringLiteral("Downloadgröße: 2,0 kB"));
    for (const QLabel *label : {f.UpdateLabel1, f.UpdateLabel2, f.UpdateLabel3, f.UpdateLabel4})
        QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(f.UpdateBtn->isEnabled());
    qunsetenv("LABMANAGER_UPDATE_HOST");
    qunsetenv("LABMANAGER_UPDATE_PORT");
}

void TestUpdateWindow::noServerShowsNothing()
{
    UseUpdateServer(UnusedLocalPort());
    FormFixture fx;
    TForm1 &f = fx.Create();
    f.InitTimerTimer();
    WaitForWorkers();
    QVERIFY(f.UpdatePanel->isHidden());
    // No message box was raised when the server could not be reached.
    QVERIFY(fx.Boxes.isEmpty());
    qunsetenv("LABMANAGER_UPDATE_HOST");
    qunsetenv("LABMANAGER_UPDATE_PORT");
}

QTEST_MAIN(TestUpdateWindow)
#include "tst_updatewindow.moc"
