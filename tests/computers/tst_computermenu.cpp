/*
 * Tests the pure decisions behind the computer context menu, without a window. BuildComputerMenu
 * takes a ComputerMenuInput describing the selected row and a map of enabled flags from the
 * design. The input covers status text, local database text, server and client folders, loop
 * state, page and page size. It returns a ComputerMenuState with per-item enabled flags, the add,
 * remove and login-database lists, and the page actually shown. IsOnlineStatus,
 * PageOfLoginDatabases and the ChosenCaption and MenuItemText pair are also tested on their own.
 * Most tests start from the Online input and change one field, so each shows the effect of that
 * field alone.
 */
#include "computers/ComputerMenu.h"

#include <QtTest>

// The decisions of the computer context menu.
namespace {
// Builds the prefix followed by 1 up to count, so ("DB", 3) gives DB1, DB2, DB3, and a count of
// zero or below gives an empty list. The 1-based numbers match the from and to columns of
// paging_data.
QStringList Numbered(const QString &prefix, int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list.append(prefix + QString::number(i));
    return list;
}

// Baseline for an online row: a status text that IsOnlineStatus accepts, one server folder and one
// client folder. Tests expect the login-database list to hold the local database pieces, then the
// server folder behind the instance and a colon, then the client folder behind LOCAL-INSTANCE.
ComputerMenuInput Online(const QString &localDatabases)
{
    ComputerMenuInput in;
    in.HasRow = true;
    in.StatusText = QStringLiteral("online (5.2.0.0)");
    in.LocalDatabases = localDatabases;
    in.ServerInstance = QStringLiteral("SRV\\SQL");
    in.ServerFolders = {QStringLiteral("KURS")};
    in.ClientFolders = {QStringLiteral("UEB")};
    return in;
}

// Item names that must read false when there is no row or a loop runs; Konfigurationstyp1 is kept
// out because it stays enabled in that case.
const QStringList ActingItems{u"LoginSperre1"_qs, u"lokaleDBhinzufgen1"_qs, u"lokaleDBentfernen1"_qs,
                              u"lokaleDBsabfragen1"_qs, u"LoginDBsetzen1"_qs, u"LoginDaten1"_qs,
                              u"SchulbuchLogin1"_qs, u"LoginMode1"_qs, u"ClientSoftwareaktuallisieren1"_qs,
                              u"refresh1"_qs};
} // namespace

class TestComputerMenu : public QObject {
    Q_OBJECT
private slots:
    void online_data();
    void online();
    void offlineRow_data();
    void offlineRow();
    void localDatabaseText_data();
    void localDatabaseText();
    void designStateIsKept();
    void noRowOrRunningLoop_data();
    void noRowOrRunningLoop();
    void noClientDatabases();
    void paging_data();
    void paging();
    void captions_data();
    void captions();
};

void TestComputerMenu::online_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("online");
    // Per these rows only a text beginning with lower-case "online" counts, whatever follows in
    // the brackets. So a version-read failure still counts as online, while "Online" with a
    // capital letter does not.
    QTest::newRow("online") << "online (5.2.0.0)" << true;
    QTest::newRow("version failure") << "online (GetFileVersionInfo failed: (2) x)" << true;
    QTest::newRow("offline") << "offline since 08:15 01.12.2026" << false;
    QTest::newRow("never") << "never been online!" << false;
    QTest::newRow("case") << "Online (5.2.0.0)" << false;
    QTest::newRow("status word") << "checking..." << false;
    QTest::newRow("unknown") << "?" << false;
}

void TestComputerMenu::online()
{
    QFETCH(QString, status);
    QFETCH(bool, online);
    QCOMPARE(IsOnlineStatus(status), online);
}

void TestComputerMenu::offlineRow_data()
{
    QTest::addColumn<QString>("status");
    QTest::newRow("offline since") << "offline since 08:15 01.12.2026";
    QTest::newRow("never") << "never been online!";
}

void TestComputerMenu::offlineRow()
{
    QFETCH(QString, status);
    ComputerMenuInput in = Online(QStringLiteral("KA;KB"));
    in.StatusText = status;
    const ComputerMenuState state = BuildComputerMenu(in, {});
    // Going offline disables these four items even though the local database text KA;KB is set,
    // while the five in the next loop stay enabled. A missing key reads as false, so this loop
    // also passes for items absent from the map.
    for (const char *name : {"LoginSperre1", "mglicheDBssetzen1", "lokaleDBhinzufgen1", "lokaleDBentfernen1"})
        QVERIFY2(!state.Enabled.value(QLatin1String(name)), name);
    for (const char *name : {"LoginDBsetzen1", "lokaleDBsabfragen1", "LoginDaten1", "refresh1", "Konfigurationstyp1"})
        QVERIFY2(state.Enabled.value(QLatin1String(name)), name);
    QVERIFY(state.AddItems.isEmpty());
    QVERIFY(state.RemoveItems.isEmpty());
    // Offline rows get no local databases in front, only the server entry and the client entry.
    QCOMPARE(state.LoginDbItems, QStringList({u"SRV\\SQL:KURS"_qs, u"LOCAL-INSTANCE:UEB"_qs}));
}

void TestComputerMenu::localDatabaseText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("remove");
    // "?" and the empty text both mean no local databases. Splitting on ';' keeps empty pieces, so
    // "KA;;KB" gives three items with an empty one in the middle.
    QTest::newRow("unknown") << "?" << QStringList();
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("two") << "KA;KB" << QStringList({u"KA"_qs, u"KB"_qs});
    QTest::newRow("empty piece") << "KA;;KB" << QStringList({u"KA"_qs, u""_qs, u"KB"_qs});
}

void TestComputerMenu::localDatabaseText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, remove);
    const ComputerMenuState state = BuildComputerMenu(Online(text), {});
    QCOMPARE(state.RemoveItems, remove);
    // The remove item is enabled exactly when at least one piece came out of the text, and the
    // same pieces lead the login-database list.
    QCOMPARE(state.Enabled.value(u"lokaleDBentfernen1"_qs), !remove.isEmpty());
    QCOMPARE(state.LoginDbItems, remove + QStringList({u"SRV\\SQL:KURS"_qs, u"LOCAL-INSTANCE:UEB"_qs}));
    // The add list is made of the client folders, not of the local database text.
    QCOMPARE(state.AddItems, QStringList{u"UEB"_qs});
    QVERIFY(state.Enabled.value(u"lokaleDBhinzufgen1"_qs));
    QVERIFY(state.Enabled.value(u"LoginSperre1"_qs));
    QVERIFY(!state.Enabled.value(u"mglicheDBssetzen1"_qs));
    QVERIFY(!state.Enabled.value(u"mglicheDBsentfernen1"_qs));
}

void TestComputerMenu::designStateIsKept()
{
    // The design map wins over the computed flags in both directions. LoginSperre1 and
    // lokaleDBentfernen1 stay off on an online row, and mglicheDBssetzen1 stays on although it is
    // otherwise off.
    const QHash<QString, bool> design{{u"LoginSperre1"_qs, false}, {u"lokaleDBentfernen1"_qs, false},
                                      {u"mglicheDBssetzen1"_qs, true}};
    const ComputerMenuState state = BuildComputerMenu(Online(QStringLiteral("KA")), design);
    QVERIFY(!state.Enabled.value(u"LoginSperre1"_qs));
    QVERIFY(!state.Enabled.value(u"lokaleDBentfernen1"_qs));
    QVERIFY(state.Enabled.value(u"mglicheDBssetzen1"_qs));
    // Only flags are taken from the design; the remove list is still filled from KA.
    QCOMPARE(state.RemoveItems, QStringList{u"KA"_qs});
}

void TestComputerMenu::noRowOrRunningLoop_data()
{
    QTest::addColumn<bool>("hasRow");
    QTest::addColumn<bool>("loop");
    QTest::newRow("no row") << false << false;
    QTest::newRow("loop running") << true << true;
}

void TestComputerMenu::noRowOrRunningLoop()
{
    QFETCH(bool, hasRow);
    QFETCH(bool, loop);
    ComputerMenuInput in = Online(QStringLiteral("KA"));
    in.HasRow = hasRow;
    in.LoopRunning = loop;
    // A page of 3 shows that the page is passed through unchanged when nothing is paged.
    in.Page = 3;
    const ComputerMenuState state = BuildComputerMenu(in, {});
    for (const QString &name : ActingItems)
        QVERIFY2(!state.Enabled.value(name, true), qPrintable(name));
    QVERIFY(state.Enabled.value(u"Konfigurationstyp1"_qs));
    QVERIFY(state.AddItems.isEmpty() && state.RemoveItems.isEmpty() && state.LoginDbItems.isEmpty());
    QCOMPARE(state.Page, 3);
}

void TestComputerMenu::noClientDatabases()
{
    // A null local database text behaves like the empty one: no local entries.
    ComputerMenuInput in = Online(QString());
    in.ClientFolders.clear();
    const ComputerMenuState state = BuildComputerMenu(in, {});
    QVERIFY(!state.Enabled.value(u"lokaleDBhinzufgen1"_qs));
    QCOMPARE(state.LoginDbItems, QStringList{u"SRV\\SQL:KURS"_qs});
}

void TestComputerMenu::paging_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("shownPage");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("from"); // first entry shown, 1-based
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("down");
    // A page size of zero or below turns paging off, shows everything and reports page 0. A page
    // past the end shows the last page: 30 entries, size 25 and page 4 give page 1 with entries 26
    // to 30. A negative page shows page 0. The up caption appears from page 1 on, and the down
    // caption only when entries follow, so exactly 25 entries at size 25 get neither.
    QTest::newRow("60, first page") << 60 << 25 << 0 << 0 << false << 1 << 25 << true;
    QTest::newRow("60, second page") << 60 << 25 << 1 << 1 << true << 26 << 50 << true;
    QTest::newRow("60, third page") << 60 << 25 << 2 << 2 << true << 51 << 60 << false;
    QTest::newRow("exactly 25") << 25 << 25 << 0 << 0 << false << 1 << 25 << false;
    QTest::newRow("page size 0") << 60 << 0 << 0 << 0 << false << 1 << 60 << false;
    QTest::newRow("page size 0, paged before") << 60 << 0 << 2 << 0 << false << 1 << 60 << false;
    QTest::newRow("negative page size") << 30 << -5 << 0 << 0 << false << 1 << 30 << false;
    QTest::newRow("past the end") << 30 << 25 << 4 << 1 << true << 26 << 30 << false;
    QTest::newRow("page size grew") << 60 << 50 << 2 << 1 << true << 51 << 60 << false;
    QTest::newRow("negative page") << 60 << 25 << -1 << 0 << false << 1 << 25 << true;
    QTest::newRow("one entry") << 1 << 25 << 0 << 0 << false << 1 << 1 << false;
}

void TestComputerMenu::paging()
{
    QFETCH(int, count);
    QFETCH(int, pageSize);
    QFETCH(int, page);
    QFETCH(int, shownPage);
    QFETCH(bool, up);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, down);
    const QStringList list = Numbered(QStringLiteral("DB"), count);
    // from and to are 1-based and inclusive, so entries 26 to 50 become mid(25, 25).
    QStringList expected = list.mid(from - 1, to - from + 1);
    if (up)
        expected.prepend(PageUpCaption);
    if (down)
        expected.append(PageDownCaption);
    const LoginDatabasePage shown = PageOfLoginDatabases(list, page, pageSize);
    QCOMPARE(shown.Items, expected);
    QCOMPARE(shown.Page, shownPage);

    // In the menu the local databases come first, then the page.
    ComputerMenuInput in = Online(QStringLiteral("KA;KB"));
    in.ServerFolders = list;
    // Without client folders the server folders alone make up the paged list, so the sizes below
    // can be compared with the standalone page.
    in.ClientFolders.clear();
    in.ServerInstance = QString();
    in.PageSize = pageSize;
    in.Page = page;
    const ComputerMenuState state = BuildComputerMenu(in, {});
    // The two local entries stay in front of the page and outside it, so the menu holds two more
    // items than the page with its captions.
    QCOMPARE(state.LoginDbItems.mid(0, 2), QStringList({u"KA"_qs, u"KB"_qs}));
    QCOMPARE(state.LoginDbItems.size(), expected.size() + 2);
    QCOMPARE(state.Page, shownPage);
}

void TestComputerMenu::captions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    // ChosenCaption drops a single '&' marker and turns "&&" into one '&'. A lone "&" gives an
    // empty caption, and a colon-separated server entry is treated the same way.
    QTest::newRow("plain") << "KURS" << "KURS";
    QTest::newRow("marker first") << "&KURS" << "KURS";
    QTest::newRow("marker inside") << "K&URS" << "KURS";
    QTest::newRow("own ampersand") << "R&&D" << "R&D";
    QTest::newRow("marker and own") << "&R&&D" << "R&D";
    QTest::newRow("only a marker") << "&" << "";
    QTest::newRow("server database") << "SRV:&KURS" << "SRV:KURS";
}

void TestComputerMenu::captions()
{
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QCOMPARE(ChosenCaption(text), caption);
    // A caption shown by the menu comes back unchanged.
    QCOMPARE(ChosenCaption(MenuItemText(caption)), caption);
}

// QTEST_GUILESS_MAIN runs these tests under a QCoreApplication, which is enough since no widget is
// made.
QTEST_GUILESS_MAIN(TestComputerMenu)
#include "tst_computermenu.moc"
