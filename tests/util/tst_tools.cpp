/*
 * Unit tests for the string, path, file-system, version-resource and process helpers of
 * util/Tools.h, run with QtTest on a Unix host. Paths are handed to the helpers in Windows form
 * with backslashes, and the expected results show that they resolve on the host file system with
 * letter case ignored. initTestCase builds a shared set of program images once into FFixtures,
 * which fileVersion reads. All other file tests work in their own QTemporaryDir. Data-driven
 * checks pair a _data slot that defines rows with a slot that fetches them, and cleanup resets the
 * globals ProgramDir and the executable path override after each test so that values set by one
 * shell test do not reach the next.
 */
#include "app/GlobalVar.h"
#include "platform/HostPath.h"
#include "platform/LabError.h"
#include "platform/Process.h"
#include "util/Tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Creates any missing parent folders before truncating the file. QVERIFY2 returns only from this
// helper, so after a failed open the calling test keeps running but is already marked failed.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

// Returns the marker "<missing>" instead of an empty array, so a missing file fails a content
// comparison visibly and is not confused with an existing empty file.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Prepends a /bin/sh shebang and adds owner execute permission, so the file can be started
// directly as a program.
void WriteScript(const QString &path, const QByteArray &body)
{
    WriteFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
}

// Builds a QStringList from literals for the data tables, where the stream operator needs an
// explicit QStringList. L({}) gives an empty list.
QStringList L(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    // Records whether the variable was set at all. qgetenv returns an empty array for an unset
    // variable, so FHad is what tells "unset" apart from "set to empty".
    explicit EnvGuard(const char *name) : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {}
    // Puts back the old value, or removes the variable if it was not set before the guard was
    // made.
    ~EnvGuard() { FHad ? qputenv(FName, FOld) : qunsetenv(FName); }

private:
    // Kept as a pointer and not copied; the callers pass string literals, which outlive the guard.
    const char *FName;
    bool FHad;
    QByteArray FOld;
};
} // namespace

// QtTest runs the private slots in declaration order. initTestCase runs once before all of them
// and cleanup runs after each one.
class TestTools : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void textLength();
    void findChar_data();
    void findChar();
    void copyFromTo_data();
    void copyFromTo();
    void trimTrailingBlanks_data();
    void trimTrailingBlanks();
    void zeroPadNumber_data();
    void zeroPadNumber();
    void extractInteger_data();
    void extractInteger();
    void extractIntegerRaises_data();
    void extractIntegerRaises();
    void formatByteSize_data();
    void formatByteSize();
    void stripExtension_data();
    void stripExtension();
    void splitAtSeparator_data();
    void splitAtSeparator();

    void joinPath_data();
    void joinPath();
    void isRelativePath_data();
    void isRelativePath();
    void splitWindowsCommandLine_data();
    void splitWindowsCommandLine();

    void listFilesAndFolders();
    void listingAddsToTheList();
    void deleteFolderTreeIntoHomeTrash();
    void deleteFolderTreeWithoutTrash();
    void deleteFolderTreeLeavesFilesAndMissingPaths();
    void copyFolderContentsPattern();
    void copyFolderContentsPlainSources();
    void copyFolderContentsRefusesItself();

    void fileVersion_data();
    void fileVersion();

    void localComputerName();
    void countRunningProcesses();
    void shellOpenStartsProgram();
    void shellOpenFailures();
    void shellOpenBatchThroughRunner();

private:
    // Folder of program images built once in initTestCase and shared by every fileVersion row. It
    // is removed when the test object is destroyed.
    QTemporaryDir FFixtures;
};

void TestTools::initTestCase()
{
    QVERIFY(FFixtures.isValid());
    // LAB_SOURCE_DIR is a compile-time macro, so the fixture script is found in the source tree
    // and not next to the test binary.
    const QString script = QStringLiteral(LAB_SOURCE_DIR "/tests/fixtures/make_pe.sh");
    // Each pair is the output file name and the version argument for the script. The later
    // fileVersion rows expect noversion.exe to fail for a missing version resource and
    // noresources.exe to fail for having no resources at all.
    const QList<QPair<QString, QString>> builds = {
        {QStringLiteral("v2024.exe"), QStringLiteral("2024.17.18.0")},
        {QStringLiteral("v510.exe"), QStringLiteral("5.10.0.0")},
        {QStringLiteral("wide.exe"), QStringLiteral("65535.1.2.65534")},
        {QStringLiteral("noversion.exe"), QString()},
        {QStringLiteral("noresources.exe"), QStringLiteral("-")},
    };
    // Each build may take up to 60 s. On a non-zero exit the script's stderr becomes the failure
    // message.
    for (const auto &[name, version] : builds) {
        QProcess p;
        p.start(QStringLiteral("/bin/bash"), {script, FFixtures.filePath(name), version});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }
    // A file with a program name that is not an image at all.
    WriteFile(FFixtures.filePath(QStringLiteral("text.exe")), "just some text, no program\r\n");
    // A folder carrying a program name, for the access failure row.
    QVERIFY(QDir(FFixtures.path()).mkdir(QStringLiteral("folder.exe")));
    // The full image is read back so that cut-down copies can be made from it.
    const QByteArray full = ReadFile(FFixtures.filePath(QStringLiteral("v2024.exe")));
    // Headers and the first section only: the later sections lie beyond the end.
    WriteFile(FFixtures.filePath(QStringLiteral("truncated.exe")), full.left(0x600));
    // Only 200 bytes, so even the headers end before their declared size.
    WriteFile(FFixtures.filePath(QStringLiteral("headeronly.exe")), full.left(200));
}

void TestTools::cleanup()
{
    // Both globals are set by the shell tests. Resetting them here keeps each test independent of
    // the order in which the tests run.
    ProgramDir.clear();
    SetExecutablePathOverride(QString());
}

void TestTools::textLength()
{
    // TextLength counts characters up to the first NUL: "ab" + NUL + "cd" gives 2, an empty string
    // gives 0.
    QCOMPARE(TextLength(QStringLiteral("Room12")), 6);
    QCOMPARE(TextLength(QString()), 0);
    QCOMPARE(TextLength(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")), 2);
}

void TestTools::findChar_data()
{
    // Positions are 1-based and 0 means not found. '=' is the 7th character of "Class3=4BK", and
    // the dots of "x.y.MDF" are at 2 from the left and at 4 from the right.
    QTest::addColumn<QChar>("c");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("left");
    QTest::addColumn<qint64>("right");
    QTest::newRow("equals in class line") << QChar(u'=') << "Class3=4BK" << qint64(7) << qint64(7);
    QTest::newRow("dots of a file name") << QChar(u'.') << "x.y.MDF" << qint64(2) << qint64(4);
    QTest::newRow("missing") << QChar(u'_') << "x.y.MDF" << qint64(0) << qint64(0);
    QTest::newRow("empty text") << QChar(u'.') << "" << qint64(0) << qint64(0);
}

void TestTools::findChar()
{
    QFETCH(QChar, c);
    QFETCH(QString, text);
    QFETCH(qint64, left);
    QFETCH(qint64, right);
    QCOMPARE(FindCharFromLeft(c, text), left);
    QCOMPARE(FindCharFromRight(c, text), right);
}

// From and to are 1-based and inclusive. A to of 0 means "up to the end", and a from of 0 or below
// counts as 1. Example: "Room12" from 5 to 0 takes characters 5 and 6, giving "12"; "abc" from 4
// gives nothing because it starts past the end.
void TestTools::copyFromTo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QString>("result");
    QTest::newRow("one character") << "abc" << qint64(2) << qint64(2) << "b";
    QTest::newRow("to beyond the end") << "abc" << qint64(2) << qint64(99) << "bc";
    QTest::newRow("from beyond, to 0") << "abc" << qint64(4) << qint64(0) << "";
    QTest::newRow("to before from") << "abc" << qint64(3) << qint64(2) << "";
    QTest::newRow("to 0 means the end") << "Room12" << qint64(5) << qint64(0) << "12";
    QTest::newRow("head") << "Room1=EDV-Saal 1" << qint64(1) << qint64(5) << "Room1";
    QTest::newRow("from 0 counts as 1") << "NAME.MDF" << qint64(0) << qint64(0) << "NAME.MDF";
    QTest::newRow("negative from counts as 1") << "abc" << qint64(-5) << qint64(2) << "ab";
    QTest::newRow("empty text") << "" << qint64(1) << qint64(0) << "";
}

void TestTools::copyFromTo()
{
    QFETCH(QString, text);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QString, result);
    // The function is called without fetching from and to into other forms, so the qint64 columns
    // must match its parameter types.
    QCOMPARE(CopyFromTo(text, from, to), result);
}

void TestTools::trimTrailingBlanks_data()
{
    // Only the space character is trimmed, and trimming stops at the first other character from
    // the right. So "PC07 \t" keeps its blank, because the tab ends the scan first.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("blanks") << "PC07   " << "PC07";
    QTest::newRow("leading kept") << "  PC07 " << "  PC07";
    QTest::newRow("tab and newline stay") << "PC07\t\n" << "PC07\t\n";
    QTest::newRow("blank before tab stays") << "PC07 \t" << "PC07 \t";
    QTest::newRow("all blank") << "   " << "";
}

void TestTools::trimTrailingBlanks()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(TrimTrailingBlanks(text), result);
}

void TestTools::zeroPadNumber_data()
{
    // Width is a minimum. The zeros go in front of the whole text, sign included: -7 is "-7", two
    // characters, so width 4 adds two zeros and gives "00-7". The smallest qint64 is printed in
    // full without overflow.
    QTest::addColumn<int>("width");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("result");
    QTest::newRow("padded") << 3 << qint64(7) << "007";
    QTest::newRow("longer stays") << 2 << qint64(123) << "123";
    QTest::newRow("exact width") << 3 << qint64(123) << "123";
    QTest::newRow("zero width") << 0 << qint64(5) << "5";
    QTest::newRow("negative padded in front") << 4 << qint64(-7) << "00-7";
    QTest::newRow("largest") << 1 << std::numeric_limits<qint64>::min() << "-9223372036854775808";
}

void TestTools::zeroPadNumber()
{
    QFETCH(int, width);
    QFETCH(qint64, value);
    QFETCH(QString, result);
    QCOMPARE(ZeroPadNumber(width, value), result);
}

void TestTools::extractInteger_data()
{
    // Every digit in the text is collected in order. A minus counts only as the first character.
    // Example: "ab12c3" gives "123", so 123; "-1-2" keeps the leading minus and drops the second
    // one, giving -12. Text with no digit gives 0. Both qint64 limits still convert.
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("result");
    QTest::newRow("plain") << "25" << qint64(25);
    QTest::newRow("digits between letters") << "ab12c3" << qint64(123);
    QTest::newRow("leading minus") << "-7x" << qint64(-7);
    QTest::newRow("minus not first") << "x-7" << qint64(7);
    QTest::newRow("minus between digits dropped") << "-1-2" << qint64(-12);
    QTest::newRow("no digit") << "Raum" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("largest") << "R9223372036854775807" << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest") << "-9223372036854775808" << std::numeric_limits<qint64>::min();
}

void TestTools::extractInteger()
{
    QFETCH(QString, text);
    QFETCH(qint64, result);
    QCOMPARE(ExtractInteger(text), result);
}

void TestTools::extractIntegerRaises_data()
{
    // Conversion errors quote the collected text: "-abc" collects only "-", and the too-large row
    // collects a number one above the qint64 maximum.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("lone minus") << "-abc" << QStringLiteral("'-' ist kein gültiger Integerwert");
    QTest::newRow("too large") << "x9223372036854775808"
                               << QStringLiteral("'9223372036854775808' ist kein gültiger Integerwert");
}

void TestTools::extractIntegerRaises()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // QFAIL is reached only when no exception is thrown. Only LabError is caught here, so any
    // other exception leaves the slot.
    try {
        ExtractInteger(text);
        QFAIL("no error raised");
    } catch (const LabError &e) {
        QCOMPARE(e.Message(), message);
        // The error must also carry the Convert class, not just the message text.
        QCOMPARE(e.ClassName(), ErrorClass::Convert);
    }
}

void TestTools::formatByteSize_data()
{
    // The size is divided by 1024 while it is at least 1024, and the decimals are cut off, not
    // rounded. A comma is the decimal separator. Examples: 1536/1024 = 1.5 gives "1,5 kB".
    // 1101005/1048576 ≈ 1.0500 gives "1,05 MB", keeping the zero after the comma. 1023*1024+1000
    // bytes is about 1023.98 kB, giving "1023,9 kB". 1023 stays in bytes. The qint64 maximum is
    // just under 8 EB, giving "7,99". A long unit writes "Byte" in place of "B", and negative
    // decimals act as 0.
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("longUnit");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("result");
    QTest::newRow("1.5 k") << 1 << false << qint64(1536) << "1,5 kB";
    QTest::newRow("bytes long unit") << 0 << true << qint64(500) << "500 Byte";
    QTest::newRow("two decimals, leading zero kept") << 2 << false << qint64(1101005) << "1,05 MB";
    QTest::newRow("zero with decimal") << 1 << false << qint64(0) << "0,0 B";
    QTest::newRow("zero without") << 0 << false << qint64(0) << "0 B";
    QTest::newRow("exactly 1024") << 1 << false << qint64(1024) << "1,0 kB";
    QTest::newRow("just below 1024") << 1 << false << qint64(1023) << "1023,0 B";
    QTest::newRow("truncated, not rounded") << 1 << false << qint64(1023 * 1024 + 1000) << "1023,9 kB";
    QTest::newRow("giga long") << 1 << true << qint64(3) * 1024 * 1024 * 1024 << "3,0 GByte";
    QTest::newRow("largest value, no overflow") << 2 << false << std::numeric_limits<qint64>::max() << "7,99 EB";
    QTest::newRow("negative decimals as none") << -1 << false << qint64(2048) << "2 kB";
}

void TestTools::formatByteSize()
{
    QFETCH(int, decimals);
    QFETCH(bool, longUnit);
    QFETCH(qint64, size);
    QFETCH(QString, result);
    QCOMPARE(FormatByteSize(decimals, longUnit, size), result);
}

void TestTools::stripExtension_data()
{
    // Everything from the last dot on is removed. A name with no dot gives an empty result, and so
    // does a name whose only dot is the first character ("." + "ini"). "a." gives "a", and ".a.b"
    // gives ".a".
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");
    QTest::newRow("ini") << "PC01.ini" << "PC01";
    QTest::newRow("last dot counts") << "a.b.c" << "a.b";
    QTest::newRow("no dot") << "PC01" << "";
    QTest::newRow("only leading dot") << ".ini" << "";
    QTest::newRow("trailing dot") << "a." << "a";
    QTest::newRow("leading and later dot") << ".a.b" << ".a";
}

void TestTools::stripExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, result);
    QCOMPARE(StripExtension(name), result);
}

void TestTools::splitAtSeparator_data()
{
    // Pieces between separators are kept even when empty, but a trailing empty piece is dropped:
    // "a;" gives ["a"], ";" gives [""], and an empty text gives no pieces.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("two") << "a;b" << L({"a", "b"});
    QTest::newRow("trailing separator") << "a;" << L({"a"});
    QTest::newRow("leading separator") << ";a" << L({"", "a"});
    QTest::newRow("empty between") << "a;;b" << L({"a", "", "b"});
    QTest::newRow("empty text") << "" << L({});
    QTest::newRow("separator only") << ";" << L({""});
    QTest::newRow("no separator") << "abc" << L({"abc"});
}

void TestTools::splitAtSeparator()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    // The list starts with "old". No expected row contains it, so the check also shows that
    // SplitAtSeparator replaces the list contents and does not append to them.
    QStringList list{QStringLiteral("old")};
    SplitAtSeparator(text, QLatin1Char(';'), list);
    QCOMPARE(list, pieces);
}

void TestTools::joinPath_data()
{
    // Exactly one backslash ends up between the parts, whichever side carries it. If either part
    // is empty, the other is returned unchanged.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("result");
    QTest::newRow("second carries the backslash") << "C:\\Prog" << "\\x.cmd" << "C:\\Prog\\x.cmd";
    QTest::newRow("first carries it") << "C:\\Prog\\" << "x.cmd" << "C:\\Prog\\x.cmd";
    QTest::newRow("both carry it") << "C:\\Prog\\" << "\\x.cmd" << "C:\\Prog\\x.cmd";
    QTest::newRow("neither") << "C:\\Prog" << "x.cmd" << "C:\\Prog\\x.cmd";
    QTest::newRow("empty first") << "" << "x" << "x";
    QTest::newRow("empty second") << "C:\\Prog" << "" << "C:\\Prog";
    QTest::newRow("both empty") << "" << "" << "";
}

void TestTools::joinPath()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, result);
    QCOMPARE(JoinPath(a, b), result);
}

void TestTools::isRelativePath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("relative");
    QTest::newRow("drive") << "C:\\x" << false;
    QTest::newRow("unc") << "\\\\pc\\c$" << false;
    QTest::newRow("web") << "http://host/x" << false;
    QTest::newRow("www mixed case") << "wWw.example.org" << false;
    QTest::newRow("ftp dot") << "ftp.example.org" << false;
    QTest::newRow("ftp colon with more") << "ftp://x" << false;
    QTest::newRow("file") << "x.cmd" << true;
    QTest::newRow("sub folder") << "sub\\x.cmd" << true;
    QTest::newRow("ftp colon alone") << "ftp:" << true;
    QTest::newRow("secure web") << "https://host" << true;
    QTest::newRow("rooted without drive") << "\\x.cmd" << true;
    QTest::newRow("empty") << "" << true;
}

void TestTools::isRelativePath()
{
    QFETCH(QString, text);
    QFETCH(bool, relative);
    QCOMPARE(IsRelativePath(text), relative);
}

void TestTools::splitWindowsCommandLine_data()
{
    // Blanks and tabs separate arguments, and quotes toggle grouping, even in the middle of a
    // word. Backslashes are literal unless they come before a quote: 2n backslashes then a quote
    // give n backslashes and toggle quoting, while 2n+1 give n backslashes and a literal quote, so
    // three backslashes and a quote yield one backslash and a quote. A doubled quote inside quotes
    // yields a literal quote and ends the quoted part. An unterminated quote runs to the end.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("single") << "Relaunched" << L({"Relaunched"});
    QTest::newRow("blanks and tabs") << "  a \t b  " << L({"a", "b"});
    QTest::newRow("quoted blank") << "\"a b\" c" << L({"a b", "c"});
    QTest::newRow("quotes inside a word") << "a\"b c\"d" << L({"ab cd"});
    QTest::newRow("backslashes literal") << "C:\\x\\\\y" << L({"C:\\x\\\\y"});
    QTest::newRow("escaped quote") << "a\\\"b" << L({"a\"b"});
    QTest::newRow("three backslashes and quote") << "a\\\\\\\"b" << L({"a\\\"b"});
    QTest::newRow("even backslashes before closing quote") << "\"C:\\dir\\\\\" x" << L({"C:\\dir\\", "x"});
    QTest::newRow("doubled quote inside quotes") << "\"a\"\"b c\"" << L({"a\"b", "c"});
    QTest::newRow("tripled quote") << "\"\"\"a\"\"\"" << L({"\"a\""});
    QTest::newRow("empty argument") << "a \"\" b" << L({"a", "", "b"});
    QTest::newRow("unterminated quote") << "\"a b" << L({"a b"});
    QTest::newRow("empty") << "" << L({});
}

void TestTools::splitWindowsCommandLine()
{
    QFETCH(QString, text);
    QFETCH(QStringList, args);
    QCOMPARE(SplitWindowsCommandLine(text), args);
}

void TestTools::listFilesAndFolders()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    // The names differ in case, in leading "_" and "." and in hidden status, to pin down both the
    // sort order and the file/folder split.
    for (const char *name : {"b.ini", "a.ini", "_under.ini", "Zeta.ini", ".hidden.ini"})
        WriteFile(root + QLatin1Char('/') + QLatin1String(name), "x");
    for (const char *name : {"B", "a", "_sub", ".git"})
        QVERIFY(QDir(root).mkdir(QLatin1String(name)));

    // Names are ordered by their upper-case form, ordinally: "." sorts before letters and "_"
    // after them.
    QStringList files;
    ListFiles(root, files);
    // Ordinal order of upper-case names: "_" sorts after letters. A hidden folder is
    // not a plain folder, so it is listed like a file.
    QCOMPARE(files, (L({".git", ".hidden.ini", "a.ini", "b.ini", "Zeta.ini", "_under.ini"})));

    QStringList folders;
    // ListFolders returns the size of the list after it appends, which here equals the number of
    // folders only because the list starts empty.
    QCOMPARE(ListFolders(root, folders), 3);
    QCOMPARE(folders, (L({"a", "B", "_sub"})));

    // For a missing folder neither function adds anything, and ListFolders returns 0.
    QStringList none;
    ListFiles(root + QStringLiteral("\\missing"), none);
    QCOMPARE(ListFolders(root + QStringLiteral("\\missing"), none), 0);
    QVERIFY(none.isEmpty());
}

// Both listing functions append to what the list already holds. The count of 3 covers "kept" as
// well as the file and the folder.
void TestTools::listingAddsToTheList()
{
    QTemporaryDir tmp;
    WriteFile(tmp.filePath(QStringLiteral("PC01.ini")), "x");
    QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("DB1")));
    QStringList list{QStringLiteral("kept")};
    ListFiles(tmp.path(), list);
    QCOMPARE(ListFolders(tmp.path(), list), 3);
    QCOMPARE(list, (L({"kept", "PC01.ini", "DB1"})));
}

void TestTools::deleteFolderTreeIntoHomeTrash()
{
    QTemporaryDir home;
    QTemporaryDir tmp;
    // HOME points at an empty temporary folder and XDG_DATA_HOME is removed, so the trash to use
    // is the one under that HOME. The guards restore both variables afterwards.
    EnvGuard homeGuard("HOME");
    EnvGuard dataGuard("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_DATA_HOME");
    WriteFile(tmp.filePath(QStringLiteral("ClientDBs/Old/sub/a.mdf")), "data");
    // HasTrashFor is expected to be true here, which the later checks rely on: the folder has to
    // go into the home trash, not be deleted outright.
    QVERIFY(HasTrashFor(tmp.path()));

    // The path is given in a different letter case from the one on disk and still matches
    // "ClientDBs/Old". Only that folder goes, its parent stays, and its whole subtree lands under
    // the trash's files folder.
    DeleteFolderTree(tmp.path() + QStringLiteral("\\clientdbs\\OLD"));
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("ClientDBs/Old"))));
    QVERIFY(QFileInfo::exists(tmp.filePath(QStringLiteral("ClientDBs"))));
    QCOMPARE(ReadFile(home.filePath(QStringLiteral(".local/share/Trash/files/Old/sub/a.mdf"))), QByteArray("data"));
}

void TestTools::deleteFolderTreeWithoutTrash()
{
    // Needs a second volume without a per-user trash folder at its top.
    QTemporaryDir home;
    EnvGuard homeGuard("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // Skips unless /dev/shm exists, lies on a different device from the temporary HOME, and has no
    // per-user .Trash folder named after the uid.
    struct stat shm {};
    struct stat homeStat {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(home.path()).constData(), &homeStat) != 0
        || shm.st_dev == homeStat.st_dev || QFileInfo::exists(QStringLiteral("/dev/shm/.Trash-%1").arg(::getuid())))
        QSKIP("no second volume without trash");
    QTemporaryDir tmp(QStringLiteral("/dev/shm/tst_tools-XXXXXX"));
    QVERIFY(tmp.isValid());
    WriteFile(tmp.filePath(QStringLiteral("Old/a.mdf")), "data");
    QVERIFY(!HasTrashFor(tmp.path()));

    // With no trash available, the folder is deleted for good. Neither the home trash nor a new
    // per-volume trash folder gets a copy.
    DeleteFolderTree(tmp.path() + QStringLiteral("\\Old"));
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("Old"))));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral(".local/share/Trash/files/Old"))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/dev/shm/.Trash-%1").arg(::getuid())));
}

// A file path, a missing path and an empty string are all ignored without an error, and the
// existing file stays as it was.
void TestTools::deleteFolderTreeLeavesFilesAndMissingPaths()
{
    QTemporaryDir tmp;
    WriteFile(tmp.filePath(QStringLiteral("a.mdf")), "data");
    DeleteFolderTree(tmp.path() + QStringLiteral("\\a.mdf"));
    DeleteFolderTree(tmp.path() + QStringLiteral("\\missing"));
    DeleteFolderTree(QString());
    QCOMPARE(ReadFile(tmp.filePath(QStringLiteral("a.mdf"))), QByteArray("data"));
}

void TestTools::copyFolderContentsPattern()
{
    QTemporaryDir tmp;
    // The source holds names without a dot, a hidden file, nested folders and a folder whose name
    // differs only in case from one in the target.
    WriteFile(tmp.filePath(QStringLiteral("Avail/DB1/DB1_Data.MDF")), "new mdf");
    WriteFile(tmp.filePath(QStringLiteral("Avail/DB1/README")), "no dot");
    WriteFile(tmp.filePath(QStringLiteral("Avail/DB1/.hidden")), "hidden");
    WriteFile(tmp.filePath(QStringLiteral("Avail/DB1/sub/deep/x.txt")), "deep");
    WriteFile(tmp.filePath(QStringLiteral("Avail/DB1/Work/ok.txt")), "merged");
    WriteFile(tmp.filePath(QStringLiteral("Client/DB1/db1_data.mdf")), "old mdf");
    WriteFile(tmp.filePath(QStringLiteral("Client/DB1/sub/deep/x.txt")), "old deep");
    WriteFile(tmp.filePath(QStringLiteral("Client/DB1/WORK/OK.TXT")), "old ok");
    WriteFile(tmp.filePath(QStringLiteral("Client/DB1/extra.txt")), "kept");

    const QString base = tmp.path();
    // "*.*" matches every entry here, including "README" with no dot and the hidden file.
    QVERIFY(CopyFolderContents(base + QStringLiteral("\\Avail\\DB1\\*.*"), base + QStringLiteral("\\Client\\DB1")));
    // Names in another letter case are the same entries, as on Windows.
    QCOMPARE(ReadFile(tmp.filePath(QStringLiteral("Client/DB1/db1_data.mdf"))), QByteArray("new mdf"));
    // Entries that differ only in case are overwritten where they are and keep the target's
    // spelling. The contents of "Work" are merged into the existing "WORK", and no second folder
    // is made.
    QCOMPARE(ReadFile(tmp.filePath(QStringLiteral("Client/DB1/WORK/OK.TXT"))), QByteArray("merged"));
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("Client/DB1/Work"))));
    QCOMPARE(ReadFile(tmp.filePath(QStringLiteral("Client/DB1/README"))), QByteArray("no dot"));
    QCOMPARE(ReadFile(tmp.filePath(QStringLiteral("Client/DB1/.hidden"))), QByteArray("hidden"));
    QCOMPARE(ReadFile(tmp.filePath(QStringLiteral("Client/DB1/sub/deep/x.txt"))), QByteArray("deep"));
    // Target files that have no counterpart in the source are left in place.
    QCOMPARE(ReadFile(tmp.filePath(QStringLiteral("Client/DB1/extra.txt"))), QByteArray("kept"));

    // A missing target is created; a narrower pattern takes only matching names.
    QVERIFY(CopyFolderContents(base + QStringLiteral("\\Avail\\DB1\\*.mdf"), base + QStringLiteral("\\New\\Only")));
    // The pattern "*.mdf" matches "DB1_Data.MDF" regardless of case. Both "New" and "Only" are
    // created, and nothing else is copied.
    QCOMPARE(QDir(tmp.filePath(QStringLiteral("New/Only"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("DB1_Data.MDF")});

    // A missing source folder gives false, and the target is not created.
    QVERIFY(!CopyFolderContents(base + QStringLiteral("\\Avail\\Missing\\*.*"), base + QStringLiteral("\\Other")));
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("Other"))));
}

void TestTools::copyFolderContentsPlainSources()
{
    QTemporaryDir tmp;
    const QString base = tmp.path();
    WriteFile(tmp.filePath(QStringLiteral("Src/sub/a.txt")), "a");
    WriteFile(tmp.filePath(QStringLiteral("one.txt")), "one");
    QVERIFY(QDir(base).mkdir(QStringLiteral("Existing")));

    // Without a pattern, a folder copied into an existing target lands as a subfolder of it.
    QVERIFY(CopyFolderContents(base + QStringLiteral("\\Src"), base + QStringLiteral("\\Existing")));
    QCOMPARE(ReadFile(tmp.filePath(QStringLiteral("Existing/Src/sub/a.txt"))), QByteArray("a"));
    // A target that does not exist yet becomes the copy of the source folder itself, so its
    // contents sit directly under "Fresh".
    QVERIFY(CopyFolderContents(base + QStringLiteral("\\Src"), base + QStringLiteral("\\Fresh")));
    QCOMPARE(ReadFile(tmp.filePath(QStringLiteral("Fresh/sub/a.txt"))), QByteArray("a"));
    // A single file source is copied into the target folder. A missing file gives false.
    QVERIFY(CopyFolderContents(base + QStringLiteral("\\one.txt"), base + QStringLiteral("\\Existing")));
    QCOMPARE(ReadFile(tmp.filePath(QStringLiteral("Existing/one.txt"))), QByteArray("one"));
    QVERIFY(!CopyFolderContents(base + QStringLiteral("\\none.txt"), base + QStringLiteral("\\Existing")));
}

void TestTools::copyFolderContentsRefusesItself()
{
    QTemporaryDir tmp;
    const QString base = tmp.path();
    WriteFile(tmp.filePath(QStringLiteral("DB/a.mdf")), "data");
    // Copying a folder into itself or into a folder inside it is refused, with or without a
    // pattern.
    QVERIFY(!CopyFolderContents(base + QStringLiteral("\\DB\\*.*"), base + QStringLiteral("\\DB")));
    QVERIFY(!CopyFolderContents(base + QStringLiteral("\\DB\\*.*"), base + QStringLiteral("\\DB\\inner")));
    QVERIFY(!CopyFolderContents(base + QStringLiteral("\\DB"), base + QStringLiteral("\\DB\\inner")));
    // Copying a file into the folder it already sits in returns true and leaves its contents
    // unchanged.
    QVERIFY(CopyFolderContents(base + QStringLiteral("\\DB\\a.mdf"), base + QStringLiteral("\\DB")));
    QCOMPARE(ReadFile(tmp.filePath(QStringLiteral("DB/a.mdf"))), QByteArray("data"));
    // No nested copy was started by the refused calls.
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("DB/inner/inner"))));
}

void TestTools::fileVersion_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    // Failures give this prefix, then the code in parentheses and the message text. The rows that
    // contain "%1" expect that text exactly as written.
    const QString failed = QStringLiteral("GetFileVersionInfo failed: ");
    QTest::newRow("version") << "v2024.exe" << "2024.17.18.0";
    QTest::newRow("other version") << "v510.exe" << "5.10.0.0";
    QTest::newRow("high and low words") << "wide.exe" << "65535.1.2.65534";
    // The name is given in upper case but still finds v510.exe on the host.
    QTest::newRow("name in other case") << "V510.EXE" << "5.10.0.0";
    QTest::newRow("no version resource")
        << "noversion.exe"
        << QString(failed + QStringLiteral("(1813) Der angegebene Ressourcentyp wurde in der Image-Datei nicht gefunden."));
    QTest::newRow("no resources")
        << "noresources.exe"
        << QString(failed + QStringLiteral("(1812) Die angegebene Image-Datei enthält keinen Ressourcenabschnitt."));
    QTest::newRow("missing file")
        << "missing.exe" << QString(failed + QStringLiteral("(2) Das System kann die angegebene Datei nicht finden."));
    QTest::newRow("not a program")
        << "text.exe" << QString(failed + QStringLiteral("(193) %1 ist keine zulässige Win32-Anwendung."));
    QTest::newRow("folder") << "folder.exe" << QString(failed + QStringLiteral("(5) Zugriff verweigert"));
    QTest::newRow("truncated image")
        << "truncated.exe" << QString(failed + QStringLiteral("(193) %1 ist keine zulässige Win32-Anwendung."));
    QTest::newRow("headers cut off")
        << "headeronly.exe" << QString(failed + QStringLiteral("(193) %1 ist keine zulässige Win32-Anwendung."));
}

void TestTools::fileVersion()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    // The fixture name is joined with a backslash, as for the other helpers that take Windows-form
    // paths.
    QCOMPARE(GetFileVersionText(FFixtures.path() + QLatin1Char('\\') + file), text);
}

void TestTools::localComputerName()
{
    // The name must be non-empty, at most 15 characters, contain no dot, be in upper case, and be
    // the start of the upper-cased host name.
    const QString name = GetLocalComputerName();
    QVERIFY(!name.isEmpty());
    QVERIFY(name.size() <= 15);
    QVERIFY(!name.contains(QLatin1Char('.')));
    QCOMPARE(name, name.toUpper());
    QVERIFY(QSysInfo::machineHostName().toUpper().startsWith(name));
}

void TestTools::countRunningProcesses()
{
    // The test binary's own name is a process that is sure to be running. Matching ignores letter
    // case, and a full path is accepted as well.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QVERIFY(CountRunningProcesses(self) >= 1);
    QCOMPARE(CountRunningProcesses(self.toLower()), CountRunningProcesses(self));
    QVERIFY(CountRunningProcesses(QCoreApplication::applicationFilePath()) >= 1);

    // A copy of a real program under a name nothing else carries.
    QTemporaryDir tmp;
    // A copy of /bin/sleep under a name no other process carries, so the count is exactly 0 before
    // it starts, 1 while it runs and 0 after it is killed and reaped.
    const QString sleeper = tmp.filePath(QStringLiteral("LabSleeper07"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), sleeper));
    QCOMPARE(CountRunningProcesses(QStringLiteral("LabSleeper07")), 0);
    QProcess p;
    p.start(sleeper, {QStringLiteral("60")});
    QVERIFY(p.waitForStarted());
    QCOMPARE(CountRunningProcesses(QStringLiteral("labsleeper07")), 1);
    p.kill();
    QVERIFY(p.waitForFinished());
    QCOMPARE(CountRunningProcesses(QStringLiteral("LabSleeper07")), 0);
}

void TestTools::shellOpenStartsProgram()
{
    QTemporaryDir tmp;
    const QString marker = tmp.filePath(QStringLiteral("marker.txt"));
    // The script writes each argument on its own line to a temporary file and renames it only when
    // done, so the marker appears only once it is complete.
    WriteScript(tmp.filePath(QStringLiteral("tools/mark.sh")),
                "printf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"" + QFile::encodeName(marker) + "\"\n");
    // A relative file is taken from the program's folder.
    ProgramDir = tmp.path();
    // "TOOLS\\mark.sh" is resolved under ProgramDir, matching "tools/mark.sh" regardless of case.
    // The parameters are split by Windows rules into "a b", c"d and "Relaunched". ShellOpen does
    // not wait for the program, so the marker is polled for up to 30 s.
    QVERIFY(ShellOpen(nullptr, QStringLiteral("TOOLS\\mark.sh"), QStringLiteral("\"a b\" c\\\"d Relaunched")));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 30000);
    QCOMPARE(ReadFile(marker), QByteArray("a b\nc\"d\nRelaunched\n"));
}

void TestTools::shellOpenFailures()
{
    QTemporaryDir tmp;
    ProgramDir = tmp.path();
    WriteFile(tmp.filePath(QStringLiteral("plain.txt")), "not executable");
    // A missing relative file, a missing absolute file, a file that is not executable and an empty
    // name all give false.
    QVERIFY(!ShellOpen(nullptr, QStringLiteral("missing.exe"), QString()));
    QVERIFY(!ShellOpen(nullptr, tmp.path() + QStringLiteral("\\missing.exe"), QStringLiteral("x")));
    QVERIFY(!ShellOpen(nullptr, QStringLiteral("plain.txt"), QString()));
    QVERIFY(!ShellOpen(nullptr, QString(), QString()));
}

void TestTools::shellOpenBatchThroughRunner()
{
    QTemporaryDir tmp;
    const QString marker = tmp.filePath(QStringLiteral("ran.txt"));
    WriteFile(tmp.filePath(QStringLiteral("ServerDBs/Attach.CMD")), "@ECHO OFF\r\n");
    // The override sets where the program itself lives. The batch runner is looked up beside it,
    // in bin.
    SetExecutablePathOverride(tmp.filePath(QStringLiteral("bin/LabManager")));
    ProgramDir = tmp.filePath(QStringLiteral("bin"));
    QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("bin")));
    // Without the runner beside the program a batch file cannot start.
    QVERIFY(!ShellOpen(nullptr, tmp.path() + QStringLiteral("\\ServerDBs\\Attach.CMD"), QString()));

    // Once the runner exists, a missing batch file still gives false.
    WriteScript(tmp.filePath(QStringLiteral("bin/batchrun")),
                "printf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"" + QFile::encodeName(marker) + "\"\n");
    QVERIFY(!ShellOpen(nullptr, tmp.path() + QStringLiteral("\\ServerDBs\\Missing.cmd"), QString()));
    // The name is given in lower case. The runner receives the batch file's path with its real
    // spelling on disk as its only argument.
    QVERIFY(ShellOpen(nullptr, tmp.path() + QStringLiteral("\\serverdbs\\attach.cmd"), QString()));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 30000);
    QCOMPARE(ReadFile(marker), QFile::encodeName(tmp.filePath(QStringLiteral("ServerDBs/Attach.CMD"))) + '\n');
}

// The macro provides main with a QCoreApplication and no GUI. The moc include is needed because a
// Q_OBJECT class is declared inside this .cpp file.
QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"
