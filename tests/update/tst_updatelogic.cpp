/*
 * Tests the pure update decisions with no server involved. They cover turning the program's
 * version into digits, picking the newest file for each product from a name list, comparing local
 * and remote version names, the version text shown, the panel's labels and geometry, the size line
 * and the DAV starter auto-start rule. Each test is data-driven: the row names state the case, and
 * the test function passes the columns to one call and compares its result.
 */
#include "update/UpdateLogic.h"
#include "update/UpdateState.h"

#include <QtTest>

#include <limits>

class TestUpdateLogic : public QObject {
    Q_OBJECT
private slots:
    void ownVersionDigits_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("digits");
        // The first part is kept and every later part is padded to two digits: 2024.17.18 becomes
        // 20241718, and 2024.1.5 becomes 20240105.
        QTest::newRow("build") << QStringLiteral("2024.17.18") << QStringLiteral("20241718");
        QTest::newRow("one-digit parts") << QStringLiteral("2024.1.5") << QStringLiteral("20240105");
        // An empty version gives eight zeros, the same stamp that pickNewest expects when nothing
        // matches.
        QTest::newRow("empty") << QString() << QStringLiteral("00000000");
        // Only the later parts are padded, so a short first part gives fewer than eight digits:
        // 1.2.3 becomes 10203.
        QTest::newRow("short major stays short") << QStringLiteral("1.2.3") << QStringLiteral("10203");
    }
    void ownVersionDigits()
    {
        QFETCH(QString, version);
        QFETCH(QString, digits);
        QCOMPARE(OwnVersionDigits(version), digits);
    }

    void pickNewest_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("newest");  // own, DAV, net
        // Fallback for each product when nothing matches: the product prefix, eight zeros and
        // ".exe".
        const QString own0 = QStringLiteral("LabTest00000000.exe");
        const QString dav0 = QStringLiteral("DEZEVUROVE00000000.exe");
        const QString net0 = QStringLiteral("DEZEVUROVENetDB00000000.exe");
        QTest::newRow("empty listing") << QStringList() << QStringList{own0, dav0, net0};
        QTest::newRow("newest wherever listed")
            << QStringList{QStringLiteral("DEZEVUROVE20250101.exe"), QStringLiteral("LabTest20240101.exe"),
                           QStringLiteral("DEZEVUROVE20240909.exe"), QStringLiteral("readme.txt")}
            << QStringList{QStringLiteral("LabTest20240101.exe"), QStringLiteral("DEZEVUROVE20250101.exe"), net0};
        QTest::newRow("prefixes ignore case")
            << QStringList{QStringLiteral("labtest20250101.exe"), QStringLiteral("dezevurove20250101.exe"),
                           QStringLiteral("dezevurovenetdb20250101.exe")}
            << QStringList{QStringLiteral("labtest20250101.exe"), QStringLiteral("dezevurove20250101.exe"),
                           QStringLiteral("dezevurovenetdb20250101.exe")};
        QTest::newRow("net starter never a DAV starter")
            << QStringList{QStringLiteral("DEZEVUROVENetDB20990101.exe"), QStringLiteral("DEZEVUROVENETDB20980101.exe")}
            << QStringList{own0, dav0, QStringLiteral("DEZEVUROVENetDB20990101.exe")};
        QTest::newRow("_old after every version")
            << QStringList{QStringLiteral("LabTest_old.exe"), QStringLiteral("LabTest99999999.exe"),
                           QStringLiteral("DEZEVUROVE99991231.exe"), QStringLiteral("DEZEVUROVE_old.exe"),
                           QStringLiteral("DEZEVUROVENetDB_old.exe"), QStringLiteral("DEZEVUROVENetDB99991231.exe")}
            << QStringList{QStringLiteral("LabTest_old.exe"), QStringLiteral("DEZEVUROVE_old.exe"),
                           QStringLiteral("DEZEVUROVENetDB_old.exe")};
        QTest::newRow("equal but for case: first stays")
            << QStringList{QStringLiteral("labtest20250101.EXE"), QStringLiteral("LABTEST20250101.exe"),
                           QStringLiteral("DEZEVUROVE20250101.exe"), QStringLiteral("dezevurove20250101.exe")}
            << QStringList{QStringLiteral("labtest20250101.EXE"), QStringLiteral("DEZEVUROVE20250101.exe"), net0};
        QTest::newRow("prefix alone or shorter")
            << QStringList{QStringLiteral("LabTest"), QStringLiteral("Lab"), QStringLiteral("DEZEVUROVE")}
            << QStringList{own0, dav0, net0};
    }
    void pickNewest()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, newest);
        // "LabTest" is passed as the own program's prefix; the two starter prefixes are not
        // passed.
        const NewestVersionFiles n = PickNewest(names, QStringLiteral("LabTest"));
        QCOMPARE((QStringList{n.Own, n.DAVStarter, n.DAVNetStarter}), newest);
    }

    void compareVersionFiles_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("newer");
        QTest::newRow("newer build") << QStringLiteral("X20241718.exe") << QStringLiteral("X20250101.exe") << true;
        QTest::newRow("same build") << QStringLiteral("X20241718.exe") << QStringLiteral("X20241718.exe") << false;
        QTest::newRow("older build") << QStringLiteral("X20241718.exe") << QStringLiteral("X20230101.exe") << false;
        // Names compare by character order, not by number: "x" sorts after "X", so an older
        // lower-case build still counts as newer.
        QTest::newRow("lower case sorts after")
            << QStringLiteral("X20241718.exe") << QStringLiteral("x20230101.exe") << true;
        // Equal zero stamps on both sides mean nothing is on the server, so there is no update.
        QTest::newRow("nothing on the server")
            << QStringLiteral("DEZEVUROVE00000000.exe") << QStringLiteral("DEZEVUROVE00000000.exe") << false;
        // A local name stamped 99999999 is never beaten by a real build.
        QTest::newRow("missing net starter never updated")
            << QStringLiteral("DEZEVUROVENetDB99999999.exe") << QStringLiteral("DEZEVUROVENetDB20990101.exe") << false;
    }
    void compareVersionFiles()
    {
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(bool, newer);
        // every product compares the same way: put the case into each slot in turn
        const QString none = QStringLiteral("same");
        // "same" against "same" is never newer, so only the slot under test can report an update.
        QCOMPARE(CompareVersionFiles(local, none, none, {remote, none, none}).Own, newer);
        QCOMPARE(CompareVersionFiles(none, local, none, {none, remote, none}).DAVStarter, newer);
        QCOMPARE(CompareVersionFiles(none, none, local, {none, none, remote}).DAVNetStarter, newer);
        // Count is the number of slots that report newer: 3 when all three hold a newer remote,
        // otherwise 0.
        QCOMPARE(CompareVersionFiles(local, local, local, {remote, remote, remote}).Count(), newer ? 3 : 0);
    }

    void versionShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("prefixLength");
        QTest::addColumn<QString>("shown");
        // The eight characters after the prefix are shown as 4.2.2, so DEZEVUROVE + 20241718 shows
        // as 2024.17.18.
        QTest::newRow("DAV starter") << QStringLiteral("DEZEVUROVE20241718.exe") << 10 << QStringLiteral("2024.17.18");
        QTest::newRow("net starter") << QStringLiteral("DEZEVUROVENetDB20250203.exe") << 15
                                     << QStringLiteral("2025.02.03");
        // The split is by position only. "_old.exe" after the 7-character prefix splits into
        // "_old", ".e" and "xe", which gives "_old..e.xe".
        QTest::newRow("_old") << QStringLiteral("LabTest_old.exe") << 7 << QStringLiteral("_old..e.xe");
        // Fewer than eight characters after the prefix are returned unchanged.
        QTest::newRow("shorter than prefix+8") << QStringLiteral("LabTest1.exe") << 7 << QStringLiteral("1.exe");
        // With nothing after the prefix, the result is empty.
        QTest::newRow("prefix only") << QStringLiteral("LabTest") << 7 << QString();
    }
    void versionShown()
    {
        QFETCH(QString, name);
        QFETCH(int, prefixLength);
        QFETCH(QString, shown);
        QCOMPARE(VersionShown(name, prefixLength), shown);
    }

    void panelLayout_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("dav");
        QTest::addColumn<bool>("net");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("top");
        // The runs of spaces are part of the expected label texts and must match exactly.
        const QString o = QStringLiteral("neue Manager Version verfügbar:            v 2025.01.01");
        const QString d = QStringLiteral("neue DAVStarter Version verfügbar:      v 2025.02.02");
        const QString n = QStringLiteral("neue DAVNetStarter Version verfügbar: v 2025.03.03");
        const QString s = QStringLiteral("SIZE");
        // One product line gives a height of 49 and a button top of 23; each further line adds 25
        // to both, so two lines give 74/48 and three give 99/73.
        QTest::newRow("program") << true << false << false << QStringList{o, s} << 49 << 23;
        QTest::newRow("DAV") << false << true << false << QStringList{d, s} << 49 << 23;
        QTest::newRow("net") << false << false << true << QStringList{n, s} << 49 << 23;
        QTest::newRow("program+DAV") << true << true << false << QStringList{o, d, s} << 74 << 48;
        QTest::newRow("program+net") << true << false << true << QStringList{o, n, s} << 74 << 48;
        QTest::newRow("DAV+net") << false << true << true << QStringList{d, n, s} << 74 << 48;
        QTest::newRow("all three") << true << true << true << QStringList{o, d, n, s} << 99 << 73;
    }
    void panelLayout()
    {
        QFETCH(bool, own);
        QFETCH(bool, dav);
        QFETCH(bool, net);
        QFETCH(QStringList, labels);
        const NewestVersionFiles newest{QStringLiteral("LabTest20250101.exe"), QStringLiteral("DEZEVUROVE20250202.exe"),
                                        QStringLiteral("DEZEVUROVENetDB20250303.exe")};
        // 7 is the length of the own prefix "LabTest". The size line is passed ready-made and
        // always comes last among the labels.
        const UpdatePanelLayout l = ComputeUpdatePanel({own, dav, net}, newest, 7, QStringLiteral("SIZE"));
        QCOMPARE(l.Labels, labels);
        QTEST(l.PanelHeight, "height");
        QTEST(l.ButtonTop, "top");
    }

    void sizeLine_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QString>("line");
        // Sizes show one decimal with a decimal comma; 300 bytes stay in bytes.
        QTest::newRow("bytes") << QList<qint64>{300} << QStringLiteral("Downloadgröße: 300,0 B");
        // 1000 + 536 = 1536 bytes, which is 1536 / 1024 = 1,5 kB, so the units step by 1024.
        QTest::newRow("sum") << QList<qint64>{1000, 536} << QStringLiteral("Downloadgröße: 1,5 kB");
        // A single -1 makes the whole sum unknown.
        QTest::newRow("one unknown") << QList<qint64>{1000, -1, 5} << QStringLiteral("Downloadgröße: unbekannt");
        // sizes come from the server: a sum that would overflow is unknown
        constexpr qint64 most = std::numeric_limits<qint64>::max();
        // qint64 max is just under 8 × 1024⁶ bytes, and it shows as 7,9 EB: the decimal is cut,
        // not rounded.
        QTest::newRow("largest size alone") << QList<qint64>{most} << QStringLiteral("Downloadgröße: 7,9 EB");
        // max + 1 would overflow, so the sum is reported as unknown instead of wrapping around.
        QTest::newRow("sum overflows") << QList<qint64>{most, 1} << QStringLiteral("Downloadgröße: unbekannt");
    }
    void sizeLine()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(QString, line);
        QCOMPARE(SizeLine(SumSizes(sizes)), line);
    }

    void autoStart_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("net");
        QTest::addColumn<QString>("localDAV");
        QTest::addColumn<bool>("autoStart");
        // An auto-start happens only when the DAV starter is the sole update and the local name
        // carries the 00000000 stamp.
        QTest::newRow("only missing DAV starter") << false << false << QStringLiteral("DEZEVUROVE00000000.exe") << true;
        QTest::newRow("DAV starter present") << false << false << QStringLiteral("DEZEVUROVE20240101.exe") << false;
        QTest::newRow("with program") << true << false << QStringLiteral("DEZEVUROVE00000000.exe") << false;
        QTest::newRow("with net starter") << false << true << QStringLiteral("DEZEVUROVE00000000.exe") << false;
    }
    void autoStart()
    {
        QFETCH(bool, own);
        QFETCH(bool, net);
        QFETCH(QString, localDAV);
        // The DAV slot is always true here, while the own and net slots vary by row.
        QTEST(IsDAVStarterAutoStart({own, true, net}, localDAV), "autoStart");
    }
};

QTEST_GUILESS_MAIN(TestUpdateLogic)
#include "tst_updatelogic.moc"
