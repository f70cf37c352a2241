/*
 * Drives the real main window, TForm1, through FormFixture on a lab written into a temporary
 * folder. Each test opens the window, selects rows in ListViewPC and emits aboutToShow on
 * PCMgrPopup so the menu is rebuilt. It then triggers submenu actions found by their text. Results
 * are checked where the commands leave them: files under unc/<computer>, list view columns, the
 * global LoginDBPage, the ResultDialog and LabManager.log. The fixture's Boxes collects message
 * boxes, and several tests require it to stay empty.
 */
#include "app/GlobalVar.h"
#include "computers/ComputerList.h"
#include "support/FormFixture.h"
#include "widgets/ResultDialog.h"
#include "widgets/TListView.h"

#include <QAction>
#include <QButtonGroup>
#include <QMenu>
#include <QProgressBar>
#include <QtTest>

// The computer menu and the command handlers of the window, on a lab under a
// temporary share root: PC01 answers, PC02 does not.
namespace {
class MenuFixture : public FormFixture {
public:
    // The settings use CRLF lines and backslash paths; the local client, server and update folders
    // and UNCRoot all point into the temporary folder. Only PC01 gets files under unc, and its
    // LocalDBs.ini supplies the local databases KA and KB. ServerDBs/KURS is the one server
    // database. ClientDBs holds R&D, whose ampersand exercises menu escaping, and UEB, whose mdf
    // file the add command copies.
    MenuFixture()
    {
        const QByteArray dir = Dir().toUtf8();
        WriteFile(QStringLiteral("Settings.ini"),
                  "[GENERAL]\r\nNetworkTimeout=5000\r\nServerInstance=SRV\r\nPopupSplitter=2\r\nLoginPWD=zqy\r\n"
                  "ClientORVAPath=VURUREV_PGM\r\nClientDBPath=VURUREV_PGM\\LokalDBs\r\nLocalClientDBPath="
                      + dir + "\\ClientDBs\r\nLocalServerDBPath=" + dir + "\\ServerDBs\r\nLocalSWUpdatePath=" + dir
                      + "\\ORVAUpdate\r\nUNCRoot=" + PathOf(QStringLiteral("unc")).toUtf8() + "\r\n");
        WriteFile(QStringLiteral("Computers/PC01.ini"), "[PC01]\r\n");
        WriteFile(QStringLiteral("Computers/PC02.ini"), "[PC02]\r\n");
        WriteFile(QStringLiteral("unc/PC01/VURUREV_PGM/WORK/LocalDBs.ini"), "KA\r\nKB\r\n");
        MakeDir(QStringLiteral("ServerDBs/KURS"));
        MakeDir(QStringLiteral("ClientDBs/R&D"));
        WriteFile(QStringLiteral("ClientDBs/UEB/UEB.mdf"), "data");
    }

    TForm1 &Open()
    {
        // InitTimerTimer is called directly, so the work of that handler has run before any row is
        // selected, without waiting for a timer.
        TForm1 &f = Create();
        f.InitTimerTimer();
        return f;
    }

    static QStringList Texts(TForm1 &f, const char *parent)
    {
        QStringList texts;
        // Item(parent) must have a submenu. The texts come back as stored, with '&' doubled, which
        // is why expectations read "R&&D".
        for (QAction *a : f.Item(QLatin1String(parent))->menu()->actions())
            texts.append(a->text());
        return texts;
    }

    static QAction *SubItem(TForm1 &f, const char *parent, const QString &text)
    {
        // The text must match exactly, in its escaped form. nullptr comes back when nothing
        // matches, and callers trigger the result without a check.
        for (QAction *a : f.Item(QLatin1String(parent))->menu()->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }

    QString Status(const QString &pc) const
    {
        // The login commands write their keys into QuendalStatus.ini in the computer's WORK
        // folder.
        return QString::fromLatin1(ReadFile(QStringLiteral("unc/") + pc + QStringLiteral("/VURUREV_PGM/WORK/QuendalStatus.ini")));
    }
};
} // namespace

class TestComputerMenuWindow : public QObject {
    Q_OBJECT
private slots:
    void menuForOnlineAndOfflineRow();
    void loginDatabaseChosenAndPaged();
    void openingKeepsLoginDbPage_data();
    void openingKeepsLoginDbPage();
    void localDatabaseAdded();
    void loginDataWithComputerNameItem();
    void noSelection();
};

void TestComputerMenuWindow::menuForOnlineAndOfflineRow()
{
    MenuFixture fx;
    TForm1 &f = fx.Open();
    f.ListViewPC->SetSelected(0, true);
    // Emitting aboutToShow is what fills the submenus from the current selection.
    emit f.PCMgrPopup->aboutToShow();
    QVERIFY(f.Item(QStringLiteral("LoginSperre1"))->isEnabled());
    QCOMPARE(fx.Texts(f, "lokaleDBentfernen1"), QStringList({u"KA"_qs, u"KB"_qs}));
    QCOMPARE(fx.Texts(f, "lokaleDBhinzufgen1"), QStringList({u"R&&D"_qs, u"UEB"_qs}));
    // Local databases come first, then the server entry and the first client entry. The down
    // caption follows because two entries per page leave UEB for the next page.
    QCOMPARE(fx.Texts(f, "LoginDBsetzen1"),
             QStringList({u"KA"_qs, u"KB"_qs, u"SRV:KURS"_qs, u"LOCAL-INSTANCE:R&&D"_qs, u"nach unten blättern"_qs}));

    f.ListViewPC->SetSelected(0, false);
    f.ListViewPC->SetSelected(1, true);
    // PC02 alone is offline: the three items go off, the remove submenu is emptied and the login
    // list starts at the server entry.
    emit f.PCMgrPopup->aboutToShow();
    for (const char *name : {"LoginSperre1", "lokaleDBhinzufgen1", "lokaleDBentfernen1"})
        QVERIFY2(!f.Item(QLatin1String(name))->isEnabled(), name);
    QVERIFY(fx.Texts(f, "lokaleDBentfernen1").isEmpty());
    QCOMPARE(fx.Texts(f, "LoginDBsetzen1").first(), QStringLiteral("SRV:KURS"));
    QVERIFY2(fx.Boxes.isEmpty(), qPrintable(fx.Boxes.join(QLatin1Char('\n'))));
}

void TestComputerMenuWindow::loginDatabaseChosenAndPaged()
{
    MenuFixture fx;
    TForm1 &f = fx.Open();
    f.ListViewPC->SetSelected(0, true);
    f.ListViewPC->SetSelected(1, true);
    emit f.PCMgrPopup->aboutToShow();
    // Paging only moves the global LoginDBPage; nothing is written to the computer.
    fx.SubItem(f, "LoginDBsetzen1", u"nach unten blättern"_qs)->trigger();
    QCOMPARE(LoginDBPage, 1);
    QVERIFY(!fx.Status(u"PC01"_qs).contains(u"ActiveAlias="_qs));
    emit f.PCMgrPopup->aboutToShow();
    // After reopening, page 1 shows the local entries, then the up caption and UEB.
    QCOMPARE(fx.Texts(f, "LoginDBsetzen1"), QStringList({u"KA"_qs, u"KB"_qs, u"nach oben blättern"_qs, u"UEB"_qs.prepend(u"LOCAL-INSTANCE:"_qs)}));
    fx.SubItem(f, "LoginDBsetzen1", u"LOCAL-INSTANCE:UEB"_qs)->trigger();
    // Choosing an entry writes ActiveAlias to PC01 and shows it in the login-database column.
    // PC02's row keeps its offline status text.
    QCOMPARE(fx.Status(u"PC01"_qs), u"[GENERAL]\r\nActiveAlias=LOCAL-INSTANCE:UEB\r\n"_qs);
    QCOMPARE(f.ListViewPC->SubItem(0, ccLoginDB), u"LOCAL-INSTANCE:UEB"_qs);
    QCOMPARE(f.ListViewPC->SubItem(1, ccStatus), u"never been online!"_qs);
    // The up caption is taken from the menu built before, without a new aboutToShow.
    fx.SubItem(f, "LoginDBsetzen1", u"nach oben blättern"_qs)->trigger();
    QCOMPARE(LoginDBPage, 0);
    emit f.PCMgrPopup->aboutToShow();
    // The escaped menu text is written in plain form, so "R&&D" arrives as R&D.
    fx.SubItem(f, "LoginDBsetzen1", u"LOCAL-INSTANCE:R&&D"_qs)->trigger();
    QCOMPARE(fx.Status(u"PC01"_qs), u"[GENERAL]\r\nActiveAlias=LOCAL-INSTANCE:R&D\r\n"_qs);
    QVERIFY(f.ProgressBar1->isHidden());
    // Two computers: the results are shown under the item's caption path, as the user reads it.
    auto *results = f.findChild<ResultDialog *>(u"ResultDialog"_qs);
    QVERIFY(results && results->isVisible());
    // The title joins the parent caption and the chosen entry with " > ", both without escaping.
    QCOMPARE(results->windowTitle(), u"Ergebnis: Login-DB setzen > LOCAL-INSTANCE:R&D"_qs);
}

void TestComputerMenuWindow::openingKeepsLoginDbPage_data()
{
    // Three entries, two per page: SRV:KURS, LOCAL-INSTANCE:R&D | LOCAL-INSTANCE:UEB.
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("shown");
    const QStringList first{u"SRV:KURS"_qs, u"LOCAL-INSTANCE:R&&D"_qs, u"nach unten blättern"_qs};
    const QStringList second{u"nach oben blättern"_qs, u"LOCAL-INSTANCE:UEB"_qs};
    QTest::newRow("first page") << 0 << first;
    QTest::newRow("second page") << 1 << second;
    // A stored page past the end shows the last page.
    QTest::newRow("past the end shows the last") << 5 << second;
}

void TestComputerMenuWindow::openingKeepsLoginDbPage()
{
    QFETCH(int, page);
    QFETCH(QStringList, shown);
    MenuFixture fx;
    TForm1 &f = fx.Open();
    f.ListViewPC->SetSelected(1, true); // offline: no local databases in front
    // Set before opening, the stored page decides which page is built.
    LoginDBPage = page;
    emit f.PCMgrPopup->aboutToShow();
    QCOMPARE(fx.Texts(f, "LoginDBsetzen1"), shown);
    // The stored page is left as it was, even 5; clamping only affects what is shown.
    QCOMPARE(LoginDBPage, page);

    // A shorter list shows its last page; the page chosen comes back with the entries.
    QVERIFY(QDir(fx.PathOf(u"ClientDBs/UEB"_qs)).removeRecursively());
    emit f.PCMgrPopup->aboutToShow();
    QCOMPARE(fx.Texts(f, "LoginDBsetzen1"), QStringList({u"SRV:KURS"_qs, u"LOCAL-INSTANCE:R&&D"_qs}));
    QCOMPARE(LoginDBPage, page);
    // An empty folder is enough to list UEB again, and the page kept from before applies once
    // more.
    fx.MakeDir(u"ClientDBs/UEB"_qs);
    emit f.PCMgrPopup->aboutToShow();
    QCOMPARE(fx.Texts(f, "LoginDBsetzen1"), shown);
    QCOMPARE(LoginDBPage, page);
    QVERIFY2(fx.Boxes.isEmpty(), qPrintable(fx.Boxes.join(QLatin1Char('\n'))));
}

void TestComputerMenuWindow::localDatabaseAdded()
{
    MenuFixture fx;
    TForm1 &f = fx.Open();
    f.ListViewPC->SetSelected(0, true);
    emit f.PCMgrPopup->aboutToShow();
    // Adding copies the database file into DBs2Attach under the computer's client database path.
    // It also puts a Ready file beside it whose text begins with a fixed label.
    fx.SubItem(f, "lokaleDBhinzufgen1", u"UEB"_qs)->trigger();
    QCOMPARE(fx.ReadFile(u"unc/PC01/VURUREV_PGM/LokalDBs/DBs2Attach/UEB/UEB.mdf"_qs), QByteArray("data"));
    QVERIFY(fx.ReadFile(u"unc/PC01/VURUREV_PGM/LokalDBs/DBs2Attach/UEB/Ready"_qs).startsWith("Quell-Pfad:    "));
    // The list file was deleted; the row shows what the record holds.
    QCOMPARE(f.ListViewPC->SubItem(0, ccLocalDBs), u"KA;KB"_qs);
    emit f.PCMgrPopup->aboutToShow();
    fx.SubItem(f, "lokaleDBentfernen1", u"KB"_qs)->trigger();
    // Removing writes the name to Detach.ini in WORK and drops it from the row's local database
    // column.
    QCOMPARE(fx.ReadFile(u"unc/PC01/VURUREV_PGM/WORK/Detach.ini"_qs), QByteArray("KB\r\n"));
    QCOMPARE(f.ListViewPC->SubItem(0, ccLocalDBs), u"KA"_qs);
    // One computer, done: no result window, but both commands are in the log.
    auto *results = f.findChild<ResultDialog *>(u"ResultDialog"_qs);
    // The dialog exists but stays hidden for a single finished computer; its report still holds
    // the last action path.
    QVERIFY(results && !results->isVisible());
    QCOMPARE(results->Report().Action, u"lokale DB entfernen > KB"_qs);
    // The log holds one tab-separated line per command with action path, computer and result.
    // SkipEmptyParts drops the empty piece after the final newline.
    const QStringList log = QString::fromUtf8(fx.ReadFile(u"LabManager.log"_qs)).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(log.size(), 2);
    QVERIFY2(log.at(0).contains(u"\tlokale DB hinzufügen > UEB\tPC01\terledigt\t"_qs), qPrintable(log.at(0)));
    QVERIFY2(log.at(1).contains(u"\tlokale DB entfernen > KB\tPC01\terledigt\t"_qs), qPrintable(log.at(1)));
}

void TestComputerMenuWindow::loginDataWithComputerNameItem()
{
    MenuFixture fx;
    TForm1 &f = fx.Open();
    // Per the status file written below, user index 1 gives the computer name as user, and
    // password index 0 gives LoginPWD from the settings.
    TForm1::SetRadioIndex(f.RGLoginUserButtons, 1);
    TForm1::SetRadioIndex(f.RGLoginPwdButtons, 0);
    f.ListViewPC->SetSelected(0, true);
    f.Item(u"setzen1"_qs)->trigger();
    QCOMPARE(fx.Status(u"PC01"_qs), u"[GENERAL]\r\nActiveAliasUser=PC01\r\nActiveAliasPwd=zqy\r\n"_qs);
    // The login mode is chosen first and then applied by aktivieren1, which writes ActiveLoginMode
    // and creates ActiveConfig.ini.
    f.Item(u"WindowsLogin1"_qs)->trigger();
    f.Item(u"aktivieren1"_qs)->trigger();
    QVERIFY(fx.Status(u"PC01"_qs).endsWith(u"ActiveLoginMode=WINDOWS\r\n"_qs));
    QVERIFY(QFileInfo::exists(fx.PathOf(u"unc/PC01/VURUREV_PGM/WORK/ActiveConfig.ini"_qs)));
}

void TestComputerMenuWindow::noSelection()
{
    MenuFixture fx;
    TForm1 &f = fx.Open();
    fx.WriteFile(u"ORVAUpdate/neu.dll"_qs, "new");
    int shown = 0;
    // The original hook is kept and called, so the window still gets its progress bar while the
    // calls are counted.
    const auto show = ComputerListView.ProgressShow;
    ComputerListView.ProgressShow = [&](int max) { ++shown; show(max); };
    f.Item(u"ClientSoftwareaktuallisieren1"_qs)->trigger();
    // With no row selected the update does nothing: no progress bar and no copied file.
    QCOMPARE(shown, 0);
    QVERIFY(!QFileInfo::exists(fx.PathOf(u"unc/PC01/VURUREV_PGM/neu.dll"_qs)));
    emit f.PCMgrPopup->aboutToShow();
    // Without a selection the computer items are off while Konfigurationstyp1 stays on.
    for (const char *name : {"LoginSperre1", "lokaleDBsabfragen1", "LoginDBsetzen1", "LoginMode1", "refresh1"})
        QVERIFY2(!f.Item(QLatin1String(name))->isEnabled(), name);
    QVERIFY(f.Item(u"Konfigurationstyp1"_qs)->isEnabled());
    f.ListViewPC->SetSelected(0, true);
    emit f.PCMgrPopup->aboutToShow();
    f.Item(u"ClientSoftwareaktuallisieren1"_qs)->trigger();
    QCOMPARE(shown, 1);
    // With PC01 selected, the new file from the update folder reaches its program folder and the
    // bar is shown once.
    QCOMPARE(fx.ReadFile(u"unc/PC01/VURUREV_PGM/neu.dll"_qs), QByteArray("new"));
}

// QTEST_MAIN provides a QApplication, which the window's widgets need.
QTEST_MAIN(TestComputerMenuWindow)
#include "tst_computermenuwindow.moc"
