/*
 * Tests how the form reads and writes Groups.ini and its group entries. A first start writes a
 * default file of four rooms and four classes, which fill CBGroups and the group lists of both
 * list views; a gap or an empty value ends a list. Choosing an entry and pressing GroupsButton
 * writes one record file per memo line, and lines that are not plain names are refused. Errors
 * appear as texts in fx.Boxes.
 */
#include "app/GlobalVar.h"
#include "support/FormFixture.h"
#include "widgets/TListView.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

class TestGroups : public QObject {
    Q_OBJECT
private slots:
    void firstStartCreatesGroupsFile();
    void gapEndsTheRooms();
    void memoCreatesRecordFiles_data();
    void memoCreatesRecordFiles();
    void buttonWithoutSelectionOrLines();
    void pathInMemoLineIsRefused_data();
    void pathInMemoLineIsRefused();
    void selectingAnEntryClearsTheMemo();
};

void TestGroups::firstStartCreatesGroupsFile()
{
    FormFixture fx;
    TForm1 &f = fx.Create();
    // Written when no Groups.ini exists, and read back line by line from its ANSI bytes.
    QCOMPARE(AnsiLines(fx.ReadFile(QStringLiteral("Groups.ini"))),
             QStringList({"[Rooms]", "Room1=EDV-Saal 1", "Room2=EDV-Saal 2", "Room3=EDV-Saal 3", "Room4=EDV-Saal 4",
                          "[Classes]", "Class1=2AK", "Class2=2BK", "Class3=4AK", "Class4=4BK"}));
    QStringList entries;
    for (int i = 0; i < f.CBGroups->count(); ++i)
        entries << f.CBGroups->itemText(i);
    QCOMPARE(entries, QStringList({"Room1=EDV-Saal 1", "Room2=EDV-Saal 2", "Room3=EDV-Saal 3", "Room4=EDV-Saal 4",
                                   "Class1=2AK", "Class2=2BK", "Class3=4AK", "Class4=4BK"}));
    // Nothing is chosen after start.
    QCOMPARE(f.CBGroups->currentIndex(), -1);
    // Group ids are the entry number minus one, so id 1 is Room2 with the header "EDV-Saal 2".
    QCOMPARE(f.ListViewPC->GroupIds(), QList<int>({0, 1, 2, 3}));
    QCOMPARE(f.ListViewPC->GroupHeader(1), QStringLiteral("EDV-Saal 2"));
    QCOMPARE(f.ListViewUser->GroupIds(), QList<int>({0, 1, 2, 3}));
    QCOMPARE(f.ListViewUser->GroupHeader(3), QStringLiteral("4BK"));
}

void TestGroups::gapEndsTheRooms()
{
    FormFixture fx;
    // Room3 is missing, so Room4 is never read; Class1 is empty, which ends the classes before
    // Class2.
    fx.WriteFile(QStringLiteral("Groups.ini"), "[Rooms]\r\nRoom1=A\r\nRoom2=B\r\nRoom4=D\r\n[Classes]\r\nClass1=\r\nClass2=X\r\n");
    TForm1 &f = fx.Create();
    QCOMPARE(f.CBGroups->count(), 2);
    QCOMPARE(f.CBGroups->itemText(1), QStringLiteral("Room2=B"));
    QCOMPARE(f.ListViewPC->GroupIds(), QList<int>({0, 1}));
    QVERIFY(f.ListViewUser->GroupIds().isEmpty());
}

void TestGroups::memoCreatesRecordFiles_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    // Entry 1 is Room2, so PC07 gets Room=2; the blank memo line is skipped and the existing PC08
    // keeps Room=4.
    QTest::newRow("room 2") << 1 << "PC07\n\nPC08" << "Computers/PC07.ini" << QByteArray("[PC07]\r\nRoom=2\r\n");
    // Entries 4 to 7 are the classes, so entry 6 is Class3.
    QTest::newRow("class 3") << 6 << "Meier" << "Users/Meier.ini" << QByteArray("[Meier]\r\nClass=3\r\n");
    // The file name keeps the umlaut, while the section header is written with its single ANSI
    // byte.
    QTest::newRow("umlaut in ANSI") << 4 << "Müller" << "Users/Müller.ini" << QByteArray("[M\xfcller]\r\nClass=1\r\n");
}

void TestGroups::memoCreatesRecordFiles()
{
    QFETCH(int, entry);
    QFETCH(QString, memo);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    FormFixture fx;
    TForm1 &f = fx.Create();
    // Written after Create so that the button meets an existing record for PC08.
    fx.WriteFile(QStringLiteral("Computers/PC08.ini"), "[PC08]\r\nRoom=4\r\n");
    f.CBGroups->setCurrentIndex(entry);
    f.GroupsMemo->setPlainText(memo);
    f.GroupsButton->click();
    QVERIFY2(fx.Boxes.isEmpty(), qPrintable(fx.Boxes.join(QLatin1Char('\n'))));
    QCOMPARE(fx.ReadFile(file), content);
    QCOMPARE(fx.ReadFile(QStringLiteral("Computers/PC08.ini")), QByteArray("[PC08]\r\nRoom=4\r\n"));
    // After success both the choice and the memo are cleared.
    QCOMPARE(f.CBGroups->currentIndex(), -1);
    QVERIFY(f.GroupsMemo->toPlainText().isEmpty());
}

void TestGroups::buttonWithoutSelectionOrLines()
{
    FormFixture fx;
    TForm1 &f = fx.Create();
    // With nothing chosen, the button leaves the memo untouched.
    f.GroupsMemo->setPlainText(QStringLiteral("PC09"));
    f.GroupsButton->click();
    QCOMPARE(f.GroupsMemo->toPlainText(), QStringLiteral("PC09"));
    f.CBGroups->setCurrentIndex(0);
    f.GroupsMemo->clear();
    // With a choice but no lines, the choice stays and no file is written.
    f.GroupsButton->click();
    QCOMPARE(f.CBGroups->currentIndex(), 0);
    QCOMPARE(QDir(fx.PathOf(QStringLiteral("Computers"))).entryList(QDir::Files).size(), 0);
}

void TestGroups::pathInMemoLineIsRefused_data()
{
    QTest::addColumn<QString>("line");
    // Each line holds a path separator, dots, a wildcard or a colon; a pair of dots is refused
    // anywhere in the name.
    QTest::newRow("backslash") << "..\\evil";
    QTest::newRow("slash") << "sub/PC1";
    QTest::newRow("dots") << "..";
    QTest::newRow("dots inside") << "a..b";
    QTest::newRow("star") << "PC*";
    QTest::newRow("colon") << "PC:10";
}

void TestGroups::pathInMemoLineIsRefused()
{
    QFETCH(QString, line);
    FormFixture fx;
    TForm1 &f = fx.Create();
    f.CBGroups->setCurrentIndex(0);
    // The bad line sits between two good ones: PC01 is written before it and PC02 never, so lines
    // are handled in order and handling stops at the first refused one.
    const QString memo = QStringLiteral("PC01\n") + line + QStringLiteral("\nPC02");
    f.GroupsMemo->setPlainText(memo);
    f.GroupsButton->click();
    QCOMPARE(fx.Boxes.size(), 1);
    // The message names the file in backslash form under ComputersDir.
    const QString file = ComputersDir + QLatin1Char('\\') + line + QStringLiteral(".ini");
    QCOMPARE(fx.Boxes.first(), QStringLiteral("error: Datei \"%1\" kann nicht erstellt werden. "
                                              "Die Syntax für den Dateinamen, Verzeichnisnamen oder die "
                                              "Datenträgerbezeichnung ist falsch.").arg(file));
    QVERIFY(QFileInfo::exists(fx.PathOf(QStringLiteral("Computers/PC01.ini"))));
    QVERIFY(!QFileInfo::exists(fx.PathOf(QStringLiteral("Computers/PC02.ini"))));
    // Nothing else appeared in the top folder, so "..\evil" created no file outside Computers.
    QCOMPARE(QDir(fx.Dir()).entryList(QDir::Files).size(), 2); // Settings.ini, Groups.ini
    // The choice and the memo stay as they were.
    QCOMPARE(f.CBGroups->currentIndex(), 0);
    QCOMPARE(f.GroupsMemo->toPlainText(), memo);
}

void TestGroups::selectingAnEntryClearsTheMemo()
{
    FormFixture fx;
    TForm1 &f = fx.Create();
    f.GroupsMemo->setPlainText(QStringLiteral("PC01"));
    // Emitted by hand because QComboBox sends activated only on a user's choice, not on
    // setCurrentIndex.
    emit f.CBGroups->activated(2);
    QVERIFY(f.GroupsMemo->toPlainText().isEmpty());
}

QTEST_MAIN(TestGroups)
#include "tst_groups.moc"
