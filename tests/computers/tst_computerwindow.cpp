/*
 * Builds a fake lab of record files in a temporary folder and creates the main window through the
 * fixture. It then checks how the computer and user lists are grouped, and how a bad room value is
 * reported. It also checks how the start-up and per-selection refreshes fill the status column and
 * write LastTimeOnline, and that loop menu items stay disabled while a loop runs. Each test builds
 * its own fixture, and the global lists ComputerNames and ComputerRows it reads match that fixture
 * once the window has been created.
 */
#include "app/GlobalVar.h"
#include "computers/ComputerList.h"
#include "support/FormFixture.h"
#include "util/NetDirTest.h"
#include "widgets/TListView.h"

#include <QAction>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

// The computer and user lists of the window, filled and refreshed from the
// record files of a program folder and a lab under a temporary share root.
class ComputerWindowFixture : public FormFixture {
public:
    // UNCRoot points at the fixture's own unc folder, so every share path resolves inside the
    // temporary folder. Only PC01 and PC02 get a PGM folder there, which makes them reachable
    // while PC03 and PC04 stay unreachable.
    ComputerWindowFixture()
    {
        WriteFile(QStringLiteral("Settings.ini"),
                  "[GENERAL]\r\nNetworkTimeout=5000\r\nClientORVAPath=PGM\r\nClientDBPath=PGM\\DBs\r\nUNCRoot="
                      + PathOf(QStringLiteral("unc")).toUtf8() + "\r\n");
        // Room and Class values are numbers that pick the key of the same number: Room=2 shows
        // under Room2's name and Class=1 under Class1's name.
        WriteFile(QStringLiteral("Groups.ini"), "[Rooms]\r\nRoom1=Saal A\r\nRoom2=Saal B\r\n[Classes]\r\nClass1=4AK\r\n");
        WriteFile(QStringLiteral("Computers/PC01.ini"), "[PC01]\r\nRoom=2\r\n");
        WriteFile(QStringLiteral("Computers/PC02.ini"), "[PC02]\r\nRoom=1\r\n");
        // PC03 has no room, and PC04's room 7 is not named in Groups.ini. Only PC04 has a
        // LastTimeOnline, which decides its offline text after a refresh.
        WriteFile(QStringLiteral("Computers/PC03.ini"), "[PC03]\r\n");
        WriteFile(QStringLiteral("Computers/PC04.ini"), "[PC04]\r\nRoom=7\r\nLastTimeOnline=08:15 01.12.2026\r\n");
        WriteFile(QStringLiteral("Users/Meier.ini"), "[Meier]\r\nClass=1\r\n");
        MakeDir(QStringLiteral("unc/PC01/PGM"));
        MakeDir(QStringLiteral("unc/PC02/PGM"));
    }
};

class TestComputerWindow : public QObject {
    Q_OBJECT
private slots:
    void listsFilledInGroups();
    void invalidRoomKeepsRowsReadBefore();
    void startUpRefreshShowsStatus();
    void refreshSelectedOnly();
    void loopItemsDisabledWhileALoopRuns();
};

void TestComputerWindow::listsFilledInGroups()
{
    ComputerWindowFixture fx;
    TForm1 &f = fx.Create();
    // Rows keep name order while groups follow the room, so PC01 in row 0 shows under the second
    // room's name.
    QCOMPARE(f.ListViewPC->RowCount(), 4);
    QCOMPARE(ComputerNames, QStringList({"PC01", "PC02", "PC03", "PC04"}));
    QCOMPARE(f.ListViewPC->Caption(0), QStringLiteral("PC01"));
    QCOMPARE(f.ListViewPC->ShownGroupOf(0), QStringLiteral("Saal B"));
    QCOMPARE(f.ListViewPC->ShownGroupOf(1), QStringLiteral("Saal A"));
    // No room, and a room Groups.ini does not name: shown, at the end, together.
    QCOMPARE(f.ListViewPC->ShownGroupOf(2), TListView::UnassignedGroupHeader);
    QCOMPARE(f.ListViewPC->ShownGroupOf(3), TListView::UnassignedGroupHeader);
    QCOMPARE(f.ListViewPC->topLevelItem(f.ListViewPC->topLevelItemCount() - 1)->text(0),
             TListView::UnassignedGroupHeader);
    QCOMPARE(f.ListViewUser->RowCount(), 1);
    QCOMPARE(f.ListViewUser->ShownGroupOf(0), QStringLiteral("4AK"));
}

void TestComputerWindow::invalidRoomKeepsRowsReadBefore()
{
    ComputerWindowFixture fx;
    // PC05 sorts after the other four records, so they are read before the conversion of its room
    // fails.
    fx.WriteFile(QStringLiteral("Computers/PC05.ini"), "[PC05]\r\nRoom=zwei\r\n");
    TForm1 &f = fx.Create();
    QCOMPARE(fx.Boxes.size(), 1);
    QVERIFY2(fx.Boxes.first().contains(QStringLiteral("'zwei' ist kein gültiger Integerwert")), qPrintable(fx.Boxes.first()));
    // The rows read before the failing record stay, and the window shows them.
    QVERIFY(!ComputerRows.isEmpty());
    QCOMPARE(f.ListViewPC->RowCount(), int(ComputerRows.size()));
    for (int i = 0; i < ComputerRows.size(); ++i)
        QCOMPARE(f.ListViewPC->Caption(i), ComputerRows.at(i).Caption);
    // After the failure the start-up timer is not running, so no refresh starts on the incomplete
    // list.
    QVERIFY(!f.InitTimer->isActive());
}

void TestComputerWindow::startUpRefreshShowsStatus()
{
    ComputerWindowFixture fx;
    TForm1 &f = fx.Create();
    // Calls the timer's slot directly instead of waiting for the timer to fire.
    f.InitTimerTimer();
    QVERIFY2(fx.Boxes.isEmpty(), qPrintable(fx.Boxes.join(QLatin1Char('\n'))));
    QVERIFY2(f.ListViewPC->SubItem(0, 0).startsWith(QStringLiteral("online (")), qPrintable(f.ListViewPC->SubItem(0, 0)));
    QCOMPARE(f.ListViewPC->SubItem(2, 0), QStringLiteral("never been online!"));
    QCOMPARE(f.ListViewPC->SubItem(3, 0), QStringLiteral("offline since 08:15 01.12.2026"));
    // A reachable computer gets LastTimeOnline written into its record during the refresh.
    QVERIFY(fx.ReadFile(QStringLiteral("Computers/PC01.ini")).contains("LastTimeOnline="));
    QVERIFY(f.ProgressBar1->isHidden());
}

void TestComputerWindow::refreshSelectedOnly()
{
    ComputerWindowFixture fx;
    TForm1 &f = fx.Create();
    // Stopping the timer keeps the start-up refresh from marking PC01 online, which the two
    // negative checks below rely on.
    f.InitTimer->stop();
    // Row 1 is PC02, the only computer selected.
    f.ListViewPC->SetSelected(1, true);
    f.Item(QStringLiteral("refresh1"))->trigger();
    QVERIFY(f.ListViewPC->SubItem(1, 0).startsWith(QStringLiteral("online (")));
    QVERIFY(!f.ListViewPC->SubItem(0, 0).startsWith(QStringLiteral("online (")));
    QVERIFY(fx.ReadFile(QStringLiteral("Computers/PC02.ini")).contains("LastTimeOnline="));
    QVERIFY(!fx.ReadFile(QStringLiteral("Computers/PC01.ini")).contains("LastTimeOnline="));
}

void TestComputerWindow::loopItemsDisabledWhileALoopRuns()
{
    ComputerWindowFixture fx;
    TForm1 &f = fx.Create();
    QStringList seen;
    // Every share check answers false, so each computer is offline and the loop ends quickly but
    // still hands control to ProcessEvents.
    SetNetDirCheck([&](const QString &) {
        return false;
    });
    // Keeps the previous hooks so the wrapper can forward to the original ProcessEvents after
    // sampling both items.
    ComputerListHooks hooks = ComputerListView;
    ComputerListView.ProcessEvents = [&] {
        seen << (f.Item(QStringLiteral("refresh1"))->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
        seen << (f.Item(QStringLiteral("LoginSperre1"))->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
        hooks.ProcessEvents();
    };
    // Each ProcessEvents call adds two samples. Eight or more samples therefore means at least
    // four calls during the loop, and none of them may see either item enabled.
    f.RefreshAllComputers(ComputerNames);
    SetNetDirCheck({});
    QVERIFY(seen.size() >= 8);
    QVERIFY(!seen.contains(QStringLiteral("on")));
    // Both items are enabled again once the loop has returned.
    QVERIFY(f.Item(QStringLiteral("refresh1"))->isEnabled());
    QVERIFY(f.Item(QStringLiteral("LoginSperre1"))->isEnabled());
}

QTEST_MAIN(TestComputerWindow)
#include "tst_computerwindow.moc"
