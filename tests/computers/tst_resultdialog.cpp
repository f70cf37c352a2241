/*
 * Tests the result window that the form's computer actions open: when it appears, its title, its
 * three-column list of computer, result and reason, and its close and retry buttons. It also
 * checks that a new loop reuses the one window. ResultFixture writes settings, one room and
 * records for PC01 to PC03 into a FormFixture folder, with UNC shares under "unc" for PC01 and
 * PC03 only, and Start creates the form without its start-up timer. Tests choose rows with Select,
 * trigger a menu item by object name and read the window back through DialogOf and Shown; cleanup
 * waits for the network-folder workers after each test.
 */
#include "app/GlobalVar.h"
#include "computers/ComputerList.h"
#include "computers/ComputerListUi.h"
#include "platform/support_unprivileged.h"
#include "support/FormFixture.h"
#include "util/NetDirTest.h"
#include "widgets/ResultDialog.h"
#include "widgets/TListView.h"

#include <QAction>
#include <QDirIterator>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

// The result window of the computer loops: PC01 answers, PC02's share is
// missing, PC03's folder cannot be searched by the running user.
namespace {
class ResultFixture : public FormFixture {
public:
    ResultFixture()
    {
        // UNCRoot points at the fixture's own "unc" folder, so each computer's share is looked up
        // under unc/<name>, and ClientORVAPath names PGM as the folder in it.
        WriteFile(QStringLiteral("Settings.ini"),
                  "[GENERAL]\r\nNetworkTimeout=5000\r\nClientORVAPath=PGM\r\nClientDBPath=PGM\\DBs\r\nUNCRoot="
                      + PathOf(QStringLiteral("unc")).toUtf8() + "\r\n");
        WriteFile(QStringLiteral("Groups.ini"), "[Rooms]\r\nRoom1=Saal A\r\n");
        for (const char *pc : {"PC01", "PC02", "PC03"})
            WriteFile(QStringLiteral("Computers/%1.ini").arg(QLatin1String(pc)), QByteArray("[") + pc + "]\r\nRoom=1\r\n");
        // PC02 gets no folder, so its share is reported as not found.
        MakeDir(QStringLiteral("unc/PC01/PGM"));
        MakeDir(QStringLiteral("unc/PC03/PGM"));
    }

    TForm1 &Start()
    {
        TForm1 &f = Create();
        // Stopped so that the start-up refresh runs only where shownWhen calls InitTimerTimer
        // itself.
        f.InitTimer->stop();
        return f;
    }

    // Everyone may use the folders (the loop runs as another user), except PC03's.
    bool DenyPC03() const
    {
        // 0x7777 sets every read, write and execute flag of QFileDevice; the fixture folder is
        // opened first, then each entry below it, and any failure returns false.
        QFile::setPermissions(Dir(), QFileDevice::Permissions(0x7777));
        QDirIterator it(Dir(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (!QFile::setPermissions(it.next(), QFileDevice::Permissions(0x7777)))
                return false;
        }
        // PC03 is left with no rights, so a user without root rights cannot search it and the loop
        // reports access denied.
        return QFile::setPermissions(PathOf(QStringLiteral("unc/PC03")), {});
    }
    // Gives PC03 back all rights; the scope guard in the retry test calls it on every exit.
    void AllowPC03() const { QFile::setPermissions(PathOf(QStringLiteral("unc/PC03")), QFileDevice::Permissions(0x7777)); }
};

ResultDialog *DialogOf(TForm1 &f)
{
    // Null until a loop has created the window, which Shown and the tests allow for.
    return f.findChild<ResultDialog *>(QStringLiteral("ResultDialog"));
}

// "title / name|result|reason ..." as the window shows it.
QString Shown(ResultDialog *dialog)
{
    if (!dialog)
        return QStringLiteral("<no window>");
    // The first line is the title; each list row then adds "name|result|reason", and a missing
    // list gives the title alone.
    QStringList lines{dialog->windowTitle()};
    auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("ResultList"));
    for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        lines << item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') + item->text(2);
    }
    return lines.join(QLatin1Char('\n'));
}

void Select(TForm1 &f, const QList<int> &rows)
{
    // Sets the selection of every row, so each call replaces the previous selection instead of
    // adding to it; indices past the last row have no effect.
    for (int row = 0; row < f.ListViewPC->RowCount(); ++row)
        f.ListViewPC->SetSelected(row, rows.contains(row));
}
} // namespace

class TestResultDialog : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void threeComputersThenRetryTheFailed();
    void shownWhen_data();
    void shownWhen();
    void newLoopReplacesContents();
    void actionIsTheCaptionPath_data();
    void actionIsTheCaptionPath();
};

void TestResultDialog::cleanup()
{
    // Clears the network-folder check and waits up to 10 seconds until no worker is alive, so none
    // carries over into the next test.
    SetNetDirCheck({});
    QTRY_COMPARE_WITH_TIMEOUT(NetDirWorkersAlive(), 0, 10000);
}

void TestResultDialog::threeComputersThenRetryTheFailed()
{
    ResultFixture fx;
    TForm1 &f = fx.Start();
    // Set up before RunUnprivileged hands control to the ordinary user.
    QVERIFY(fx.DenyPC03());
    // Restores PC03's rights even when a check below returns early.
    const auto allow = qScopeGuard([&] { fx.AllowPC03(); });
    // RunUnprivileged sets this when the lambda ran; it is checked afterwards so that a run that
    // never happened does not pass.
    bool ran = false;
    // As root every folder can be searched: the window acts as an ordinary user.
    const QString shown = RunUnprivileged(
        [&] {
            Select(f, {0, 1, 2});
            // "aktivieren1" is the lock action, as the data of actionIsTheCaptionPath shows.
            f.Item(QStringLiteral("aktivieren1"))->trigger();
            ResultDialog *dialog = DialogOf(f);
            // Records the window before the retry, then whether it is visible; the parts are
            // joined with "--" lines for one comparison.
            QStringList out{Shown(dialog), dialog && dialog->isVisible() ? u"visible"_qs : u"hidden"_qs};
            // PC02's share comes back; the retry asks PC02 and PC03 only.
            QDir().mkpath(fx.PathOf(QStringLiteral("unc/PC02/PGM")));
            QStringList visited;
            // Replaces the result callback so that only the computers the retry visits are
            // collected.
            ComputerListView.ComputerResultReady = [&](const ComputerResult &r) { visited << r.Name; };
            // Without a window or button, visited stays empty and the comparison below fails.
            if (auto *retry = dialog ? dialog->findChild<QPushButton *>(QStringLiteral("RetryFailed")) : nullptr)
                QTest::mouseClick(retry, Qt::LeftButton);
            out << visited.join(QLatin1Char(',')) << Shown(DialogOf(f));
            // The lock leaves WORK/ActiveConfig.ini in a computer's folder, so its presence for
            // PC02 shows the retry really reached it.
            out << (QFileInfo::exists(fx.PathOf(QStringLiteral("unc/PC02/PGM/WORK/ActiveConfig.ini"))) ? u"PC02 locked"_qs
                                                                                                        : u"PC02 open"_qs);
            return out.join(QStringLiteral("\n--\n"));
        },
        &ran);
    QVERIFY(ran);
    // PC01 is done and left out of the retry; PC02 now answers and PC03 still refuses access.
    QCOMPARE(shown, QStringLiteral("Ergebnis: Login-Sperre > aktivieren\n"
                                   "PC01|erledigt|\nPC02|offline|Freigabe nicht gefunden\nPC03|offline|Zugriff verweigert"
                                   "\n--\nvisible\n--\nPC02,PC03\n--\n"
                                   "Ergebnis: Login-Sperre > aktivieren\n"
                                   "PC02|erledigt|\nPC03|offline|Zugriff verweigert\n--\nPC02 locked"));
    // No message box came up during the loops.
    QVERIFY(fx.Boxes.isEmpty());
}

void TestResultDialog::shownWhen_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<bool>("startUp");
    QTest::addColumn<bool>("shown");
    // One done computer gives no window, one offline computer does, two done computers do, and the
    // start-up refresh never does.
    QTest::newRow("one computer, done") << QList<int>{0} << false << false;
    QTest::newRow("one computer, offline") << QList<int>{1} << false << true;
    QTest::newRow("two computers, both done") << QList<int>{0, 2} << false << true;
    // No rows are selected here; InitTimerTimer runs the refresh instead.
    QTest::newRow("refresh at start-up") << QList<int>{} << true << false;
}

void TestResultDialog::shownWhen()
{
    QFETCH(QList<int>, rows);
    QFETCH(bool, startUp);
    QFETCH(bool, shown);
    ResultFixture fx;
    TForm1 &f = fx.Start();
    if (startUp) {
        f.InitTimerTimer();
    } else {
        Select(f, rows);
        f.Item(QStringLiteral("refresh1"))->trigger();
    }
    ResultDialog *dialog = DialogOf(f);
    QCOMPARE(dialog && dialog->isVisible(), shown);
    if (shown) {
        // The window must not block the form.
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Ergebnis: Infos aktuallisieren"));
        auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("ResultList"));
        // One list row per selected computer.
        QCOMPARE(list->topLevelItemCount(), rows.size());
        QCOMPARE(list->headerItem()->text(0), QStringLiteral("Computer"));
        QCOMPARE(list->headerItem()->text(1), QStringLiteral("Ergebnis"));
        QCOMPARE(list->headerItem()->text(2), QStringLiteral("Grund"));
        auto *retry = dialog->findChild<QPushButton *>(QStringLiteral("RetryFailed"));
        QCOMPARE(retry->text(), QStringLiteral("Fehlgeschlagene wiederholen"));
        // Nothing to retry when every computer is done.
        QCOMPARE(retry->isEnabled(), !dialog->FailedNames().isEmpty());
    }
}

void TestResultDialog::newLoopReplacesContents()
{
    ResultFixture fx;
    TForm1 &f = fx.Start();
    Select(f, {0, 1, 2});
    // "Ja1" turns the school book login on; PC03 is not denied here, so it is done.
    f.Item(QStringLiteral("Ja1"))->trigger();
    QCOMPARE(Shown(DialogOf(f)), QStringLiteral("Ergebnis: Schulbuch-Login > Ja\nPC01|erledigt|\n"
                                                "PC02|offline|Freigabe nicht gefunden\nPC03|erledigt|"));
    Select(f, {1});
    f.Item(QStringLiteral("WindowsLogin1"))->trigger();
    // The second loop replaces the title and rows instead of adding to them.
    QCOMPARE(Shown(DialogOf(f)), QStringLiteral("Ergebnis: Login-Mode > Windowslogin\nPC02|offline|Freigabe nicht gefunden"));
    // The same window object is reused instead of a second one being created.
    QCOMPARE(f.findChildren<ResultDialog *>().size(), 1);
    // "Schließen" hides it; the next loop brings it back.
    auto *close = DialogOf(f)->findChild<QPushButton *>(QStringLiteral("CloseResults"));
    QCOMPARE(close->text(), QStringLiteral("Schließen"));
    // Closing only hides the window; DialogOf still finds it.
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!DialogOf(f)->isVisible());
    f.Item(QStringLiteral("WindowsLogin1"))->trigger();
    QVERIFY(DialogOf(f)->isVisible());
}

void TestResultDialog::actionIsTheCaptionPath_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("action");
    // Each row pairs a menu item's object name with the action text the window reports for it.
    QTest::newRow("lock") << "aktivieren1" << ComputerActionText::LockOn;
    QTest::newRow("unlock") << "deaktivieren1" << ComputerActionText::LockOff;
    QTest::newRow("login data") << "setzen1" << ComputerActionText::LoginDataSet;
    QTest::newRow("clear login data") << "lschen1" << ComputerActionText::LoginDataClear;
    QTest::newRow("school book on") << "Ja1" << ComputerActionText::SchoolBookOn;
    QTest::newRow("school book off") << "Nein1" << ComputerActionText::SchoolBookOff;
    QTest::newRow("no login mode") << "delete1" << ComputerActionText::LoginModeNone;
    QTest::newRow("windows login") << "WindowsLogin1" << ComputerActionText::LoginModeWindows;
    QTest::newRow("standard login") << "StandardLogin1" << ComputerActionText::LoginModeStandard;
    QTest::newRow("query") << "lokaleDBsabfragen1" << ComputerActionText::QueryLocalDatabases;
    QTest::newRow("client software") << "ClientSoftwareaktuallisieren1" << ComputerActionText::UpdateClient;
    QTest::newRow("refresh") << "refresh1" << ComputerActionText::Refresh;
}

void TestResultDialog::actionIsTheCaptionPath()
{
    QFETCH(QString, item);
    QFETCH(QString, action);
    ResultFixture fx;
    TForm1 &f = fx.Start();
    // The texts labctl logs are the window's.
    QCOMPARE(CaptionPathOf(f.Item(item)), action);
    // Two computers make the window appear in any case, so its report can be read.
    Select(f, {1, 2});
    f.Item(item)->trigger();
    // Gives an empty string when no window exists, so the comparison fails instead of
    // dereferencing null.
    QCOMPARE(DialogOf(f) ? DialogOf(f)->Report().Action : QString(), action);
}

QTEST_MAIN(TestResultDialog)
#include "tst_resultdialog.moc"
