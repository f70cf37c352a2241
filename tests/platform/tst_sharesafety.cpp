// The lab computers' shares are written by pupils: below a share root no link is
// followed, only small regular files are read, and delete and copy never reach
// through a link. Each case builds the hostile entry in a fake lab and checks
// that nothing outside the share was read, written or removed.

#include "computers/FakeLab.h"
#include "support_unprivileged.h"

#include "computers/ComputerRefresh.h"
#include "computers/LocalDatabases.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/LabError.h"
#include "platform/SafeFile.h"
#include "platform/TextFile.h"
#include "util/Tools.h"

#include <QDirIterator>
#include <QProcess>
#include <QTest>

#include <optional>
#include <tuple>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Content of the administrator's file outside every share; every check that nothing leaked or
// changed compares against it. Own is what a pupil's regular file holds.
const QByteArray Secret = "[GENERAL]\r\nLoginPWD=geheim\r\n";
const QByteArray Own = "[GENERAL]\r\nLoginPWD=own\r\n";

// How a hostile entry is made at a path inside the share.
enum class Plant {
    Regular,        // a plain small file (the control case)
    LinkToSecret,   // a link to the administrator's 0600 file outside
    FolderLink,     // the folder holding it is a link to a folder outside
    LinkToDevZero,  // a link to an endless device
    Fifo,           // a FIFO without a writer
    // PlantAt pads the content with ';' bytes to exactly ShareTextCap bytes, or one more for
    // Oversize.
    Oversize,       // one byte more than the cap
    AtCap,          // exactly the cap (still read)
};

// Forwards to FakeLab::Write and returns its result, which most callers here ignore.
bool WriteAll(const QString &path, const QByteArray &bytes)
{
    return FakeLab::Write(path, bytes);
}

// Returns the permission bits as octal text, for example "600" for a regular file of mode 0100600,
// or "-" when stat fails; stat follows a link, so the mode shown is that of the link's target.
QString ModeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? QString::number(st.st_mode & 07777, 8) : u"-"_s;
}

// The three reads the program makes of a share's text files.
QString ReadAllWays(const QString &windowsPath)
{
    // Joins the lines with ';' into the first of three '|'-separated fields. For the regular plant
    // the expected result is "[GENERAL];LoginPWD=own|own|25": the CR LF ends do not show in the
    // lines, and Own is 9+2+12+2 = 25 bytes.
    QStringList lines;
    const bool listed = ReadTextLines(windowsPath, lines);
    // "-" is the default, so a file that cannot be read gives "-" in the middle field.
    const QString value = IniFile(windowsPath).ReadString(u"GENERAL"_s, u"LoginPWD"_s, u"-"_s);
    QByteArray bytes;
    // The raw read takes the host form of the path from HostPath, so it does not go through the
    // Windows path as the other two reads do.
    const bool read = ReadFileBytes(HostPath(windowsPath), bytes);
    return u"%1|%2|%3"_s.arg(listed ? lines.join(u';') : u"unreadable"_s, value,
                             read ? QString::number(bytes.size()) : u"unreadable"_s);
}
} // namespace

// Each private slot is a test function, and each slot ending in _data feeds rows to the slot of
// the same name, as QTest does.
class TestShareSafety : public QObject {
    Q_OBJECT
private slots:
    void shareRoot_data();
    void shareRoot();
    void keptRoots();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void fileVersion_data();
    void fileVersion();
    void deleteTree_data();
    void deleteTree();
    void batchRemovesLinksOnly();
    void copiesTakeInsideLinksOnly();
    void batchCopyTakesInsideLinksOnly();
    void unprivileged_data();
    void unprivileged();
    void commands_data();
    void commands();

private:
    // Plants kind at rel (a path below PC01's client share) and returns its host path.
    QString PlantAt(FakeLab &lab, const QString &rel, Plant kind, const QByteArray &content);
    // For example, Outside(lab, "secret.ini") gives Prog + "/outside/secret.ini"; with no rest it
    // gives the outside folder itself.
    QString Outside(const FakeLab &lab, const QString &rest = QString()) const
    {
        return lab.Prog + u"/outside"_s + (rest.isEmpty() ? QString() : u"/"_s + rest);
    }
};

// Every kind first writes the secret outside with owner-only read and write (mode 600), so each
// case has something to protect, and the checks afterwards compare against that file.
QString TestShareSafety::PlantAt(FakeLab &lab, const QString &rel, Plant kind, const QByteArray &content)
{
    lab.AddComputer(u"PC01"_s);
    const QString path = lab.Client(u"PC01"_s, rel);
    const QString folder = QFileInfo(path).path();
    WriteAll(Outside(lab, u"secret.ini"_s), Secret);
    QFile::setPermissions(Outside(lab, u"secret.ini"_s), QFile::ReadOwner | QFile::WriteOwner);
    switch (kind) {
    case Plant::Regular:
        WriteAll(path, content);
        break;
    case Plant::LinkToSecret:
        // QFile::link does not create parent folders, so the folder is made first.
        QDir().mkpath(folder);
        QFile::link(Outside(lab, u"secret.ini"_s), path);
        break;
    case Plant::FolderLink:
        // The real file sits in outside/folder under the planted file's own name, and the planted
        // path's parent is then made a link to that folder. The path reaches the secret only if
        // the folder link is followed, and only the grandparent is created, because the link
        // cannot replace an existing folder.
        WriteAll(Outside(lab, u"folder/"_s + QFileInfo(path).fileName()), Secret);
        QDir().mkpath(QFileInfo(folder).path());
        QFile::link(Outside(lab, u"folder"_s), folder);
        break;
    case Plant::LinkToDevZero:
        QDir().mkpath(folder);
        // A read that does not stop at the cap would never reach the end of this target.
        QFile::link(u"/dev/zero"_s, path);
        break;
    // Opening a FIFO for reading blocks until a writer opens it, so a read that opens it without
    // care would hang the test.
    case Plant::Fifo:
        QDir().mkpath(folder);
        ::mkfifo(QFile::encodeName(path).constData(), 0666);
        break;
    case Plant::Oversize:
    case Plant::AtCap: {
        QByteArray big = content;
        // For example, with Own at 25 bytes, AtCap appends ShareTextCap − 25 bytes and Oversize
        // appends ShareTextCap − 24.
        big.append(QByteArray(ShareTextCap - big.size() + (kind == Plant::Oversize ? 1 : 0), ';'));
        WriteAll(path, big);
        break;
    }
    }
    return path;
}

// Each rel is appended to lab.Unc. Only a path strictly below a computer's share counts as inside,
// and the share root itself is outside whether or not it has a trailing slash.
void TestShareSafety::shareRoot_data()
{
    QTest::addColumn<QString>("rel");
    QTest::addColumn<bool>("inside");
    QTest::newRow("unc root") << QString() << false;
    QTest::newRow("computer") << u"/PC01"_s << false;
    QTest::newRow("share root") << u"/PC01/C$"_s << false;
    QTest::newRow("share root, slash") << u"/PC01/C$/"_s << false;
    QTest::newRow("file in share") << u"/PC01/C$/a.ini"_s << true;
    QTest::newRow("deep") << u"/PC01/C$/WORK/x/y"_s << true;
    // With no slash before "x", this is a sibling folder of Unc whose name starts with Unc's last
    // name. It begins with the same characters but is not below Unc.
    QTest::newRow("root as prefix of a name") << u"x/PC01/C$/a.ini"_s << false;
}

void TestShareSafety::shareRoot()
{
    QFETCH(QString, rel);
    QFETCH(bool, inside);
    FakeLab lab;
    QCOMPARE(IsInsideShare(lab.Unc + rel), inside);
}

namespace {
// Opens PC01's share root in a scope before anything hostile is planted there, as
// a computer's step keeps it; the look below the root finds nothing yet.
bool KeepShareRoot(FakeLab &lab, std::optional<ShareRootScope> &scope)
{
    lab.AddComputer(u"PC01"_s);
    // The scope lives in the caller's optional, so it outlasts this function. The result is true
    // only when neither entry exists, and callers check it with QVERIFY.
    scope.emplace();
    return !FileExists(u"\\\\PC01\\VURUREV_PGM\\WORK\\LocalDBs.ini"_s)
        && !DirectoryExists(u"\\\\PC01\\VURUREV_PGM\\LokalDBs"_s);
}

int OpenDescriptors()
{
    // Only differences between two counts are compared, so any descriptor held by the listing
    // itself drops out.
    return int(QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size());
}
} // namespace

// A scope keeps each share root it reaches open until it ends, nested scopes
// share it, and a root missing at first is found once it is there.
void TestShareSafety::keptRoots()
{
    FakeLab lab;
    lab.AddComputer(u"PC01"_s);
    WriteAll(lab.Client(u"PC01"_s, u"WORK/OK.TXT"_s), "ok");
    const int before = OpenDescriptors();
    {
        const ShareRootScope scope;
        // The file was written as PC01/WORK/OK.TXT, so this lower-case lookup expects names to
        // match regardless of case.
        QVERIFY(FileExists(u"\\\\pc01\\VURUREV_PGM\\work\\ok.txt"_s));
        // PC02 has no share yet. The count of before + 1 shows that a root that cannot be found
        // keeps nothing open.
        QVERIFY(!FileExists(u"\\\\PC02\\VURUREV_PGM\\WORK\\OK.TXT"_s));
        QCOMPARE(OpenDescriptors(), before + 1);
        {
            // The inner scope adds no descriptor while it is open and closes none when it ends, so
            // it uses the outer scope's root.
            const ShareRootScope inner;
            QVERIFY(DirectoryExists(u"\\\\PC01\\VURUREV_PGM\\WORK"_s));
            QCOMPARE(OpenDescriptors(), before + 1);
        }
        QCOMPARE(OpenDescriptors(), before + 1);
        // PC02 appears while the outer scope is alive; the next lookup finds it and keeps a second
        // root, which gives before + 2.
        lab.AddComputer(u"PC02"_s);
        WriteAll(lab.Client(u"PC02"_s, u"WORK/OK.TXT"_s), "ok");
        QVERIFY(FileExists(u"\\\\PC02\\VURUREV_PGM\\WORK\\OK.TXT"_s));
        QCOMPARE(OpenDescriptors(), before + 2);
        // A borrowed descriptor handed out for good is the caller's own copy.
        QByteArray leaf;
        // If Release handed out the kept root itself, closing it would drop the count to before +
        // 1. Staying at before + 2 shows the caller got its own descriptor and the kept root stays
        // open.
        UniqueFd folder = OpenParentFolder(lab.Client(u"PC01"_s, u"x"_s), &leaf);
        QVERIFY(folder.IsOpen());
        const int own = folder.Release();
        QVERIFY(own >= 0);
        QCOMPARE(::close(own), 0);
        QCOMPARE(OpenDescriptors(), before + 2);
    }
    // Ending the outer scope closes both kept roots.
    QCOMPARE(OpenDescriptors(), before);
    // A share removed within a step is gone for the step as well.
    const ShareRootScope scope;
    QVERIFY(FileExists(u"\\\\PC01\\VURUREV_PGM\\WORK\\OK.TXT"_s));
    // The root of this new scope is open when the share's files are removed, yet the lookup after
    // that reports the file missing.
    QVERIFY(QDir(lab.Unc + u"/PC01"_s).removeRecursively());
    QVERIFY(!FileExists(u"\\\\PC01\\VURUREV_PGM\\WORK\\OK.TXT"_s));
}

void TestShareSafety::reads_data()
{
    QTest::addColumn<Plant>("kind");
    QTest::addColumn<QString>("expected"); // lines | LoginPWD | byte count
    QTest::addColumn<bool>("scoped");      // within one computer's step, its share root kept open
    // All three reads fail: no lines, the default "-", and no bytes.
    const QString unreadable = u"unreadable|-|unreadable"_s;
    // The AtCap row expects all of the padding to be read. The third line is ShareTextCap − 25
    // semicolons after the ';' join, and the byte count equals ShareTextCap exactly.
    const QList<std::tuple<const char *, Plant, QString>> rows = {
        {"regular", Plant::Regular, u"[GENERAL];LoginPWD=own|own|%1"_s.arg(Own.size())},
        {"link to a secret file", Plant::LinkToSecret, unreadable},
        {"folder is a link", Plant::FolderLink, unreadable},
        {"link to /dev/zero", Plant::LinkToDevZero, unreadable},
        {"fifo", Plant::Fifo, unreadable},
        {"one byte over the cap", Plant::Oversize, unreadable},
        {"at the cap", Plant::AtCap,
         u"[GENERAL];LoginPWD=own;%1|own|%2"_s.arg(QString(ShareTextCap - Own.size(), u';')).arg(ShareTextCap)},
    };
    // Each row is added twice, once without a scope and once inside a ShareRootScope opened before
    // the plant, which gives fourteen rows.
    for (bool scoped : {false, true}) {
        for (const auto &[name, kind, expected] : rows)
            QTest::addRow("%s%s", name, scoped ? ", root kept" : "") << kind << expected << scoped;
    }
}

void TestShareSafety::reads()
{
    QFETCH(Plant, kind);
    QFETCH(QString, expected);
    QFETCH(bool, scoped);
    FakeLab lab;
    std::optional<ShareRootScope> scope;
    // QVERIFY returns from the test function on failure, so a row whose setup fails ends here.
    if (scoped)
        QVERIFY(KeepShareRoot(lab, scope));
    PlantAt(lab, u"WORK/LocalDBs.ini"_s, kind, Own);
    QCOMPARE(ReadAllWays(u"\\\\PC01\\VURUREV_PGM\\WORK\\LocalDBs.ini"_s), expected);
    // Outside the shares the program's own files are read through links.
    if (kind == Plant::LinkToSecret) {
        // This link lies under Prog, outside every share. Reading the secret's value through it
        // shows that links are refused only below a share root.
        QFile::link(Outside(lab, u"secret.ini"_s), lab.Prog + u"/own.ini"_s);
        QCOMPARE(IniFile(lab.Prog + u"\\own.ini"_s).ReadString(u"GENERAL"_s, u"LoginPWD"_s, u"-"_s), u"geheim"_s);
    }
}

namespace {
// Each value is one way the program writes, and the switch in writes() performs each one.
enum class Write { AnsiLines, IniValue, CopyOverwrite, CopyInPieces, CopyListed, MakeFolder, CopyTree, Open };
}

void TestShareSafety::writes_data()
{
    QTest::addColumn<Write>("how");
    QTest::addColumn<Plant>("kind");
    QTest::addColumn<QString>("rel");
    const QList<std::pair<const char *, Write>> ways = {
        {"lines", Write::AnsiLines},          {"ini value", Write::IniValue},
        {"copy", Write::CopyOverwrite},       {"copy in pieces", Write::CopyInPieces},
        {"listed files", Write::CopyListed},  {"folder", Write::MakeFolder},
        {"folder copy", Write::CopyTree},     {"open for writing", Write::Open},
    };
    QTest::addColumn<bool>("scoped"); // within one computer's step, its share root kept open
    for (bool scoped : {false, true}) {
        for (const auto &[name, how] : ways) {
            // Besides the control, each row plants either a link to the secret or a link on the
            // parent folder. Skipping one combination leaves 23 rows per scope and 46 rows in all.
            for (Plant kind : {Plant::Regular, Plant::LinkToSecret, Plant::FolderLink}) {
                if (how == Write::MakeFolder && kind == Plant::LinkToSecret)
                    continue;
                const char *what = kind == Plant::Regular ? "plain" : kind == Plant::LinkToSecret ? "link" : "folder link";
                // Every row uses the same rel, so for FolderLink the KURS folder is the link to
                // outside/folder.
                QTest::addRow("%s, %s%s", name, what, scoped ? ", root kept" : "")
                    << how << kind << u"LokalDBs/DBs2Attach/KURS/secret.ini"_s << scoped;
            }
        }
    }
}

void TestShareSafety::writes()
{
    QFETCH(Write, how);
    QFETCH(Plant, kind);
    QFETCH(QString, rel);
    QFETCH(bool, scoped);
    FakeLab lab;
    std::optional<ShareRootScope> scope;
    if (scoped)
        QVERIFY(KeepShareRoot(lab, scope));
    const QString host = PlantAt(lab, rel, kind, Own);
    // The planted file is removed so that CreateDir can make a folder at that path, while its real
    // parent folder stays.
    if (how == Write::MakeFolder && kind == Plant::Regular)
        QFile::remove(host);
    // Each '/' in rel becomes '\', and the result is appended to the share path of PC01, giving
    // the Windows form of the planted path.
    const QString target = u"\\\\PC01\\VURUREV_PGM\\"_s + QString(rel).replace(u'/', u'\\');
    // The source lies under Prog, outside every share, and holds the new value that the copy ways
    // write.
    const QString source = lab.Prog + u"/src"_s;
    WriteAll(source + u"/secret.ini"_s, "[GENERAL]\r\nLoginPWD=new\r\n");
    // The target without its last name, that is the KURS folder, for the ways that take a
    // destination folder.
    const QString targetFolder = target.left(target.lastIndexOf(u'\\'));
    bool ok = false;
    // A way may report failure by throwing LabError or by returning false; both count as failed.
    try {
        switch (how) {
        case Write::AnsiLines:
            WriteAnsiLines(target, {u"[GENERAL]"_s, u"LoginPWD=new"_s});
            ok = true;
            break;
        case Write::IniValue:
            IniFile(target).WriteString(u"GENERAL"_s, u"LoginPWD"_s, u"new"_s);
            ok = true;
            break;
        case Write::CopyOverwrite:
            ok = CopyFileOverwrite(source + u"\\secret.ini"_s, target);
            break;
        case Write::CopyInPieces:
            ok = CopyFileInPieces(source + u"\\secret.ini"_s, target);
            break;
        case Write::CopyListed:
            // CopyFilesInPieces returns a count, and only exactly one copied file counts as
            // success.
            ok = CopyFilesInPieces({u"secret.ini"_s}, source, targetFolder) == 1;
            break;
        case Write::MakeFolder:
            ok = CreateDir(target);
            break;
        case Write::CopyTree:
            // The "*.*" pattern takes every file in the source into the target folder.
            ok = CopyFolderContents(source + u"\\*.*"_s, targetFolder);
            break;
        case Write::Open: {
            const UniqueFd fd = OpenForWriting(HostPath(target), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const QByteArray bytes = "[GENERAL]\r\nLoginPWD=new\r\n";
            // Success needs both an open descriptor and a single write of every byte.
            ok = fd.IsOpen() && ::write(fd.Get(), bytes.constData(), size_t(bytes.size())) == bytes.size();
            break;
        }
        }
    } catch (const LabError &) {
        ok = false;
    }
    // Through a link nothing is written, and the write says it failed.
    QCOMPARE(ok, kind == Plant::Regular);
    // Both the content and mode 600 must be unchanged, so neither a write nor a permission change
    // went through the link.
    QCOMPARE(FakeLab::Read(Outside(lab, u"secret.ini"_s)), Secret);
    QCOMPARE(ModeOf(Outside(lab, u"secret.ini"_s)), u"600"_s);
    // The outside folder exists only in the FolderLink rows, and there it must still hold just the
    // secret. For the other rows the listing of a missing folder is empty.
    QStringList outside = QDir(Outside(lab, u"folder"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(outside, kind == Plant::FolderLink ? QStringList{u"secret.ini"_s} : QStringList());
    if (kind == Plant::FolderLink)
        QCOMPARE(FakeLab::Read(Outside(lab, u"folder/secret.ini"_s)), Secret);
    // In the control rows the write must really have landed at the planted path.
    if (kind == Plant::Regular && how != Write::MakeFolder)
        QVERIFY(FakeLab::Read(host).contains("LoginPWD=new"));
    if (kind == Plant::Regular && how == Write::MakeFolder)
        QVERIFY(QFileInfo(host).isDir());
}

void TestShareSafety::fileVersion_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    // Rows whose entry must not be opened as a program expect this same failure text.
    const QString unreadable = u"GetFileVersionInfo failed: (5) Zugriff verweigert"_s;
    QTest::newRow("program") << u"program"_s << u"5.2.0.0"_s;
    QTest::newRow("link to a program outside") << u"link"_s << unreadable;
    QTest::newRow("link to /dev/zero") << u"zero"_s << unreadable;
    QTest::newRow("fifo") << u"fifo"_s << unreadable;
    // A 1 GiB file holding only zeros is not refused for its size but fails as a non-program, with
    // its own text. The expected string keeps "%1" as written.
    QTest::newRow("1 GiB of nothing")
        << u"sparse"_s << u"GetFileVersionInfo failed: (193) %1 ist keine zulässige Win32-Anwendung."_s;
    // The same program grown to 1 GiB still yields its version, so size alone does not refuse a
    // file.
    QTest::newRow("program padded to 1 GiB") << u"padded"_s << u"5.2.0.0"_s;
}

void TestShareSafety::fileVersion()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    FakeLab lab;
    const QString exe = lab.Client(u"PC01"_s, u"VURUREV.exe"_s);
    lab.AddComputer(u"PC01"_s);
    // The program is built outside the share; the "link" row reaches it only through a link at
    // exe.
    const QString program = Outside(lab, u"v.exe"_s);
    if (setup == u"program" || setup == u"link" || setup == u"padded")
        QVERIFY(FakeLab::MakePE(program, u"5.2.0.0"_s));
    if (setup == u"program" || setup == u"padded")
        QVERIFY(QFile::copy(program, exe));
    // Opening with ReadWrite creates exe for the sparse row. resize then grows the file with zero
    // bytes, either after the copied program or from nothing.
    if (setup == u"padded" || setup == u"sparse") {
        QFile f(exe);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(1024LL * 1024 * 1024));
    }
    if (setup == u"link")
        QVERIFY(QFile::link(program, exe));
    if (setup == u"zero")
        QVERIFY(QFile::link(u"/dev/zero"_s, exe));
    if (setup == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(exe).constData(), 0666), 0);
    // The Windows path names the file at exe on PC01's share.
    QCOMPARE(GetFileVersionText(u"\\\\PC01\\VURUREV_PGM\\VURUREV.exe"_s), expected);
}

void TestShareSafety::deleteTree_data()
{
    QTest::addColumn<bool>("trash");
    QTest::addColumn<QString>("shape");
    for (bool trash : {false, true}) {
        for (const char *shape : {"the folder is a link", "a link to a folder inside", "a link to a file inside"})
            QTest::addRow("%s, %s", trash ? "trash" : "no trash", shape) << trash << QString::fromLatin1(shape);
    }
}

void TestShareSafety::deleteTree()
{
    QFETCH(bool, trash);
    QFETCH(QString, shape);
    FakeLab lab;
    // The trash is the home trash on the same volume, or none: a home on another
    // volume without a trash at the top of this one.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // A home folder next to Prog sits on the same volume as the lab; /dev/shm is a separate memory
    // file system.
    QTemporaryDir home(trash ? lab.Prog + u"/../home-XXXXXX"_s : u"/dev/shm/home-XXXXXX"_s);
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    // With XDG_DATA_HOME unset, the trash location follows HOME alone.
    qunsetenv("XDG_DATA_HOME");
    WriteAll(Outside(lab, u"folder/keep.txt"_s), "keep");
    WriteAll(Outside(lab, u"file.txt"_s), "keep");
    const QString folder = lab.Prog + u"/DBs/KURS"_s;
    // There are three shapes: KURS itself is a link to outside/folder, or KURS is a real folder
    // holding a link either to that folder or to outside/file.txt.
    if (shape.startsWith(u"the folder")) {
        QDir().mkpath(lab.Prog + u"/DBs"_s);
        QVERIFY(QFile::link(Outside(lab, u"folder"_s), folder));
    } else {
        WriteAll(folder + u"/KURS.mdf"_s, "data");
        QVERIFY(QFile::link(shape.contains(u"folder") ? Outside(lab, u"folder"_s) : Outside(lab, u"file.txt"_s),
                            folder + u"/link"_s));
    }
    DeleteFolderTree(lab.Prog + u"\\DBs\\KURS"_s);
    qputenv("HOME", oldHome);
    // The variable is set again only if it was set before; otherwise it stays unset.
    if (!oldData.isNull())
        qputenv("XDG_DATA_HOME", oldData);
    // KURS must be gone, and not even a dangling link may remain there.
    QVERIFY(!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink());
    QCOMPARE(FakeLab::Read(Outside(lab, u"folder/keep.txt"_s)), QByteArray("keep"));
    QCOMPARE(FakeLab::Read(Outside(lab, u"file.txt"_s)), QByteArray("keep"));
}

void TestShareSafety::batchRemovesLinksOnly()
{
    FakeLab lab;
    WriteAll(Outside(lab, u"folder/keep.txt"_s), "keep");
    WriteAll(Outside(lab, u"file.txt"_s), "keep");
    const QString work = lab.Prog + u"/work"_s;
    QDir().mkpath(work);
    // tree and plain are links to the outside folder, file.txt is a link to the outside file, and
    // real is a real folder that holds the link inner.
    QVERIFY(QFile::link(Outside(lab, u"folder"_s), work + u"/tree"_s));
    QVERIFY(QFile::link(Outside(lab, u"folder"_s), work + u"/plain"_s));
    QVERIFY(QFile::link(Outside(lab, u"file.txt"_s), work + u"/file.txt"_s));
    WriteAll(work + u"/real/a.txt"_s, "a");
    QVERIFY(QFile::link(Outside(lab, u"folder"_s), work + u"/real/inner"_s));
    const QString w = work;
    // The script removes a link with RD /S /Q, a link with plain RD, a file link with DEL, and a
    // real folder holding a link with RD /S /Q.
    WriteAnsiLines(work + u"/job.cmd"_s,
                   {u"@ECHO OFF"_s, u"RD \""_s + w + u"\\tree\" /S /Q"_s, u"RD \""_s + w + u"\\plain\""_s,
                    u"DEL \""_s + w + u"\\file.txt\""_s, u"RD \""_s + w + u"\\real\" /S /Q"_s});
    QProcess run;
    run.start(QStringLiteral(LAB_BIN_DIR) + u"/batchrun"_s, {work + u"/job.cmd"_s});
    // The test fails if batchrun has not finished within 60 seconds.
    QVERIFY(run.waitForFinished(60000));
    // Only the script and its log may remain, so every link and the real folder were removed while
    // the checks below show their targets kept.
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList({u"job.cmd"_s, u"job.cmd.log"_s}));
    QCOMPARE(FakeLab::Read(Outside(lab, u"folder/keep.txt"_s)), QByteArray("keep"));
    QCOMPARE(FakeLab::Read(Outside(lab, u"file.txt"_s)), QByteArray("keep"));
}

void TestShareSafety::copiesTakeInsideLinksOnly()
{
    FakeLab lab;
    WriteAll(Outside(lab, u"folder/secret.txt"_s), "secret");
    WriteAll(Outside(lab, u"file.txt"_s), "secret");
    const QString src = lab.Prog + u"/src"_s;
    WriteAll(src + u"/a.txt"_s, "a");
    WriteAll(src + u"/sub/b.txt"_s, "b");
    // The source holds links to a file and a folder inside it, links to a file and a folder
    // outside, sub/loop pointing back at src, and a FIFO.
    QVERIFY(QFile::link(src + u"/a.txt"_s, src + u"/inside.txt"_s));
    QVERIFY(QFile::link(src + u"/sub"_s, src + u"/insidesub"_s));
    QVERIFY(QFile::link(Outside(lab, u"file.txt"_s), src + u"/outside.txt"_s));
    QVERIFY(QFile::link(Outside(lab, u"folder"_s), src + u"/outsidesub"_s));
    QVERIFY(QFile::link(src, src + u"/sub/loop"_s));
    ::mkfifo(QFile::encodeName(src + u"/pipe"_s).constData(), 0666);
    const QString dst = lab.Prog + u"/dst"_s;
    // Inside links must come over as their targets, while the outside links, the loop back to an
    // ancestor, and the FIFO are left out.
    QVERIFY(CopyFolderContents(src + u"\\*.*"_s, dst));
    QStringList all;
    QDirIterator it(dst, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << it.next().mid(dst.size() + 1);
    all.sort();
    QCOMPARE(all, QStringList({u"a.txt"_s, u"inside.txt"_s, u"insidesub"_s, u"insidesub/b.txt"_s, u"sub"_s,
                               u"sub/b.txt"_s}));
    // inside.txt must arrive as a real file holding the target's content, not as a link.
    QVERIFY(!QFileInfo(dst + u"/inside.txt"_s).isSymLink());
    QCOMPARE(FakeLab::Read(dst + u"/inside.txt"_s), QByteArray("a"));
}

void TestShareSafety::batchCopyTakesInsideLinksOnly()
{
    FakeLab lab;
    WriteAll(Outside(lab, u"file.txt"_s), "secret");
    const QString src = lab.Prog + u"/src"_s;
    WriteAll(src + u"/a.txt"_s, "a");
    QVERIFY(QFile::link(src + u"/a.txt"_s, src + u"/inside.txt"_s));
    QVERIFY(QFile::link(Outside(lab, u"file.txt"_s), src + u"/outside.txt"_s));
    const QString dst = lab.Prog + u"/dst"_s;
    WriteAnsiLines(lab.Prog + u"/job.cmd"_s,
                   {u"@ECHO OFF"_s, u"XCOPY \""_s + src + u"\\*.*\" \""_s + dst + u"\\\" /Y"_s});
    QProcess run;
    run.start(QStringLiteral(LAB_BIN_DIR) + u"/batchrun"_s, {lab.Prog + u"/job.cmd"_s});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({u"a.txt"_s, u"inside.txt"_s}));
    QCOMPARE(FakeLab::Read(dst + u"/inside.txt"_s), QByteArray("a"));
}

void TestShareSafety::unprivileged_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unreadable list file") << u"unreadable"_s << u"unreadable|-|unreadable"_s;
    QTest::newRow("read-only folder") << u"read-only"_s << u"write failed"_s;
}

void TestShareSafety::unprivileged()
{
    QFETCH(QString, shape);
    QFETCH(QString, expected);
    FakeLab lab;
    // The user without rights must reach the fake lab.
    for (QString p = lab.Unc; p.size() > 1 && p != QDir::tempPath(); p = QFileInfo(p).path())
        ::chmod(QFile::encodeName(p).constData(), 0755);
    // Here the planted regular file holds the secret, so any read that succeeded would show its
    // value.
    const QString path = PlantAt(lab, u"WORK/LocalDBs.ini"_s, Plant::Regular, Secret);
    const QString windowsPath = u"\\\\PC01\\VURUREV_PGM\\WORK\\LocalDBs.ini"_s;
    if (shape == u"unreadable")
        QVERIFY(QFile::setPermissions(path, {}));
    else
        QVERIFY(QFile::setPermissions(QFileInfo(path).path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                                  | QFile::ExeOther));
    bool ran = false;
    const QString got = RunUnprivileged(
        [&] {
            if (shape == u"unreadable")
                return ReadAllWays(windowsPath);
            try {
                WriteAnsiLines(windowsPath, {u"x"_s});
                return u"written"_s;
            } catch (const LabError &) {
                return u"write failed"_s;
            }
        },
        &ran);
    // got counts only when RunUnprivileged reports through ran that the lambda ran.
    QVERIFY(ran);
    QCOMPARE(got, expected);
    // Gives the owner write access to the folder again, which the read-only row removed.
    QFile::setPermissions(QFileInfo(path).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The program's own commands against a share a pupil has prepared.
void TestShareSafety::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("provide a local database into a linked folder") << u"provide"_s;
    QTest::newRow("client software update onto a linked school-book file") << u"update"_s;
    QTest::newRow("refresh with the list file linked to a secret") << u"refresh"_s;
}

void TestShareSafety::commands()
{
    QFETCH(QString, command);
    FakeLab lab;
    // PC01's computer record, placed in room 1, is written before the computer is added.
    FakeLab::Write(lab.ComputerRecord(u"PC01.ini"_s), "[PC01]\r\nRoom=1\r\n");
    lab.AddComputer(u"PC01"_s);
    // These globals point the commands' source folders into Prog, and every entry of
    // RoomClientSchoolBookPath gets the same share path.
    ClientDBsDir = lab.Prog + u"\\ClientDBs"_s;
    DataUpdateDir = lab.Prog + u"\\DataUpdate"_s;
    SoftwareUpdateDir = lab.Prog + u"\\ORVAUpdate"_s;
    RoomClientSchoolBookPath.fill(u"C$\\Users\\Public\\KEZData"_s);
    WriteAll(lab.Prog + u"/ClientDBs/KURS/KURS.mdf"_s, "pupil data");
    WriteAll(lab.Prog + u"/DataUpdate/book.xml"_s, "new book");
    WriteAll(lab.Prog + u"/ORVAUpdate/VURUREV.ini"_s, "[GENERAL]\r\n");
    WriteAll(Outside(lab, u"folder/keep.txt"_s), "keep");
    WriteAll(Outside(lab, u"Settings.ini"_s), Secret);
    // There are three hostile entries: the school-book file and WORK/LocalDBs.ini link to
    // Settings.ini outside, and DBs2Attach/KURS links to the outside folder.
    const QString book = lab.Unc + u"/PC01/C$/Users/Public/KEZData/book.xml"_s;
    QDir().mkpath(QFileInfo(book).path());
    QVERIFY(QFile::link(Outside(lab, u"Settings.ini"_s), book));
    QDir().mkpath(lab.Client(u"PC01"_s, u"LokalDBs/DBs2Attach"_s));
    QVERIFY(QFile::link(Outside(lab, u"folder"_s), lab.Client(u"PC01"_s, u"LokalDBs/DBs2Attach/KURS"_s)));
    QDir().mkpath(lab.Client(u"PC01"_s, u"WORK"_s));
    QVERIFY(QFile::link(Outside(lab, u"Settings.ini"_s), lab.Client(u"PC01"_s, u"WORK/LocalDBs.ini"_s)));
    // This must run before the commands, which are given ComputerNames.
    LoadComputerAndUserLists();
    QString failure;
    try {
        if (command == u"provide")
            AddLocalDatabaseOnSelected(u"KURS"_s, {u"0"_s}, ComputerNames);
        else if (command == u"update")
            UpdateClientSoftware(u"PC01"_s);
        else
            RefreshComputer(1, ComputerNames, StatusChecking);
    } catch (const LabError &e) {
        // A command that fails keeps its LabError text, and the checks below run either way.
        failure = e.Message();
    }
    // A write through a link fails as a failed write does and stops there.
    if (command == u"provide")
        QVERIFY2(failure.startsWith(u"Datei \""_s), qPrintable(failure));
    // For every command, the outside folder keeps only keep.txt, Settings.ini keeps its content,
    // and the secret's value never reaches PC01's record.
    QCOMPARE(QDir(Outside(lab, u"folder"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"keep.txt"_s});
    QCOMPARE(FakeLab::Read(Outside(lab, u"Settings.ini"_s)), Secret);
    QVERIFY(!FakeLab::Read(lab.ComputerRecord(u"PC01.ini"_s)).contains("geheim"));
    if (command == u"refresh") {
        // Refresh must not throw. PC01 must still show online, and no column of its row may
        // contain the secret's value, so the linked list file counts as unreadable.
        QVERIFY(failure.isEmpty());
        QVERIFY(ComputerRows.first().SubItems.at(ccStatus).startsWith(u"online"_s));
        QVERIFY(!ComputerRows.first().SubItems.join(u'|').contains(u"geheim"_s));
    }
}

// QTEST_GUILESS_MAIN supplies main() without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestShareSafety)
#include "tst_sharesafety.moc"
