/*
 * Checks that each write primitive, with dry run on, leaves a temporary folder unchanged byte for
 * byte and records exactly one DryRunEntry with the expected operation, path and detail. With dry
 * run off, the same call must change the folder and record nothing. A second test checks that
 * calls which would do nothing record nothing and return what a real run returns. Snapshot
 * captures the folder before and after, and RunPrimitive maps one enum value to one call. The
 * dry-run flag set by SetDryRun and the entry list drained by TakeDryRunEntries outlive a single
 * test function, so cleanup resets both.
 */
#include "platform/DryRun.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "util/ActionLog.h"
#include "util/Tools.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

// The write primitives during a dry run: nothing on disk changes, and each one
// records what it would have done and where.
namespace {
// Writes bytes to path, creating the parent folders first; returns false if the open fails or
// fewer bytes than given are written.
bool Write(const QString &path, const QByteArray &bytes)
{
    // The mkpath result is not checked here; a failure shows up as a failed open below.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Maps every file and folder below root, recursively and hidden ones included, by full path to its
// content. Two snapshots are equal only if no entry was added, removed or changed.
QMap<QString, QByteArray> Snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        QFile f(fi.filePath());
        // Folders get "<dir>" and are never opened; a file that cannot be read gets "?", so it
        // still counts as present.
        files.insert(fi.filePath(), fi.isDir() ? QByteArray("<dir>") : (f.open(QIODevice::ReadOnly) ? f.readAll() : "?"));
    }
    return files;
}

// Each value selects one case of RunPrimitive; the data tables carry it as an int column.
enum Primitive { pWriteKey, pEraseSection, pReplaceSection, pAnsiLines, pAtomic, pCreateDir, pDeleteFile, pRename,
                 pCopy, pCopyPieces, pCopyFolder, pDeleteFolder, pLog };

// Runs one primitive on the folder d, which holds a.ini ([S] k=v), f.txt and sub/g.txt.
bool RunPrimitive(Primitive p, const QString &d)
{
    // Primitives that return nothing are answered with true, so the tests' QVERIFY on the result
    // only tests the calls that report success or failure.
    switch (p) {
    case pWriteKey: IniFile(d + QStringLiteral("/a.ini")).WriteString(QStringLiteral("S"), QStringLiteral("n"), QStringLiteral("1")); return true;
    case pEraseSection: IniFile(d + QStringLiteral("/a.ini")).EraseSection(QStringLiteral("S")); return true;
    case pReplaceSection: IniFile(d + QStringLiteral("/a.ini")).ReplaceSection(QStringLiteral("S"), {{QStringLiteral("x"), QStringLiteral("y")}}); return true;
    case pAnsiLines: WriteAnsiLines(d + QStringLiteral("/new.txt"), {QStringLiteral("line")}); return true;
    case pAtomic: return WriteFileAtomic(d + QStringLiteral("/f.txt"), "other");
    case pCreateDir: return CreateDir(d + QStringLiteral("/made"));
    case pDeleteFile: return DeleteFileAt(d + QStringLiteral("/f.txt"));
    case pRename: return RenamePath(d + QStringLiteral("/f.txt"), d + QStringLiteral("/g.txt"));
    case pCopy: return CopyFileOverwrite(d + QStringLiteral("/f.txt"), d + QStringLiteral("/copy.txt"));
    case pCopyPieces: return CopyFileInPieces(d + QStringLiteral("/f.txt"), d + QStringLiteral("/copy.txt"));
    // The source is given as a backslash pattern ending in "*.*", which is the part the expected
    // detail checks for.
    case pCopyFolder: return CopyFolderContents(d + QStringLiteral("\\sub\\*.*"), d + QStringLiteral("/target"));
    case pDeleteFolder: DeleteFolderTree(d + QStringLiteral("/sub")); return true;
    // In a dry run this call must record no entry, yet in a real run it still has to change the
    // folder, since it writes its log into d.
    case pLog: return AppendActionLog(QStringLiteral("Test"), QStringLiteral("PC01"), ResultDone, QString(), d);
    }
    // Reached only for a value outside the enum.
    return false;
}
} // namespace

class TestDryRun : public QObject {
    Q_OBJECT
private slots:
    // Runs after every row, even one whose check failed and returned early, so no later row starts
    // with dry run on or with stale entries.
    void cleanup() { SetDryRun(false); TakeDryRunEntries(); }
    void primitive_data();
    void primitive();
    void missingThingsAreNotListed_data();
    void missingThingsAreNotListed();
};

void TestDryRun::primitive_data()
{
    QTest::addColumn<int>("primitive");
    QTest::addColumn<int>("operation"); // -1: nothing recorded
    QTest::addColumn<QString>("path");  // relative to the folder
    QTest::addColumn<QString>("detail");
    // For example, writing key n in section S must record a detail that ends in "[S] n".
    QTest::newRow("ini key") << int(pWriteKey) << int(DryRunOperation::WriteKey) << "a.ini" << "[S] n";
    QTest::newRow("ini erase") << int(pEraseSection) << int(DryRunOperation::EraseSection) << "a.ini" << "[S]";
    QTest::newRow("ini replace") << int(pReplaceSection) << int(DryRunOperation::ReplaceSection) << "a.ini" << "[S]";
    QTest::newRow("ansi lines") << int(pAnsiLines) << int(DryRunOperation::WriteFile) << "new.txt" << "";
    QTest::newRow("atomic") << int(pAtomic) << int(DryRunOperation::WriteFile) << "f.txt" << "";
    QTest::newRow("create folder") << int(pCreateDir) << int(DryRunOperation::CreateFolder) << "made" << "";
    QTest::newRow("delete file") << int(pDeleteFile) << int(DryRunOperation::DeleteFile) << "f.txt" << "";
    // For rename the path is the source and the detail the new name; for the copies the path is
    // the destination and the detail the source.
    QTest::newRow("rename") << int(pRename) << int(DryRunOperation::Rename) << "f.txt" << "g.txt";
    QTest::newRow("copy") << int(pCopy) << int(DryRunOperation::Copy) << "copy.txt" << "f.txt";
    QTest::newRow("copy in pieces") << int(pCopyPieces) << int(DryRunOperation::Copy) << "copy.txt" << "f.txt";
    QTest::newRow("copy folder") << int(pCopyFolder) << int(DryRunOperation::Copy) << "target" << "*.*";
    QTest::newRow("delete folder") << int(pDeleteFolder) << int(DryRunOperation::DeleteFolder) << "sub" << "";
    QTest::newRow("action log") << int(pLog) << -1 << "" << "";
}

void TestDryRun::primitive()
{
    QFETCH(int, primitive);
    QFETCH(int, operation);
    QFETCH(QString, path);
    QFETCH(QString, detail);
    // A fresh folder for every row, so one row's real run cannot affect the next.
    QTemporaryDir dir;
    const QString d = dir.path();
    QVERIFY(Write(d + QStringLiteral("/a.ini"), "[S]\r\nk=v\r\n"));
    QVERIFY(Write(d + QStringLiteral("/f.txt"), "text"));
    QVERIFY(Write(d + QStringLiteral("/sub/g.txt"), "g"));
    const auto before = Snapshot(d);

    SetDryRun(true);
    // Primitives must still report success while only recording.
    QVERIFY(RunPrimitive(Primitive(primitive), d));
    // Draining here means the check after the real run sees only entries made during it.
    const QList<DryRunEntry> entries = TakeDryRunEntries();
    QCOMPARE(Snapshot(d), before);
    if (operation < 0) {
        QVERIFY(entries.isEmpty());
    } else {
        QCOMPARE(entries.size(), 1);
        QCOMPARE(int(entries.first().Operation), operation);
        // The expected path is built with '/', so the entry must carry the path exactly as
        // RunPrimitive passed it.
        QCOMPARE(entries.first().Path, d + QLatin1Char('/') + path);
        const QString recorded = entries.first().Detail;
        // An empty expected detail demands an empty recorded one; otherwise only the end must
        // match, so anything may come before it. A failure prints the recorded detail.
        QVERIFY2(detail.isEmpty() ? recorded.isEmpty() : recorded.endsWith(detail), qPrintable(recorded));
    }

    // Without a dry run the same call changes the folder.
    SetDryRun(false);
    // The folder is still in its before state here, because the dry run changed nothing.
    QVERIFY(RunPrimitive(Primitive(primitive), d));
    QVERIFY(Snapshot(d) != before);
    QVERIFY(TakeDryRunEntries().isEmpty());
}

void TestDryRun::missingThingsAreNotListed_data()
{
    QTest::addColumn<int>("primitive");
    // a.ini holds [T] only, f.txt is never written and made already exists, so each row's call has
    // nothing to do.
    QTest::newRow("erase a missing section") << int(pEraseSection);
    QTest::newRow("delete a missing file") << int(pDeleteFile);
    QTest::newRow("create an existing folder") << int(pCreateDir);
    QTest::newRow("rename a missing file") << int(pRename);
}

// What would not happen is not listed, and the call answers as it would.
void TestDryRun::missingThingsAreNotListed()
{
    QFETCH(int, primitive);
    QTemporaryDir dir;
    const QString d = dir.path();
    // Unlike the primitive test, section S is missing and there is no f.txt.
    QVERIFY(Write(d + QStringLiteral("/a.ini"), "[T]\r\nk=v\r\n"));
    QVERIFY(QDir().mkpath(d + QStringLiteral("/made")));
    SetDryRun(true);
    // The answer may be true or false; only its equality with the real run is checked.
    const bool answer = RunPrimitive(Primitive(primitive), d);
    QVERIFY(TakeDryRunEntries().isEmpty());
    SetDryRun(false);
    // The real run, on the same unchanged folder, must answer the same.
    QCOMPARE(RunPrimitive(Primitive(primitive), d), answer);
}

QTEST_GUILESS_MAIN(TestDryRun)
#include "tst_dryrun.moc"
