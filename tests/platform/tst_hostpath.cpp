/*
 * Qt Test cases for HostPath, which turns Windows drive, UNC and mixed-separator paths into host
 * paths below a settable UNC root and matches existing components regardless of case. The cases
 * also cover IsValidWindowsName and HostArgument. The UNC root is global state, so each case that
 * changes it sets DefaultUNCRoot back at the end.
 */
#include "platform/HostPath.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <tuple>

using namespace Qt::StringLiterals;

class TestHostPath : public QObject {
    Q_OBJECT
private slots:
    void translates_data();
    void translates();
    void resolvesExistingComponentsWithoutCase();
    void resolvesCases_data();
    void resolvesCases();
    void windowsNames_data();
    void windowsNames();
    void programArguments_data();
    void programArguments();
};

void TestHostPath::translates_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("host");
    // A drive letter is dropped and the rest starts at the host's root. A UNC host and share go
    // directly below the root with a single separator, even though translates sets the root with a
    // trailing slash.
    QTest::newRow("unc") << "\\\\PC07\\c$\\Work" << "/lab/PC07/c$/Work";
    QTest::newRow("drive") << "C:\\Program Files\\x.exe" << "/Program Files/x.exe";
    QTest::newRow("host absolute with backslash") << "/opt/lab\\Settings.ini" << "/opt/lab/Settings.ini";
    // Runs of separators of either kind collapse into one slash.
    QTest::newRow("doubled separators") << "/opt/lab\\\\x" << "/opt/lab/x";
    QTest::newRow("relative") << "sub\\x.cmd" << "sub/x.cmd";
    QTest::newRow("empty") << "" << "";
}

void TestHostPath::translates()
{
    QFETCH(QString, windows);
    QFETCH(QString, host);
    SetUNCRoot(QStringLiteral("/lab/"));
    QCOMPARE(HostPath(windows), host);
    SetUNCRoot(DefaultUNCRoot);
}

void TestHostPath::resolvesExistingComponentsWithoutCase()
{
    QTemporaryDir tmp;
    // The names on disk are upper-case and the request is mixed case, so the result must take the
    // casing from the disk.
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("PC07/C$/VURUREV_PGM/WORK")));
    QFile f(tmp.path() + QStringLiteral("/PC07/C$/VURUREV_PGM/WORK/OK.TXT"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    SetUNCRoot(tmp.path());
    QCOMPARE(HostPath(QStringLiteral("\\\\pc07\\c$\\vururev_pgm\\Work\\OK.txt")),
             tmp.path() + QStringLiteral("/PC07/C$/VURUREV_PGM/WORK/OK.TXT"));
    // A missing component keeps the case given, and so does the rest behind it.
    QCOMPARE(HostPath(QStringLiteral("\\\\pc07\\c$\\New\\Sub")), tmp.path() + QStringLiteral("/PC07/C$/New/Sub"));
    SetUNCRoot(DefaultUNCRoot);
}

// A folder holding names that differ only in case, a link, and a deeper tree.
void TestHostPath::resolvesCases_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("host"); // below the UNC root
    QTest::addColumn<bool>("scoped");  // the share root kept open, as within a computer's step
    // The expected paths are relative to the temporary root. For "work" the folders Work, WORK and
    // wORK all match but none exactly. All three upper-case to WORK, so ordinal order decides, and
    // "WORK" comes before "Work" and "wORK" because 'O' and 'W' sort before 'o' and 'w'.
    const QList<std::tuple<const char *, QString, QString>> rows = {
        {"exact path", u"\\\\PC07\\C$\\Work\\a.txt"_s, u"/PC07/C$/Work/a.txt"_s},
        {"exact beats other case", u"\\\\PC07\\C$\\WORK\\b.txt"_s, u"/PC07/C$/WORK/b.txt"_s},
        {"no exact: upper-case order, then ordinal", u"\\\\pc07\\c$\\work\\x"_s, u"/PC07/C$/WORK/x"_s},
        {"case differs at the end only", u"\\\\PC07\\C$\\Work\\A.TXT"_s, u"/PC07/C$/Work/a.txt"_s},
        {"missing last keeps its case", u"\\\\PC07\\C$\\Work\\New.txt"_s, u"/PC07/C$/Work/New.txt"_s},
        {"missing middle keeps the rest", u"\\\\PC07\\C$\\gone\\A.TXT"_s, u"/PC07/C$/gone/A.TXT"_s},
        {"through a link", u"\\\\PC07\\C$\\link\\A.TXT"_s, u"/PC07/C$/link/a.txt"_s},
        {"dot-dot taken as it stands", u"\\\\pc07\\c$\\Work\\..\\work\\b.TXT"_s, u"/PC07/C$/Work/../WORK/b.txt"_s},
    };
    // Every row runs twice, once without and once inside a ShareRootScope.
    for (bool scoped : {false, true}) {
        for (const auto &[name, windows, host] : rows)
            QTest::addRow("%s%s", name, scoped ? ", root kept" : "") << windows << host << scoped;
    }
}

void TestHostPath::resolvesCases()
{
    QFETCH(QString, windows);
    QFETCH(QString, host);
    QFETCH(bool, scoped);
    QTemporaryDir tmp;
    const QString share = tmp.path() + QStringLiteral("/PC07/C$");
    for (const char *folder : {"Work", "WORK", "wORK"})
        QVERIFY(QDir(share).mkpath(QString::fromLatin1(folder)));
    for (const char *file : {"Work/a.txt", "WORK/b.txt", "wORK/b.txt"}) {
        QFile f(share + QLatin1Char('/') + QString::fromLatin1(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // "link" is a symbolic link to Work, so "link\A.TXT" resolves to a.txt inside the linked
    // folder.
    QVERIFY(QFile::link(share + QStringLiteral("/Work"), share + QStringLiteral("/link")));
    SetUNCRoot(tmp.path());
    // Keeping the scope in an optional lets it be released before the root is restored.
    std::optional<ShareRootScope> scope;
    if (scoped) {
        scope.emplace();
        QVERIFY(QFileInfo::exists(HostPath(u"\\\\PC07\\C$\\Work"_s)));
    }
    QCOMPARE(HostPath(windows), tmp.path() + host);
    scope.reset();
    SetUNCRoot(DefaultUNCRoot);
    // Names matched in a folder listed once follow the same rule.
    const FolderNames names(share);
    // For "/PC07/C$/WORK/x" section 3 is "WORK", and the Windows path splits into "", "", "pc07",
    // "c$", "work", so section 4 is "work". Rows with "..", and the row whose middle folder is
    // missing, are skipped.
    const QString first = host.section(QLatin1Char('/'), 3, 3);
    if (!first.isEmpty() && !host.contains(QStringLiteral("..")) && !host.contains(QStringLiteral("gone")))
        QCOMPARE(names.Match(windows.section(QLatin1Char('\\'), 4, 4)), first);
}

void TestHostPath::windowsNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "PC07" << true;
    QTest::newRow("blank inside") << "My DB" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dotdot") << ".." << false;
    QTest::newRow("trailing dot") << "abc." << false;
    QTest::newRow("trailing blank") << "abc " << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("star") << "a*" << false;
    QTest::newRow("colon") << "c:" << false;
    QTest::newRow("quote") << "a\"b" << false;
    QTest::newRow("pipe") << "a|b" << false;
    // Reserved device names are rejected in any case, even with one or more extensions. COM0 is
    // not rejected, and neither is a longer name, a name with a device inside it, or a device name
    // after a dot.
    QTest::newRow("device") << "con" << false;
    QTest::newRow("device with ext") << "LPT1.txt" << false;
    QTest::newRow("device with two exts") << "Com9.a.b" << false;
    QTest::newRow("aux, nul, prn") << "nUl" << false;
    QTest::newRow("device number 0 is no device") << "COM0" << true;
    QTest::newRow("longer than a device") << "CONX.txt" << true;
    QTest::newRow("device name inside") << "ACON" << true;
    QTest::newRow("device after a dot") << "x.CON" << true;
    QTest::newRow("control") << QStringLiteral("a\tb") << false;
}

void TestHostPath::windowsNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(IsValidWindowsName(name), valid);
}

void TestHostPath::programArguments_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("passed");
    // Only path-shaped rows are rewritten. An instance name holding a backslash, a switch, and a
    // drive letter without a backslash are passed as given.
    QTest::newRow("instance name stays") << "SRV\\SQLEXPRESS" << "SRV\\SQLEXPRESS";
    QTest::newRow("switch stays") << "-i" << "-i";
    // The top folder does not exist, so every component keeps the case given.
    QTest::newRow("drive path") << "C:\\NoSuchTop\\My DB\\SQLCon.txt" << "/NoSuchTop/My DB/SQLCon.txt";
    QTest::newRow("unc path") << "\\\\PC01\\c$\\x" << "/lab/PC01/c$/x";
    QTest::newRow("host path") << "/opt/lab\\x.sql" << "/opt/lab/x.sql";
    QTest::newRow("drive without backslash stays") << "C:x" << "C:x";
}

void TestHostPath::programArguments()
{
    QFETCH(QString, argument);
    QFETCH(QString, passed);
    SetUNCRoot(QStringLiteral("/lab"));
    QCOMPARE(HostArgument(argument), passed);
    SetUNCRoot(DefaultUNCRoot);
}

// Runs the test object under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestHostPath)
#include "tst_hostpath.moc"
