/*
 * Tests how the form fills its server, client and available database lists from folder names, and
 * how it keeps the server list and the [KEZ\ALIASNAMES] section of ORVA/KEZ.INI in step. Each test
 * builds a program folder through DbFixture, makes database folders, creates the form with
 * Create() and then compares list rows, global paths or the bytes of KEZ.INI. The expected files
 * show the rewrite: the alias section is moved to the end, keys are renumbered from ALIAS0, the
 * DBINSTANCE value becomes the prefix, and entries without a matching folder are dropped. Other
 * tests cover the allow and deny menu actions, file encodings, a read-only KEZ.INI and folder
 * names that must not count as databases.
 */
#include "app/GlobalVar.h"
#include "db/DatabaseLists.h"
#include "platform/TextFile.h"
#include "support/FormFixture.h"
#include "widgets/TListView.h"

#include <QAction>
#include <QtTest>

// A program folder whose Settings.ini points the suite's server folder at "ORVA".
class DbFixture : public FormFixture {
public:
    // Writes Settings.ini with LocalDBPath pointing at the fixture's DBs folder and, unless
    // withOrva is false, ORVAServerPfad pointing at its ORVA folder. Only a null kez skips writing
    // KEZ.INI; an empty but non-null array still writes an empty file.
    explicit DbFixture(const QByteArray &kez, bool withOrva = true)
    {
        QByteArray settings = "[GENERAL]\r\nNetworkTimeout=100\r\nLocalDBPath=" + PathOf(QStringLiteral("DBs")).toUtf8() + "\r\n";
        if (withOrva)
            settings += "ORVAServerPfad=" + PathOf(QStringLiteral("ORVA")).toUtf8() + "\r\n";
        WriteFile(QStringLiteral("Settings.ini"), settings);
        if (!kez.isNull())
            WriteFile(QStringLiteral("ORVA/KEZ.INI"), kez);
    }
    // Creates one subfolder under folder for each name, in the order given; the start-up test
    // shows that the lists come out sorted regardless of that order.
    void Databases(const char *folder, const QStringList &names)
    {
        for (const QString &n : names)
            MakeDir(QLatin1String(folder) + QLatin1Char('/') + n);
    }
    // Renders each row as caption|first subitem|state index, so a whole list compares as one
    // QStringList; a server database named in KEZ.INI reads "Schule_A|?|1" and an unlisted one
    // ends in "|2".
    QStringList Rows(TListView *list)
    {
        QStringList rows;
        for (int i = 0; i < list->RowCount(); ++i)
            rows << list->Caption(i) + QLatin1Char('|') + list->SubItem(i, 0) + QLatin1Char('|')
                        + QString::number(list->StateIndex(i));
        return rows;
    }
};

// ALIAS0 is lower case and still has to match; X is not an ALIASn key and names another instance;
// ALIAS7 names Gone, which never gets a folder; ALIAS9 names Schule_C. The [Other] section after
// the alias section shows which parts of the file the rewrite keeps.
static const QByteArray Kez = "; suite file\r\n[KEZ\\KEZSETUPINFO]\r\nDBINSTANCE=SRV\\SQLEXPRESS\r\n"
                              "[KEZ\\ALIASNAMES]\r\nALIAS0=srv\\sqlexpress:schule_a\r\nX=OTHER\\I:Schule_B\r\n"
                              "ALIAS7=SRV\\SQLEXPRESS:Gone\r\nALIAS9=SRV\\SQLEXPRESS:Schule_C\r\n[Other]\r\nk=v\r\n";

class TestDatabaseLists : public QObject {
    Q_OBJECT
private slots:
    void startUpFillsListsAndNormalisesRegistry();
    void emptyServerFolderErasesSection();
    void noDbInstanceKey();
    void noKezIniNothingCreated();
    void emptyServerPathWritesNothing();
    void rowOrderIsNotSorted();
    void menuItemsDenyAndAllow();
    void encodingsKeptOutsideSection_data();
    void encodingsKeptOutsideSection();
    void asciiUpperOnly();
    void unsetFolderListsNothing();
    void readOnlyKezIniIsNoError();
    void hostileFolderNamesLeftOut_data();
    void hostileFolderNamesLeftOut();
    void aliasNamesWithoutHostileNames();
};

// Schule_A and Schule_C match ignoring case, so their state is 1. Schule_B is listed only under
// OTHER\I, so it gets state 2 and no entry. The Gone and X entries vanish, ALIAS9 becomes ALIAS1,
// and notafolder.txt gives no row.
void TestDatabaseLists::startUpFillsListsAndNormalisesRegistry()
{
    DbFixture fx(Kez);
    fx.Databases("ServerDBs", {"Schule_C", "Schule_A", "Schule_B"});
    fx.Databases("ClientDBs", {"K2", "K1"});
    fx.Databases("DBs", {"Store"});
    fx.WriteFile(QStringLiteral("ServerDBs/notafolder.txt"), "x");
    TForm1 &f = fx.Create();
    QCOMPARE(fx.Rows(f.ListViewDBS), QStringList({"Schule_A|?|1", "Schule_B|?|2", "Schule_C|?|1"}));
    QCOMPARE(fx.Rows(f.ListViewDBC), QStringList({"K1|?|1", "K2|?|1"}));
    QCOMPARE(fx.Rows(f.ListViewDBA), QStringList({"Store|?|1"}));
    // The alias section now sits behind [Other], and each entry carries the upper-case DBINSTANCE
    // value as its prefix.
    QCOMPARE(AnsiLines(fx.ReadFile(QStringLiteral("ORVA/KEZ.INI"))),
             QStringList({"; suite file", "[KEZ\\KEZSETUPINFO]", "DBINSTANCE=SRV\\SQLEXPRESS", "[Other]", "k=v",
                          "[KEZ\\ALIASNAMES]", "ALIAS0=SRV\\SQLEXPRESS:Schule_A", "ALIAS1=SRV\\SQLEXPRESS:Schule_C"}));
}

// With no server folders every alias is unmatched, so the section is removed entirely rather than
// left empty, while [Other] survives.
void TestDatabaseLists::emptyServerFolderErasesSection()
{
    DbFixture fx(Kez);
    TForm1 &f = fx.Create();
    QCOMPARE(f.ListViewDBS->RowCount(), 0);
    const QByteArray after = fx.ReadFile(QStringLiteral("ORVA/KEZ.INI"));
    QVERIFY(!after.contains("ALIASNAMES"));
    QVERIFY(after.contains("[Other]\r\nk=v\r\n"));
}

// Without a DBINSTANCE key the prefix is empty. A=:Alpha matches Alpha, but B=SRV:Beta does not
// match, so Beta gets state 2 and only ALIAS0=:Alpha is kept.
void TestDatabaseLists::noDbInstanceKey()
{
    DbFixture fx("[KEZ\\ALIASNAMES]\r\nA=:Alpha\r\nB=SRV:Beta\r\n");
    fx.Databases("ServerDBs", {"Alpha", "Beta"});
    TForm1 &f = fx.Create();
    QCOMPARE(fx.Rows(f.ListViewDBS), QStringList({"Alpha|?|1", "Beta|?|2"}));
    QCOMPARE(AnsiLines(fx.ReadFile(QStringLiteral("ORVA/KEZ.INI"))), QStringList({"[KEZ\\ALIASNAMES]", "ALIAS0=:Alpha"}));
}

// With ORVA present but no KEZ.INI, the server database is unlisted (state 2), and allowing it
// does not create the file.
void TestDatabaseLists::noKezIniNothingCreated()
{
    DbFixture fx{QByteArray()};
    fx.MakeDir(QStringLiteral("ORVA"));
    fx.Databases("ServerDBs", {"Alpha"});
    TForm1 &f = fx.Create();
    QCOMPARE(fx.Rows(f.ListViewDBS), QStringList({"Alpha|?|2"}));
    f.ListViewDBS->SetSelected(0, true);
    f.Item(QStringLiteral("DBMgrDBSPopupSetAlias"))->trigger();
    QVERIFY(QDir(fx.PathOf(QStringLiteral("ORVA"))).entryList(QDir::Files).isEmpty());
}

// Without ORVAServerPfad the server path stays empty. The database shows as unlisted even though
// the file on disk names it, and the allow action leaves that file byte for byte unchanged.
void TestDatabaseLists::emptyServerPathWritesNothing()
{
    DbFixture fx(Kez, false);
    fx.Databases("ServerDBs", {"Schule_A"});
    TForm1 &f = fx.Create();
    QVERIFY(ORVAServerPath.isEmpty());
    QCOMPARE(f.ListViewDBS->StateIndex(0), 2);
    f.ListViewDBS->SetSelected(0, true);
    f.Item(QStringLiteral("DBMgrDBSPopupSetAlias"))->trigger();
    QCOMPARE(fx.ReadFile(QStringLiteral("ORVA/KEZ.INI")), Kez);
}

// Rows added after start-up are written in list order, not sorted: Zeta comes before Alpha, and
// Mid, with state 2, is left out.
void TestDatabaseLists::rowOrderIsNotSorted()
{
    DbFixture fx(Kez);
    TForm1 &f = fx.Create();
    f.ListViewDBS->AddRow(QStringLiteral("Zeta"), 1);
    f.ListViewDBS->AddRow(QStringLiteral("Alpha"), 1);
    f.ListViewDBS->AddRow(QStringLiteral("Mid"), 2);
    f.SaveAliasSelection();
    const QStringList lines = AnsiLines(fx.ReadFile(QStringLiteral("ORVA/KEZ.INI")));
    QCOMPARE(lines.mid(lines.indexOf(QStringLiteral("[KEZ\\ALIASNAMES]"))),
             QStringList({"[KEZ\\ALIASNAMES]", "ALIAS0=SRV\\SQLEXPRESS:Zeta", "ALIAS1=SRV\\SQLEXPRESS:Alpha"}));
}

// Deny on Schule_A sets state 2 and drops its entry. Allow on Schule_B then adds it as ALIAS0, and
// a second allow on the already allowed row keeps state 1.
void TestDatabaseLists::menuItemsDenyAndAllow()
{
    DbFixture fx(Kez);
    fx.Databases("ServerDBs", {"Schule_A", "Schule_B"});
    TForm1 &f = fx.Create();
    f.ListViewDBS->SetSelected(0, true);
    f.Item(QStringLiteral("DBMgrDBSPopupDelAlias"))->trigger();
    QCOMPARE(f.ListViewDBS->StateIndex(0), 2);
    QVERIFY(!fx.ReadFile(QStringLiteral("ORVA/KEZ.INI")).contains("ALIAS0"));
    // Denying a denied row still rewrites the section (now empty, then erased).
    f.ListViewDBS->SetSelected(0, false);
    f.ListViewDBS->SetSelected(1, true);
    f.Item(QStringLiteral("DBMgrDBSPopupSetAlias"))->trigger();
    QCOMPARE(f.ListViewDBS->StateIndex(1), 1);
    QVERIFY(fx.ReadFile(QStringLiteral("ORVA/KEZ.INI")).endsWith("[KEZ\\ALIASNAMES]\r\nALIAS0=SRV\\SQLEXPRESS:Schule_B\r\n"));
    f.Item(QStringLiteral("DBMgrDBSPopupSetAlias"))->trigger();
    QCOMPARE(f.ListViewDBS->StateIndex(1), 1);
}

void TestDatabaseLists::encodingsKeptOutsideSection_data()
{
    QTest::addColumn<int>("encoding");
    // Each row runs the same rewrite on a KEZ.INI stored in that encoding with a byte order mark.
    QTest::newRow("utf-16le") << int(TextEncoding::Utf16LeBom);
    QTest::newRow("utf-8 bom") << int(TextEncoding::Utf8Bom);
}

void TestDatabaseLists::encodingsKeptOutsideSection()
{
    QFETCH(int, encoding);
    const auto enc = TextEncoding(encoding);
    // Lines outside the section must come back unchanged and in the same encoding: a lone LF
    // ending, non-ASCII text, and spaces around '=' and ';'. Only the alias section is moved to
    // the end and extended.
    const QString before = QStringLiteral("[KEZ\\KEZSETUPINFO]\r\nDBINSTANCE=SRV\r\nPfad=C:\\Übung ☃\n"
                                          "[KEZ\\ALIASNAMES]\r\nALIAS0=SRV:Alpha\r\n[Zuletzt]\r\n  k = wert ;x\r\n");
    DbFixture fx(EncodeText(before, enc));
    fx.Databases("ServerDBs", {"Alpha", "Beta"});
    TForm1 &f = fx.Create();
    f.ListViewDBS->SetSelected(1, true);
    f.Item(QStringLiteral("DBMgrDBSPopupSetAlias"))->trigger();
    const QString after = QStringLiteral("[KEZ\\KEZSETUPINFO]\r\nDBINSTANCE=SRV\r\nPfad=C:\\Übung ☃\n"
                                         "[Zuletzt]\r\n  k = wert ;x\r\n"
                                         "[KEZ\\ALIASNAMES]\r\nALIAS0=SRV:Alpha\r\nALIAS1=SRV:Beta\r\n");
    QCOMPARE(fx.ReadFile(QStringLiteral("ORVA/KEZ.INI")), EncodeText(after, enc));
}

void TestDatabaseLists::asciiUpperOnly()
{
    // AsciiUpper changes only a-z, so ä stays as it is. IsAliasListed therefore matches MIXED to
    // mixed, but it does not match ärger to ÄRGER.
    QCOMPARE(AsciiUpper(QStringLiteral("srv\\äb:x")), QStringLiteral("SRV\\äB:X"));
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/KEZ.INI");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(EncodeText(QStringLiteral("[KEZ\\KEZSETUPINFO]\r\nDBINSTANCE=srv\r\n[KEZ\\ALIASNAMES]\r\n"
                                         "A=SRV:ÄRGER\r\nB=SRV:mixed\r\n"),
                          TextEncoding::Utf8Bom));
    file.close();
    QVERIFY(IsAliasListed(QStringLiteral("MIXED"), path));
    QVERIFY(IsAliasListed(QStringLiteral("ÄRGER"), path));
    QVERIFY(!IsAliasListed(QStringLiteral("ärger"), path));
}

void TestDatabaseLists::unsetFolderListsNothing()
{
    // Settings.ini without LocalDBPath leaves the available folder unset.
    FormFixture fx;
    fx.WriteFile(QStringLiteral("Settings.ini"), "[GENERAL]\r\nNetworkTimeout=100\r\n");
    TForm1 &f = fx.Create();
    QVERIFY(AvailableDBsDir.isEmpty());
    QCOMPARE(f.ListViewDBA->RowCount(), 0);
    QVERIFY(ReadDatabaseFolders(QString()).isEmpty());
}

void TestDatabaseLists::readOnlyKezIniIsNoError()
{
    // The suite's file on a share we may only read: start-up must run to its end.
    DbFixture fx(Kez);
    fx.Databases("ServerDBs", {"Schule_A", "Schule_B"});
    fx.Databases("ClientDBs", {"K1"});
    QVERIFY(QFile::setPermissions(fx.PathOf(QStringLiteral("ORVA/KEZ.INI")), QFile::ReadOwner | QFile::ReadOther));
    TForm1 &f = fx.Create();
    // Boxes stays empty, so no message box appeared; the lists still fill and the init timer still
    // starts.
    QCOMPARE(fx.Boxes, QStringList());
    QCOMPARE(fx.Rows(f.ListViewDBS), QStringList({"Schule_A|?|1", "Schule_B|?|2"}));
    QCOMPARE(fx.Rows(f.ListViewDBC), QStringList({"K1|?|1"}));
    QVERIFY(f.InitTimer->isActive());
    f.ListViewDBS->SetSelected(0, true);
    // Deny still flips the row to state 2 in the list, even though the file keeps its original
    // bytes.
    f.Item(QStringLiteral("DBMgrDBSPopupDelAlias"))->trigger();
    QCOMPARE(fx.Boxes, QStringList());
    QCOMPARE(f.ListViewDBS->StateIndex(0), 2);
    QCOMPARE(fx.ReadFile(QStringLiteral("ORVA/KEZ.INI")), Kez);
}

void TestDatabaseLists::hostileFolderNamesLeftOut_data()
{
    // Each name contains line breaks, path separators, quotes, a colon, wildcards, a device name,
    // or a trailing dot or blank.
    QTest::addColumn<QString>("name");
    QTest::newRow("line feed and a program") << QStringLiteral("Klasse 4a\n\"\\bin\\touch\" /tmp/x");
    QTest::newRow("carriage return and a key") << QStringLiteral("X\r\nALIAS7=SRV\\SQLEXPRESS:Fremd");
    QTest::newRow("tab") << QStringLiteral("Kurs\t1");
    QTest::newRow("backslashes up and out") << QStringLiteral("SCHOOL\\..\\..\\victim");
    QTest::newRow("quotes around a path") << QStringLiteral("x\" \"C:\\victim");
    QTest::newRow("own SQLCMD switches") << QStringLiteral("x\" -Q \"SHUTDOWN WITH NOWAIT\" -o \"y");
    QTest::newRow("colon") << QStringLiteral("a:b");
    QTest::newRow("wildcards and pipe") << QStringLiteral("a*b?c<d>e|f");
    QTest::newRow("device name") << QStringLiteral("CON");
    QTest::newRow("device name with extension") << QStringLiteral("lpt1.db");
    QTest::newRow("trailing dot") << QStringLiteral("Kurs.");
    QTest::newRow("only dots") << QStringLiteral("...");
    QTest::newRow("trailing blank") << QStringLiteral("Kurs ");
}

// Folders whose names Windows could not hold are no databases: in no list, not in
// DBFolderNames, not in the registry, not offered by the computers' menu.
void TestDatabaseLists::hostileFolderNamesLeftOut()
{
    QFETCH(QString, name);
    const QString entry = QStringLiteral("SRV\\SQLEXPRESS:") + name;
    QByteArray kez = "[KEZ\\KEZSETUPINFO]\r\nDBINSTANCE=SRV\\SQLEXPRESS\r\n[KEZ\\ALIASNAMES]\r\nALIAS0=SRV\\SQLEXPRESS:Gut\r\n";
    // An entry for the bad name goes into KEZ.INI only when it fits on one line; the rewrite must
    // then drop it.
    if (!entry.contains(QLatin1Char('\r')) && !entry.contains(QLatin1Char('\n')))
        kez += "ALIAS1=" + entry.toUtf8() + "\r\n";
    DbFixture fx(kez);
    // The bad name is created in all three folders next to a valid Gut, and the isDir check
    // confirms the folder exists, so the test checks filtering and not a failed creation.
    for (const char *folder : {"ServerDBs", "ClientDBs", "DBs"}) {
        fx.Databases(folder, {QStringLiteral("Gut")});
        fx.MakeDir(QLatin1String(folder) + QLatin1Char('/') + name);
        QVERIFY(QFileInfo(fx.PathOf(QLatin1String(folder) + QLatin1Char('/') + name)).isDir());
    }
    TForm1 &f = fx.Create();
    QCOMPARE(fx.Rows(f.ListViewDBS), QStringList({"Gut|?|1"}));
    QCOMPARE(fx.Rows(f.ListViewDBC), QStringList({"Gut|?|1"}));
    QCOMPARE(fx.Rows(f.ListViewDBA), QStringList({"Gut|?|1"}));
    QCOMPARE(DBFolderNames, QStringList({"Gut"}));
    QCOMPARE(AnsiLines(fx.ReadFile(QStringLiteral("ORVA/KEZ.INI"))),
             QStringList({"[KEZ\\KEZSETUPINFO]", "DBINSTANCE=SRV\\SQLEXPRESS", "[KEZ\\ALIASNAMES]",
                          "ALIAS0=SRV\\SQLEXPRESS:Gut"}));
    // The names offered from the server and client folders are filtered in the same way as the
    // lists.
    for (const QString &folder : {ServerDBsDir, ClientDBsDir}) {
        QStringList offered;
        AddDatabaseFolderNames(folder, offered);
        QCOMPARE(offered, QStringList({"Gut"}));
    }
    QCOMPARE(fx.Boxes, QStringList());
}

// WriteAliasNames adds a section to a file that has none. Names with CR/LF, tab or backslash are
// dropped, and numbering stays consecutive, so B becomes ALIAS1.
void TestDatabaseLists::aliasNamesWithoutHostileNames()
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/KEZ.INI");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[KEZ\\KEZSETUPINFO]\r\nDBINSTANCE=SRV\r\n");
    file.close();
    WriteAliasNames({QStringLiteral("A"), QStringLiteral("X\r\nALIAS7=SRV:Fremd"), QStringLiteral("B\tC"),
                     QStringLiteral("..\\victim"), QStringLiteral("B")},
                    path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(AnsiLines(file.readAll()),
             QStringList({"[KEZ\\KEZSETUPINFO]", "DBINSTANCE=SRV", "[KEZ\\ALIASNAMES]", "ALIAS0=SRV:A", "ALIAS1=SRV:B"}));
}

// QTEST_MAIN supplies main and runs each private slot, and each _data slot feeds rows to the slot
// of the same name.
QTEST_MAIN(TestDatabaseLists)
#include "tst_databaselists.moc"
