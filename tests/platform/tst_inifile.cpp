/*
 * Tests IniFile, which reads and writes Windows-style INI files named by backslash paths whose
 * case may differ from the names on disk, through a cache shared by all IniFile objects. The rows
 * cover parsing rules, where writes place lines, how ANSI, UTF-8 BOM and UTF-16LE files keep their
 * encoding, and which writes must fail and leave files as they were. Other slots check that
 * changes made behind the cache's back are seen, that threads and processes writing at once lose
 * no key, and that modes, links and odd file types are handled. Small helpers read and write raw
 * bytes, and the Fixture gives each row a fresh temporary folder. main doubles as the writer child
 * that twoProcessesLoseNothing starts.
 */
#include "platform/HostPath.h"
#include "platform/IniCache.h"
#include "platform/IniFile.h"
#include "platform/LabError.h"

#include "support_unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// Gives the marker "<missing>" when the file cannot be opened, so a missing file never compares
// equal to an expected empty file.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// True only if the file opens and every byte is written; QIODevice::WriteOnly truncates an
// existing file, so the file ends up holding exactly these bytes.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Builds UTF-16LE bytes behind the FF FE byte order mark, low byte first for each QChar. For
// example 'A' (0x0041) gives 0x41 then 0x00. A character outside the basic plane comes out as its
// two surrogate units, because QString iterates over code units.
QByteArray Utf16(const QString &text)
{
    QByteArray out("\xFF\xFE");
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// Empty result means the write went through; otherwise "class name|message", so one QCOMPARE
// checks both the exception kind and its text. Exceptions that are not LabError are not caught
// here.
QString WriteError(IniFile &ini, const QString &section, const QString &key, const QString &value)
{
    try {
        ini.WriteString(section, key, value);
    } catch (const LabError &e) {
        return e.ClassName() + QLatin1Char('|') + e.Message();
    }
    return QString();
}

// An INI file in a temporary folder, named by its Windows path text.
struct Fixture {
    // Declared before Host and the path members because members are initialised in declaration
    // order, and those initialisers call Tmp.
    QTemporaryDir Tmp;
    // Host is the real file name on disk; Put creates it, so until then the folder is empty.
    QString Host = Tmp.filePath(u"Test.ini"_s);
    QString Windows = Tmp.path() + u"\\TEST.INI"_s; // differs in case, as Windows allows
    QString Exact = Tmp.path() + u"\\Test.ini"_s;   // the name as it is, which the cache reuses
    bool Put(const QByteArray &bytes) const { return WriteBytes(Host, bytes); }
    QByteArray Bytes() const { return ReadBytes(Host); }
};
} // namespace

// Each private slot is one test run by QTest::qExec; a slot ending in _data supplies the rows for
// the slot of the same name.
class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void readSection_data();
    void readSection();
    void missingFileIsNeverCreated();
    void writes_data();
    void writes();
    void writeCreatesFile();
    void eraseSection_data();
    void eraseSection();
    void eraseThenWriteMovesSectionToEnd();
    void writeFails_data();
    void writeFails();
    void seesChangesBehindItsBack();
    void concurrentWritersLoseNothing_data();
    void concurrentWritersLoseNothing();
    void seesChangesRightAfterItsWrite_data();
    void seesChangesRightAfterItsWrite();
    void othersFiles_data();
    void othersFiles();
    void exactStampsNeverRepeat_data();
    void exactStampsNeverRepeat();
    void utf16StrayByte_data();
    void utf16StrayByte();
    void eraseKeepsEncoding_data();
    void eraseKeepsEncoding();
    void refusesLineBreaks_data();
    void refusesLineBreaks();
    void bulkWritesEqualSingleWrites_data();
    void bulkWritesEqualSingleWrites();
    void permissions_data();
    void permissions();
    void writesThroughLinks_data();
    void writesThroughLinks();
    void twoProcessesLoseNothing_data();
    void twoProcessesLoseNothing();
    void recheckSeesOtherWriters_data();
    void recheckSeesOtherWriters();
    void cacheStaysWithinBudget();
    void notARegularFile_data();
    void notARegularFile();
    void cachedResolutionFollowsNewExactName();
};

// Each row is raw file content plus the section and key asked for; rows expecting "def" show that
// the default was returned.
void TestIniFile::reads_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // default is "def "
    // The test passes "def  " with two trailing spaces, and these rows expect "def", so ReadString
    // drops trailing spaces of the default.
    const QString def = u"def"_s;
    QTest::newRow("names without case") << QByteArray("[Sec]\r\nKey=v\r\n") << u"sEC"_s << u"kEY"_s << u"v"_s;
    QTest::newRow("first section wins") << QByteArray("[A]\r\nk=1\r\n[a]\r\nk=2\r\n") << u"a"_s << u"k"_s << u"1"_s;
    // Only the first section spelled A or a is searched: k lives in the later [a], yet the default
    // comes back.
    QTest::newRow("later duplicate section unseen") << QByteArray("[A]\r\nx=1\r\n[a]\r\nk=2\r\n") << u"A"_s << u"k"_s << def;
    QTest::newRow("first key wins") << QByteArray("[A]\r\nk=1\r\nK=2\r\n") << u"A"_s << u"k"_s << u"1"_s;
    // Space, tab and vertical tab are trimmed around both the name and the value, but the blank
    // inside "v w" stays.
    QTest::newRow("blanks, tabs, vtabs trimmed") << QByteArray("[A]\r\n \t k \v= \t v w\v \r\n") << u"A"_s << u"k"_s << u"v w"_s;
    QTest::newRow("caller names lose blanks") << QByteArray("[A]\r\nk=1\r\n") << u" A "_s << u" k "_s << u"1"_s;
    QTest::newRow("double quotes stripped") << QByteArray("[A]\r\nk= \" v \" \r\n") << u"A"_s << u"k"_s << u" v "_s;
    QTest::newRow("single quotes stripped") << QByteArray("[A]\r\nk='v'\r\n") << u"A"_s << u"k"_s << u"v"_s;
    QTest::newRow("unmatched quotes stay") << QByteArray("[A]\r\nk=\"v'\r\n") << u"A"_s << u"k"_s << u"\"v'"_s;
    QTest::newRow("lone quote stays") << QByteArray("[A]\r\nk=\"\r\n") << u"A"_s << u"k"_s << u"\""_s;
    // Quote stripping applies only to values, so the key is literally "k" with its quotes and
    // plain k is not found.
    QTest::newRow("names keep quotes") << QByteArray("[A]\r\n\"k\"=1\r\n") << u"A"_s << u"k"_s << def;
    // A key that is present with an empty value yields an empty string, not the default.
    QTest::newRow("empty value is no default") << QByteArray("[A]\r\nk=\r\n") << u"A"_s << u"k"_s << QString();
    QTest::newRow("split at first =") << QByteArray("[A]\r\nk=a=b\r\n") << u"A"_s << u"k"_s << u"a=b"_s;
    QTest::newRow("semicolon inside is data") << QByteArray("[A]\r\nk=a;b\r\n") << u"A"_s << u"k"_s << u"a;b"_s;
    // Leading blanks before ';' still make the line a comment, so even asking for ";k" by name
    // finds nothing.
    QTest::newRow("comment never found") << QByteArray("[A]\r\n ;k=1\r\n") << u"A"_s << u";k"_s << def;
    QTest::newRow("hash is no comment") << QByteArray("[A]\r\n#k=1\r\n") << u"A"_s << u"#k"_s << u"1"_s;
    QTest::newRow("line without = is no key") << QByteArray("[A]\r\nk\r\n") << u"A"_s << u"k"_s << def;
    // A line starting with '=' defines no key, so even an empty key name gets the default.
    QTest::newRow("=value is no key") << QByteArray("[A]\r\n=v\r\n") << u"A"_s << QString() << def;
    QTest::newRow("keys before first header unseen") << QByteArray("k=1\r\n[A]\r\n") << QString() << u"k"_s << def;
    // "[]" opens a real section named "", which is different from the lines before the first
    // header.
    QTest::newRow("empty section name") << QByteArray("k=0\r\n[]\r\nk=1\r\n") << QString() << u"k"_s << u"1"_s;
    QTest::newRow("backslash in section name") << QByteArray("[KEZ\\ALIASNAMES]\r\nX=1\r\n") << u"kez\\aliasnames"_s << u"x"_s << u"1"_s;
    // Blanks inside the brackets are trimmed and anything after ']' is ignored.
    QTest::newRow("header: indented, text after ]") << QByteArray(" [ A ] junk\r\nk=1\r\n") << u"A"_s << u"k"_s << u"1"_s;
    QTest::newRow("header without ]") << QByteArray("[A \r\nk=1\r\n") << u"A"_s << u"k"_s << u"1"_s;
    // A lone LF and a lone CR each end a line, and the last line counts without any break.
    QTest::newRow("CR and LF end lines") << QByteArray("[A]\nk=1\rj=2") << u"A"_s << u"j"_s << u"2"_s;
    // The explicit length 17 keeps the embedded NUL: 5 bytes for "[A]\r\n", 7 for the x line with
    // its three odd bytes and CR LF, and 5 for "k=1\r\n".
    QTest::newRow("odd bytes elsewhere") << QByteArray("[A]\r\nx=\0\xFF\x81\r\nk=1\r\n", 17) << u"A"_s << u"k"_s << u"1"_s;
    // Without a byte order mark the bytes are read in the ANSI code page, and the section name
    // still matches the caller's name regardless of case.
    QTest::newRow("ansi") << QByteArray("[\xC4]\r\nk=\xE4\x80\r\n") << u"ä"_s << u"k"_s << u"ä€"_s;
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF[A]\r\nk=\xC3\xA4\xE2\x82\xAC\r\n") << u"A"_s << u"k"_s << u"ä€"_s;
    // In UTF-16 files, CR LF and LF-only lines may be mixed, and non-ASCII section names also
    // match without regard to case.
    QTest::newRow("utf-16le bom") << Utf16(u"[Ä]\r\nk=ā€\nj=2"_s) << u"ä"_s << u"k"_s << u"ā€"_s;
    QTest::newRow("missing key: default") << QByteArray("[A]\r\n") << u"A"_s << u"k"_s << def;
    QTest::newRow("missing section: default") << QByteArray("[A]\r\nk=1\r\n") << u"B"_s << u"k"_s << def;
}

void TestIniFile::reads()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // A new Fixture per row, so no row sees another row's file or cached state.
    Fixture f;
    QVERIFY(f.Put(content));
    // Later rounds go through the index the document builds after the first scans.
    for (int round = 0; round < 12; ++round)
        QCOMPARE(IniFile(f.Windows).ReadString(section, key, u"def  "_s), expected);
    QCOMPARE(f.Bytes(), content); // reading changes nothing
}

// keys lists what ReadSection returns and values what ReadSectionValues returns, position by
// position.
void TestIniFile::readSection_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("exists");
    // Keys come in file order with case duplicates kept, but each value is looked up by name: "B"
    // gets 1, the value of the earlier " b ", not its own 3.
    QTest::newRow("file order, trimmed, duplicates kept")
        << QByteArray("[A]\r\n b =1\r\n; c=1\r\nnokey\r\n\r\na=2\r\nB=3\r\n[B]\r\nx=1\r\n") << u"a"_s
        << QStringList{u"b"_s, u"a"_s, u"B"_s} << QStringList{u"1"_s, u"2"_s, u"1"_s} << true;
    QTest::newRow("first section only") << QByteArray("[A]\r\nk=1\r\n[B]\r\n[a]\r\nj=1\r\n") << u"A"_s
                                        << QStringList{u"k"_s} << QStringList{u"1"_s} << true;
    // A header followed only by a comment still counts as an existing section with no keys.
    QTest::newRow("section without keys") << QByteArray("[A]\r\n;x=1\r\n[B]\r\nx=1\r\n") << u"A"_s << QStringList{}
                                          << QStringList{} << true;
    QTest::newRow("missing section") << QByteArray("[A]\r\nx=1\r\n") << u"C"_s << QStringList{} << QStringList{} << false;
    // Ü finds the earlier ü, so its value is 1, and the quotes around '3' are stripped in the
    // value list.
    QTest::newRow("utf-16le, LF only") << Utf16(u"[A]\nü=1\nÜ=2\nv='3'"_s) << u"A"_s
                                       << QStringList{u"ü"_s, u"Ü"_s, u"v"_s} << QStringList{u"1"_s, u"1"_s, u"3"_s} << true;
    // Lines whose name is empty after trimming are neither listed nor given a value.
    QTest::newRow("=value lists no empty name") << QByteArray("[A]\r\n=v\r\n \t= w\r\nk=1\r\n") << u"A"_s
                                               << QStringList{u"k"_s} << QStringList{u"1"_s} << true;
}

void TestIniFile::readSection()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    QFETCH(bool, exists);
    Fixture f;
    QVERIFY(f.Put(content));
    // const, because reads are callable on a const IniFile.
    const IniFile ini(f.Windows);
    // Enough reads that later ones go through the index the document builds.
    for (int round = 0; round < 12; ++round) {
        QCOMPARE(ini.ReadSection(section), keys);
        QCOMPARE(ini.ReadSectionValues(section), values);
        QCOMPARE(ini.SectionExists(section), exists);
    }
}

// Neither a missing file nor a missing folder is created by reads or by erasing a section.
void TestIniFile::missingFileIsNeverCreated()
{
    QTemporaryDir tmp;
    for (const QString &name : {u"\\none.ini"_s, u"\\nofolder\\none.ini"_s}) {
        IniFile ini(tmp.path() + name);
        // Only the trailing spaces of the default go; the leading blank and the tabs are kept.
        QCOMPARE(ini.ReadString(u"A"_s, u"k"_s, u" \td \t  "_s), u" \td \t"_s);
        QCOMPARE(ini.ReadSection(u"A"_s), QStringList());
        QVERIFY(!ini.SectionExists(u"A"_s));
        ini.EraseSection(u"A"_s);
    }
    // The folder must stay fully empty, hidden entries included, so no lock or temporary file may
    // be left either.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// before and after are the exact file bytes; readBack is what a fresh IniFile must read for the
// key.
void TestIniFile::writes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("readBack"); // "" for the value itself
    // The rewritten line loses the blanks around the key, keeps the file's spelling KEY, and ends
    // in CR LF while the other lines keep their LF.
    QTest::newRow("in place, spelling of file kept")
        << QByteArray("; c\n[Ab]\n  KEY = old \nx=1") << u"aB"_s << u"key"_s << u"new"_s
        << QByteArray("; c\n[Ab]\nKEY=new\r\nx=1") << QString();
    // Only the first k of the first section spelled A or a changes; the later duplicates stay as
    // they were.
    QTest::newRow("first key of first section")
        << QByteArray("[A]\r\nk=1\r\nk=2\r\n[a]\r\nk=3\r\n") << u"a"_s << u"K"_s << u"9"_s
        << QByteArray("[A]\r\nk=9\r\nk=2\r\n[a]\r\nk=3\r\n") << QString();
    // The value is stored verbatim, and reading strips the blanks and quotes, hence "v".
    QTest::newRow("value exactly as given") << QByteArray("[A]\r\nk=1\r\n") << u"A"_s << u"k"_s << u" \"v\" "_s
                                            << QByteArray("[A]\r\nk= \"v\" \r\n") << u"v"_s;
    // A new key goes right after the section's last key line, so trailing comments and blank lines
    // stay after it.
    QTest::newRow("new key after last key, comments stay after")
        << QByteArray("[A]\r\nk=1\r\n; c\r\n\r\n[B]\r\nj=1\r\n") << u"a"_s << u"New"_s << u"2"_s
        << QByteArray("[A]\r\nk=1\r\nNew=2\r\n; c\r\n\r\n[B]\r\nj=1\r\n") << QString();
    // With no key line in the section, the new key goes straight after the header, ahead of the
    // comment.
    QTest::newRow("new key in section without keys")
        << QByteArray("[A]\r\n; c\r\n[B]\r\n") << u"A"_s << u"n"_s << u"2"_s
        << QByteArray("[A]\r\nn=2\r\n; c\r\n[B]\r\n") << QString();
    // The last line first gets a CR LF, so the new key does not join it.
    QTest::newRow("new key after last line without break")
        << QByteArray("[A]\r\nk=1") << u"A"_s << u"n"_s << u"2"_s << QByteArray("[A]\r\nk=1\r\nn=2\r\n") << QString();
    // Section and key names are trimmed before they are written.
    QTest::newRow("new section at end") << QByteArray("[A]\r\nk=1\r\n\r\n") << u" NewSec "_s << u" NewKey "_s << u"v"_s
                                        << QByteArray("[A]\r\nk=1\r\n\r\n[NewSec]\r\nNewKey=v\r\n") << QString();
    QTest::newRow("new section, file without final break")
        << QByteArray("[A]\r\nk=1") << u"B"_s << u"n"_s << u"2"_s << QByteArray("[A]\r\nk=1\r\n[B]\r\nn=2\r\n") << QString();
    // An empty file is written as ANSI without a byte order mark, with CR LF breaks.
    QTest::newRow("empty file") << QByteArray() << u"KEZ\\ALIASNAMES"_s << u"X"_s << u"1"_s
                                << QByteArray("[KEZ\\ALIASNAMES]\r\nX=1\r\n") << QString();
    QTest::newRow("ansi: ? for what the code page lacks")
        << QByteArray("[A]\r\nk=\xE4\r\n") << u"A"_s << u"n"_s << u"äā€"_s << QByteArray("[A]\r\nk=\xE4\r\nn=\xE4?\x80\r\n") << u"ä?€"_s;
    // The lengths keep the NUL: 21 bytes before and 22 after, because only the changed j line ends
    // in CR LF instead of LF.
    QTest::newRow("LF-only lines, odd bytes and NUL of other lines kept")
        << QByteArray("[A]\nk=1\n\xFF\x81\0x\n[B]\nj=1\n", 21) << u"B"_s << u"j"_s << u"2"_s
        << QByteArray("[A]\nk=1\n\xFF\x81\0x\n[B]\nj=2\r\n", 22) << QString();
    // A file with a UTF-8 mark gets new text in UTF-8, and its LF-only lines stay.
    QTest::newRow("utf-8 bom kept") << QByteArray("\xEF\xBB\xBF[A]\nk=\xC3\xA4\n") << u"A"_s << u"n"_s << u"ā€"_s
                                    << QByteArray("\xEF\xBB\xBF[A]\nk=\xC3\xA4\nn=\xC4\x81\xE2\x82\xAC\r\n") << QString();
    QTest::newRow("utf-16le kept") << Utf16(u"[A]\nk=1\n;ü\n[B]\r\nj=1"_s) << u"a"_s << u"k"_s << u"ā"_s
                                   << Utf16(u"[A]\nk=ā\r\n;ü\n[B]\r\nj=1"_s) << QString();
    QTest::newRow("utf-16le new section") << Utf16(u"[A]\r\nk=1"_s) << u"B"_s << u"n"_s << u"€"_s
                                          << Utf16(u"[A]\r\nk=1\r\n[B]\r\nn=€\r\n"_s) << QString();
    // A UTF-16 file holding only its mark gets a CR LF before the first header, as the expected
    // bytes show.
    QTest::newRow("utf-16le holding only its BOM") << Utf16(QString()) << u"A"_s << u"k"_s << u"v"_s
                                                   << Utf16(u"\r\n[A]\r\nk=v\r\n"_s) << QString();
}

// Primes the cache, writes, then checks the bytes, a fresh read and that no extra file appeared.
void TestIniFile::writes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QFETCH(QString, readBack);
    Fixture f;
    QVERIFY(f.Put(before));
    IniFile ini(f.Windows);
    (void)ini.ReadString(section, key, QString()); // cached before, so the write must update it
    ini.WriteString(section, key, value);
    QCOMPARE(f.Bytes(), after);
    // A fresh IniFile is used, so the value is read from what the write left in the file and the
    // shared cache.
    QCOMPARE(IniFile(f.Windows).ReadString(section, key, QString()), readBack.isEmpty() ? value : readBack);
    // Only Test.ini is left: the TEST.INI path resolved to the existing file, and no temporary or
    // second file remained.
    QCOMPARE(QDir(f.Tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Test.ini"_s});
}

// Writes through a missing file name create the file under the case given, with ANSI text and CR
// LF breaks.
void TestIniFile::writeCreatesFile()
{
    QTemporaryDir tmp;
    IniFile ini(tmp.path() + u"\\New.ini"_s);
    ini.WriteString(u"GENERAL"_s, u"NetworkTimeout"_s, u"200"_s);
    ini.WriteString(u"GENERAL"_s, u"Pfad"_s, u"C:\\Daten\\Überall"_s);
    ini.WriteString(u"RoomClientDBPath"_s, u"Room9"_s, u"x"_s);
    // The literal is split after "\xDC" because a hex escape would otherwise take the following
    // 'b' and 'e' as further hex digits.
    QCOMPARE(ReadBytes(tmp.filePath(u"New.ini"_s)),
             QByteArray("[GENERAL]\r\nNetworkTimeout=200\r\nPfad=C:\\Daten\\\xDC" "berall\r\n[RoomClientDBPath]\r\nRoom9=x\r\n"));
    // umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(tmp.filePath(u"New.ini"_s)).constData(), &st), 0);
    // A new file gets 0666 minus the umask; for example umask 022 gives 0644.
    QCOMPARE(st.st_mode & 07777, 0666 & ~mask);
}

// after is the exact file once the section is erased.
void TestIniFile::eraseSection_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("after");
    // The B header and its key lines go, but its comment and blank line stay and now follow [A];
    // the LF-only [C] part is untouched.
    QTest::newRow("header and keys go, comments stay")
        << QByteArray("[A]\r\nk=1\r\n[B]\r\n; c\r\nj=1\r\n\r\nj=2\n[C]\nx=1") << u"b"_s
        << QByteArray("[A]\r\nk=1\r\n; c\r\n\r\n[C]\nx=1");
    // Erasing the last section also removes its final line that has no break.
    QTest::newRow("last section") << QByteArray("[A]\r\nk=1\r\n[B]\r\nj=1") << u"B"_s << QByteArray("[A]\r\nk=1\r\n");
    // Unlike reads, which see only the first section of a name, erasing removes every section
    // spelled A or a.
    QTest::newRow("every section of that name")
        << QByteArray("[A]\r\nk=1\r\n[B]\r\n[a]\r\nk=2\r\n") << u"A"_s << QByteArray("[B]\r\n");
    QTest::newRow("missing section changes nothing") << QByteArray("[A]\nk=1") << u"B"_s << QByteArray("[A]\nk=1");
    QTest::newRow("utf-16le") << Utf16(u"[A]\r\nk=1\r\n[B]\r\nj=1\r\n"_s) << u"A"_s << Utf16(u"[B]\r\nj=1\r\n"_s);
}

// Reads before erasing, so the cache holds the file and must be updated by EraseSection.
void TestIniFile::eraseSection()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QByteArray, after);
    Fixture f;
    QVERIFY(f.Put(before));
    IniFile ini(f.Windows);
    // Primes the cache; every row has keys in A or B.
    QVERIFY(!ini.ReadSection(u"A"_s).isEmpty() || !ini.ReadSection(u"B"_s).isEmpty());
    ini.EraseSection(section);
    QCOMPARE(f.Bytes(), after);
    // Checked on the same object, so the cache must reflect the erase.
    QVERIFY(!ini.SectionExists(section));
    QCOMPARE(ini.ReadSection(section), QStringList());
}

// After erasing, the section is gone from its old place, and the following writes start it again
// at the end of the file.
void TestIniFile::eraseThenWriteMovesSectionToEnd()
{
    Fixture f;
    QVERIFY(f.Put("[KEZ\\KEZSETUPINFO]\r\nDir=x\r\n[KEZ\\ALIASNAMES]\r\nOld=1\r\n[Other]\r\no=1\r\n"));
    IniFile ini(f.Windows);
    ini.EraseSection(u"KEZ\\ALIASNAMES"_s);
    ini.WriteString(u"KEZ\\ALIASNAMES"_s, u"DB1"_s, u"Erste"_s);
    ini.WriteString(u"KEZ\\ALIASNAMES"_s, u"DB2"_s, u"Zweite"_s);
    QCOMPARE(f.Bytes(), QByteArray("[KEZ\\KEZSETUPINFO]\r\nDir=x\r\n[Other]\r\no=1\r\n"
                                   "[KEZ\\ALIASNAMES]\r\nDB1=Erste\r\nDB2=Zweite\r\n"));
    // Keys are listed in the case they were written, though asked for in lower case.
    QCOMPARE(ini.ReadSection(u"kez\\aliasnames"_s), (QStringList{u"DB1"_s, u"DB2"_s}));
}

// relative is the path below \\pc01\, unprivileged asks for the attempt to run with root rights
// dropped, and readBack is what the key reads afterwards.
void TestIniFile::writeFails_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<QString>("readBack");
    // The file could be written, but the folder cannot take a new file, and the row expects the
    // write to fail.
    QTest::newRow("read-only folder, existing file") << u"ro\\Settings.ini"_s << true << u"1"_s;
    QTest::newRow("read-only folder, new file") << u"ro\\New.ini"_s << true << u"none"_s;
    // Read-only by mode inside a folder everyone may write; run as the current user.
    QTest::newRow("read-only file") << u"rw\\Locked.ini"_s << false << u"1"_s;
    // Replacing it would lose every key it holds.
    QTest::newRow("unreadable file") << u"rw\\Secret.ini"_s << true << u"1"_s;
    // The folder is not created by the write.
    QTest::newRow("missing folder") << u"none\\Settings.ini"_s << false << u"none"_s;
}

void TestIniFile::writeFails()
{
    QFETCH(QString, relative);
    QFETCH(bool, unprivileged);
    QFETCH(QString, readBack);
    QTemporaryDir tmp;
    QDir pc(tmp.filePath(u"PC01"_s));
    // PC01 is in upper case on disk while the path uses pc01, so the folder is found without
    // regard to case.
    QVERIFY(QDir(tmp.path()).mkpath(u"PC01/ro"_s) && pc.mkpath(u"rw"_s));
    const QByteArray old("[GENERAL]\nA=1\n");
    QVERIFY(WriteBytes(pc.filePath(u"ro/Settings.ini"_s), old) && WriteBytes(pc.filePath(u"rw/Locked.ini"_s), old)
            && WriteBytes(pc.filePath(u"rw/Secret.ini"_s), old));
    // Write-only for everyone: the file can be opened for writing but not read.
    QVERIFY(QFile::setPermissions(pc.filePath(u"rw/Secret.ini"_s), QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto enterable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(pc.filePath(u"rw/Locked.ini"_s), readable));
    // The top folder stays writable by its owner only.
    QVERIFY(QFile::setPermissions(tmp.path(), readable | enterable | QFile::WriteOwner));
    // ro has no write right for anyone, so nothing can be created or renamed in it.
    QVERIFY(QFile::setPermissions(pc.filePath(u"ro"_s), readable | enterable));
    // rw is writable by all, so only each file's own mode or readability can stop the write.
    QVERIFY(QFile::setPermissions(pc.filePath(u"rw"_s),
                                  readable | enterable | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));

    SetUNCRoot(tmp.path());
    IniFile ini(u"\\\\pc01\\"_s + relative);
    const auto attempt = [&] { return WriteError(ini, u"GENERAL"_s, u"A"_s, u"2"_s); };
    bool ran = true;
    // RunUnprivileged clears ran when it could not drop rights; the result is then skipped rather
    // than judged.
    const QString error = unprivileged ? RunUnprivileged(attempt, &ran) : attempt();
    // Read before the root is put back, since the path resolves only under it.
    const QString afterwards = ini.ReadString(u"GENERAL"_s, u"A"_s, u"none"_s);
    // Restored before any QCOMPARE, because a failed QCOMPARE returns at once and would leave the
    // root changed for later tests.
    SetUNCRoot(DefaultUNCRoot);
    if (!ran)
        QSKIP("could not drop root rights");
    // The message names the path as the caller gave it, including the share name in lower case.
    QCOMPARE(error, u"EIniFileException|In \\\\pc01\\%1 kann nicht geschrieben werden"_s.arg(relative));
    QCOMPARE(ReadBytes(pc.filePath(u"ro/Settings.ini"_s)), old);
    QCOMPARE(ReadBytes(pc.filePath(u"rw/Locked.ini"_s)), old);
    // No temporary file may be left in ro, nor in rw.
    QCOMPARE(QDir(pc.filePath(u"ro"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{u"Settings.ini"_s});
    QCOMPARE(ReadBytes(pc.filePath(u"rw/Secret.ini"_s)), old);
    QCOMPARE(QDir(pc.filePath(u"rw"_s)).entryList(QDir::Files | QDir::Hidden), (QStringList{u"Locked.ini"_s, u"Secret.ini"_s}));
    QVERIFY(!pc.exists(u"none"_s));
    // "1" for existing files and "none" for new ones: the failed value 2 must not be served from
    // the cache.
    QCOMPARE(afterwards, readBack); // a failed write leaves nothing behind in the cache
}

// The IniFile is made before the file exists; each step changes the file in a way the cache must
// notice.
void TestIniFile::seesChangesBehindItsBack()
{
    Fixture f;
    const IniFile ini(f.Windows);
    QVERIFY(f.Put("[A]\r\nk=1\r\n"));
    QCOMPARE(ini.ReadString(u"A"_s, u"k"_s, QString()), u"1"_s);
    // Same size, same modification time: only the content tells.
    const QDateTime stamp = QFileInfo(f.Host).lastModified();
    QVERIFY(f.Put("[A]\r\nk=2\r\n"));
    QFile file(f.Host);
    // setFileTime needs an open file, and opening with ReadWrite leaves the content as it is.
    QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(ini.ReadString(u"A"_s, u"k"_s, QString()), u"2"_s);

    // An old file whose time stamp is put back after an edit of the same size.
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();
    // Only the time stamp moved, so the content, and with it the value 2, is the same.
    QCOMPARE(ini.ReadString(u"A"_s, u"k"_s, QString()), u"2"_s);
    QVERIFY(f.Put("[A]\r\nk=3\r\n"));
    QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();
    // Same size and the same old time stamp as before, yet the new content must be read.
    QCOMPARE(ini.ReadString(u"A"_s, u"k"_s, QString()), u"3"_s);

    // Replaced by another file, then removed.
    QVERIFY(WriteBytes(f.Tmp.filePath(u"other"_s), "[A]\r\nk=4\r\n"));
    // Remove and rename give a different file under the same name.
    QVERIFY(QFile::remove(f.Host) && QFile::rename(f.Tmp.filePath(u"other"_s), f.Host));
    QCOMPARE(ini.ReadSection(u"a"_s), QStringList{u"k"_s});
    QCOMPARE(ini.ReadString(u"A"_s, u"k"_s, QString()), u"4"_s);
    QVERIFY(QFile::remove(f.Host));
    // Once the file is gone the default comes back, not the last cached value.
    QCOMPARE(ini.ReadString(u"A"_s, u"k"_s, u"gone"_s), u"gone"_s);
}

// The name as it is takes the writer's short way (known path, look under the lock);
// another case resolves the path each time.
void TestIniFile::concurrentWritersLoseNothing_data()
{
    // Writes go through either the name as it is on disk or a name in another case.
    QTest::addColumn<bool>("exactName");
    QTest::newRow("exact name") << true;
    QTest::newRow("other case") << false;
}

// Four threads, each with its own IniFile on the same path, write 15 keys each into section S.
void TestIniFile::concurrentWritersLoseNothing()
{
    QFETCH(bool, exactName);
    Fixture f;
    const QString path = exactName ? f.Exact : f.Windows;
    // Counted instead of checked with QCOMPARE inside the threads, whose failure would only return
    // from the lambda.
    std::atomic<int> misread = 0;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // path and misread outlive the threads, since they are joined below; t is copied because
        // the loop changes it.
        writers.emplace_back([&path, &misread, t] {
            IniFile ini(path);
            for (int i = 0; i < 15; ++i) {
                const QString key = u"T%1K%2"_s.arg(t).arg(i);
                ini.WriteString(u"S"_s, key, QString::number(i));
                // A read right after a thread's own write must see that write, whatever the other
                // threads did meanwhile.
                if (ini.ReadString(u"S"_s, key, QString()) != QString::number(i))
                    ++misread;
            }
        });
    }
    for (std::thread &w : writers)
        w.join();
    QCOMPARE(misread.load(), 0);
    // 4 threads times 15 keys gives 60 distinct keys; any lost update would leave fewer.
    QCOMPARE(IniFile(path).ReadSection(u"S"_s).size(), 60);
}

void TestIniFile::seesChangesRightAfterItsWrite_data()
{
    // change names how the file is touched behind the cache; expected is what the next read must
    // give.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    QTest::newRow("same size in place") << u"inplace"_s << u"9"_s;
    QTest::newRow("same size in place, time put back") << u"timeback"_s << u"9"_s;
    QTest::newRow("replaced by rename") << u"rename"_s << u"9"_s;
    QTest::newRow("removed") << u"remove"_s << u"gone"_s;
}

// A file the cache has just written is served by its stamp; any change made at
// once behind its back must still be seen.
void TestIniFile::seesChangesRightAfterItsWrite()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    Fixture f;
    QVERIFY(f.Put("[A]\r\nk=0\r\n"));
    // Uses the exact name, so the path is known to the cache.
    IniFile ini(f.Exact);
    for (int round = 0; round < 20; ++round) {
        // round % 8 gives 0 to 7 and never 9, so the outside value always differs from the cache's
        // own.
        const QString mine = QString::number(round % 8);
        ini.WriteString(u"A"_s, u"k"_s, mine);
        QCOMPARE(ini.ReadString(u"A"_s, u"k"_s, QString()), mine);
        // Ten bytes, the same size the file has after the write, since every value here is one
        // digit and the file is reset to this form at the end of each round.
        const QByteArray theirs("[A]\r\nk=9\r\n");
        if (change == u"inplace"_s || change == u"timeback"_s) {
            struct stat before {};
            QCOMPARE(::stat(QFile::encodeName(f.Host).constData(), &before), 0);
            // pwrite at offset 0 overwrites in place: same inode, same size, no truncation.
            const int fd = ::open(QFile::encodeName(f.Host).constData(), O_WRONLY);
            QVERIFY(fd >= 0);
            QCOMPARE(::pwrite(fd, theirs.constData(), size_t(theirs.size()), 0), ssize_t(theirs.size()));
            if (change == u"timeback"_s) {
                // Puts back the access and modification times seen before the write; only the
                // change time still moves.
                const timespec times[2] = {before.st_atim, before.st_mtim};
                QCOMPARE(::futimens(fd, times), 0);
            }
            ::close(fd);
        } else if (change == u"rename"_s) {
            QVERIFY(WriteBytes(f.Tmp.filePath(u"other"_s), theirs));
            // rename puts a new inode under the name.
            QCOMPARE(::rename(QFile::encodeName(f.Tmp.filePath(u"other"_s)).constData(), QFile::encodeName(f.Host).constData()), 0);
        } else {
            QVERIFY(QFile::remove(f.Host));
        }
        // The read right after the outside change must give 9, or the default once the file is
        // removed.
        QCOMPARE(ini.ReadString(u"A"_s, u"k"_s, u"gone"_s), expected);
        // The next write starts from what is there now.
        ini.WriteString(u"A"_s, u"n"_s, QString::number(round));
        // Fresh objects under another case see both keys; after a removal the write recreated the
        // file holding only n, so k gives the default.
        QCOMPARE(IniFile(f.Windows).ReadString(u"A"_s, u"k"_s, u"gone"_s), expected);
        QCOMPARE(IniFile(f.Windows).ReadString(u"A"_s, u"n"_s, QString()), QString::number(round));
        // Resets the file to ten bytes for the next round.
        QVERIFY(f.Put("[A]\r\nk=0\r\n"));
    }
}

void TestIniFile::othersFiles_data()
{
    // mode is given to a file that root creates and an unprivileged user then writes.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("writable");
    QTest::newRow("writable for all") << 0666 << true;
    QTest::newRow("writable for its owner only") << 0644 << false;
    QTest::newRow("no write right at all") << 0444 << false;
}

// A file of another user in a folder everyone may write: the rename would go
// through, but a file we may not write counts as read-only.
void TestIniFile::othersFiles()
{
    QFETCH(int, mode);
    QFETCH(bool, writable);
    // Only root can create a file owned by someone other than the user who then runs the write.
    if (::geteuid() != 0)
        QSKIP("needs root to make a file of another user");
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkdir(u"open"_s));
    // 0755 lets the unprivileged user enter the temporary folder.
    QCOMPARE(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString host = tmp.filePath(u"open/Status.ini"_s);
    // 0777 lets anyone create and rename files in the folder.
    QCOMPARE(::chmod(QFile::encodeName(tmp.filePath(u"open"_s)).constData(), 0777), 0);
    const QByteArray old("[GENERAL]\r\nA=1\r\n");
    QVERIFY(WriteBytes(host, old));
    QCOMPARE(::chmod(QFile::encodeName(host).constData(), mode_t(mode)), 0);
    const QString windows = tmp.path() + u"\\open\\Status.ini"_s;
    bool ran = true;
    // Gives the error text, or on success the value read back, so one string covers both outcomes.
    const QString error = RunUnprivileged([&] {
        IniFile ini(windows);
        QString result = WriteError(ini, u"GENERAL"_s, u"A"_s, u"2"_s);
        return result.isEmpty() ? ini.ReadString(u"GENERAL"_s, u"A"_s, QString()) : result;
    }, &ran);
    if (!ran)
        QSKIP("could not drop root rights");
    if (writable) {
        QCOMPARE(error, u"2"_s);
        QCOMPARE(ReadBytes(host), QByteArray("[GENERAL]\r\nA=2\r\n"));
    } else {
        // ShownPath gives the path in the form the message uses.
        QCOMPARE(error, u"EIniFileException|In %1 kann nicht geschrieben werden"_s.arg(ShownPath(windows)));
        QCOMPARE(ReadBytes(host), old);
    }
    // The folder holds only Status.ini, so neither outcome leaves a temporary file.
    QCOMPARE(QDir(tmp.filePath(u"open"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{u"Status.ini"_s});
}

void TestIniFile::exactStampsNeverRepeat_data()
{
    // Runs in the temporary folder and, where it exists, in /dev/shm.
    QTest::addColumn<QString>("base");
    QTest::newRow("temporary folder") << QDir::tempPath();
    QTest::newRow("tmpfs") << u"/dev/shm"_s;
}

// What the cache relies on where it calls stamps exact: a change right after a
// look gets a later stamp, and a file created after a rewrite (possibly with the
// freed inode number) has a later modification time than the rewrite wrote.
void TestIniFile::exactStampsNeverRepeat()
{
    QFETCH(QString, base);
    if (!QFileInfo(base).isDir())
        QSKIP("no such folder here");
    // QTemporaryDir replaces the XXXXXX with a unique suffix.
    QTemporaryDir tmp(base + u"/stamps-XXXXXX"_s);
    QVERIFY(tmp.isValid());
    const QByteArray target = QFile::encodeName(tmp.filePath(u"f.ini"_s));
    const QByteArray temp = QFile::encodeName(tmp.filePath(u".f.ini.tmp"_s));
    int fd = ::open(target.constData(), O_RDWR | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    // Decides whether stamps on this file system count as exact; the checks below only make sense
    // if they do.
    const bool exact = IniStampsExact(fd);
    if (!exact) {
        ::close(fd);
        QSKIP("time stamps are not exact on this file system: the cache compares bytes here");
    }
    struct stat last {};
    QCOMPARE(::fstat(fd, &last), 0);
    // 2000 one-byte writes in place; each must give a change time different in seconds or
    // nanoseconds from the one before.
    for (int i = 0; i < 2000; ++i) {
        QCOMPARE(::pwrite(fd, "x", 1, 0), ssize_t(1));
        struct stat now {};
        QCOMPARE(::fstat(fd, &now), 0);
        QVERIFY2(now.st_ctim.tv_sec != last.st_ctim.tv_sec || now.st_ctim.tv_nsec != last.st_ctim.tv_nsec,
                 qPrintable(u"change %1 kept the stamp"_s.arg(i)));
        last = now;
    }
    ::close(fd);
    // As a rewrite does it: written, looked at, renamed (no other change between).
    const auto rewrite = [&](struct stat &written) {
        // O_EXCL makes each temporary file new; the rename frees the name for the next round.
        const int out = ::open(temp.constData(), O_RDWR | O_CREAT | O_EXCL, 0644);
        // fstat right after the write records the modification time as the rewrite wrote it.
        const bool ok = out >= 0 && ::write(out, "[A]\r\n", 5) == 5 && ::fstat(out, &written) == 0;
        if (out >= 0)
            ::close(out);
        return ok && ::rename(temp.constData(), target.constData()) == 0;
    };
    for (int i = 0; i < 2000; ++i) {
        struct stat written {};
        struct stat later {};
        QVERIFY(rewrite(written));
        QVERIFY(rewrite(later));
        // Strictly later: the seconds are larger, or equal with larger nanoseconds.
        const bool newer = later.st_mtim.tv_sec > written.st_mtim.tv_sec
            || (later.st_mtim.tv_sec == written.st_mtim.tv_sec && later.st_mtim.tv_nsec > written.st_mtim.tv_nsec);
        QVERIFY2(newer, qPrintable(u"file %1 got an earlier or equal modification time"_s.arg(i)));
    }
}

using Entries = QList<QPair<QString, QString>>;

void TestIniFile::utf16StrayByte_data()
{
    // otherKey and otherValue name a key the write must not disturb.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("otherKey"); // in section, unchanged by the write
    QTest::addColumn<QString>("otherValue");
    // The appended 'X' makes the byte count odd; after the write the stray byte is gone and the
    // new section follows the old text.
    QTest::newRow("new section after the stray byte")
        << Utf16(u"[A]\r\nk=1\r\n"_s) + 'X' << u"GENERAL"_s << u"n"_s << u"v"_s
        << Utf16(u"[A]\r\nk=1\r\n[GENERAL]\r\nn=v\r\n"_s) << u"missing"_s << u"def"_s;
    QTest::newRow("new key, last line without break")
        << Utf16(u"[A]\r\nk=1"_s) + '\r' << u"A"_s << u"n"_s << u"v"_s << Utf16(u"[A]\r\nk=1\r\nn=v\r\n"_s) << u"k"_s
        << u"1"_s;
    QTest::newRow("key changed in place") << Utf16(u"[GENERAL]\r\nA=1\r\nB=ü\r\n"_s) + '\0' << u"GENERAL"_s << u"A"_s
                                          << u"9"_s << Utf16(u"[GENERAL]\r\nA=9\r\nB=ü\r\n"_s) << u"B"_s << u"ü"_s;
    // The explicit length keeps all three bytes, the mark and one stray byte, and the result gets
    // CR LF before the header as for a file holding only its mark.
    QTest::newRow("only BOM and stray byte") << QByteArray("\xFF\xFE\x41", 3) << u"A"_s << u"k"_s << u"v"_s
                                             << Utf16(u"\r\n[A]\r\nk=v\r\n"_s) << u"j"_s << u"def"_s;
}

// A UTF-16 file with an odd byte count stays readable after writes and does not
// grow when the same values are written again (as every start-up does).
void TestIniFile::utf16StrayByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QFETCH(QString, otherKey);
    QFETCH(QString, otherValue);
    Fixture f;
    QVERIFY(f.Put(before));
    IniFile ini(f.Windows);
    // Reads first, so the cache holds the file with its stray byte.
    QCOMPARE(ini.ReadString(section, otherKey, u"def"_s), otherValue);
    ini.WriteString(section, key, value);
    QCOMPARE(f.Bytes(), after);
    QCOMPARE(IniFile(f.Windows).ReadString(section, key, QString()), value);
    QCOMPARE(IniFile(f.Windows).ReadString(section, otherKey, u"def"_s), otherValue);
    // Writing the same value again must leave the bytes exactly as they were.
    ini.WriteString(section, key, value);
    QCOMPARE(f.Bytes(), after);
}

void TestIniFile::eraseKeepsEncoding_data()
{
    // otherValue is the value of key j in otherSection after the erase.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("otherSection");
    QTest::addColumn<QString>("otherValue"); // of key j there
    // The file has no byte order mark; after the erase, the line starting with FF FE stays behind
    // a leading CR LF, so those bytes do not land at offset 0.
    QTest::newRow("ansi line that reads as a UTF-16 BOM")
        << QByteArray("[A]\r\nk=1\r\n\xFF\xFEx\r\n[B]\r\nj=\xE4\r\n") << u"a"_s
        << QByteArray("\r\n\xFF\xFEx\r\n[B]\r\nj=\xE4\r\n") << u"B"_s << u"ä"_s;
    QTest::newRow("ansi line that reads as a UTF-8 BOM")
        << QByteArray("[A]\r\nk=1\r\n\xEF\xBB\xBF;c\r\n[B]\r\nj=\xE4\r\n") << u"A"_s
        << QByteArray("\r\n\xEF\xBB\xBF;c\r\n[B]\r\nj=\xE4\r\n") << u"B"_s << u"ä"_s;
    // An emptied UTF-16 file keeps just its two mark bytes.
    QTest::newRow("utf-16 emptied keeps its BOM") << Utf16(u"[A]\r\nk=1\r\n"_s) << u"A"_s << QByteArray("\xFF\xFE")
                                                  << u"B"_s << u"def"_s;
    QTest::newRow("utf-8 emptied keeps its BOM") << QByteArray("\xEF\xBB\xBF[A]\r\nk=1\r\n") << u"A"_s
                                                 << QByteArray("\xEF\xBB\xBF") << u"B"_s << u"def"_s;
    // The stray byte at the end goes together with the erased text.
    QTest::newRow("utf-16, stray byte") << Utf16(u"[A]\r\nk=1\r\n[B]\r\nj=ü\r\n"_s) + '!' << u"A"_s
                                        << Utf16(u"[B]\r\nj=ü\r\n"_s) << u"B"_s << u"ü"_s;
}

void TestIniFile::eraseKeepsEncoding()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QByteArray, after);
    QFETCH(QString, otherSection);
    QFETCH(QString, otherValue);
    Fixture f;
    QVERIFY(f.Put(before));
    IniFile ini(f.Windows);
    ini.EraseSection(section);
    QCOMPARE(f.Bytes(), after);
    // The other section reads the same as before, non-ASCII value included.
    QCOMPARE(ini.ReadString(otherSection, u"j"_s, u"def"_s), otherValue);
    // Later writes still go in the file's encoding.
    ini.WriteString(otherSection, u"n"_s, u"ä"_s);
    QCOMPARE(IniFile(f.Windows).ReadString(otherSection, u"n"_s, QString()), u"ä"_s);
    // The start must stay: five bytes where the file now begins with CR LF, which covers the break
    // and the following bytes, otherwise the first two bytes of the mark.
    QVERIFY(f.Bytes().startsWith(after.left(after.startsWith("\r\n") ? 5 : 2)));
}

void TestIniFile::refusesLineBreaks_data()
{
    // operation picks WriteString, WriteSection or ReplaceSection.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("section");
    QTest::addColumn<Entries>("entries");
    const QString aliases = u"KEZ\\ALIASNAMES"_s;
    // Each text, if written raw, would start a new key or section line.
    QTest::newRow("value with CR LF") << u"write"_s << aliases << Entries{{u"ALIAS1"_s, u"X\r\nALIAS7=SRV:evil"_s}};
    QTest::newRow("value with LF") << u"write"_s << aliases << Entries{{u"ALIAS1"_s, u"X\nALIAS7=SRV:evil"_s}};
    QTest::newRow("value with CR") << u"write"_s << aliases << Entries{{u"ALIAS1"_s, u"X\r[Other]"_s}};
    QTest::newRow("key with LF") << u"write"_s << aliases << Entries{{u"K\nALIAS7"_s, u"v"_s}};
    QTest::newRow("section with CR LF") << u"write"_s << u"S]\r\n[KEZ\\ALIASNAMES"_s << Entries{{u"k"_s, u"v"_s}};
    // An empty key, or one that is blank after trimming, is refused like a line break.
    QTest::newRow("empty key") << u"write"_s << aliases << Entries{{QString(), u"v"_s}};
    QTest::newRow("blank key") << u"write"_s << aliases << Entries{{u" \t "_s, u"v"_s}};
    // The first entry is fine and the second holds a line break.
    QTest::newRow("bulk write, one bad entry")
        << u"section"_s << aliases << Entries{{u"ALIAS1"_s, u"ok"_s}, {u"ALIAS2"_s, u"x\ny"_s}};
    QTest::newRow("replace, one bad entry")
        << u"replace"_s << aliases << Entries{{u"ALIAS1"_s, u"ok"_s}, {u"ALIAS2"_s, u"x\r\nALIAS7=y"_s}};
}

// Nothing is written, not even the good entries of a bulk write.
void TestIniFile::refusesLineBreaks()
{
    // One call per row; any LabError is turned into "class|message".
    QFETCH(QString, operation);
    QFETCH(QString, section);
    QFETCH(Entries, entries);
    Fixture f;
    const QByteArray before("[KEZ\\ALIASNAMES]\r\nALIAS0=SRV:a\r\n");
    QVERIFY(f.Put(before));
    IniFile ini(f.Windows);
    QString error;
    try {
        if (operation == u"write"_s)
            ini.WriteString(section, entries.first().first, entries.first().second);
        else if (operation == u"section"_s)
            ini.WriteSection(section, entries);
        else
            ini.ReplaceSection(section, entries);
    } catch (const LabError &e) {
        error = e.ClassName() + QLatin1Char('|') + e.Message();
    }
    // Each refusal gives the same message, naming the path in the form ShownPath gives.
    QCOMPARE(error, u"EIniFileException|In %1 kann nicht geschrieben werden"_s.arg(ShownPath(f.Windows)));
    // The file is untouched, good entries of bulk calls included.
    QCOMPARE(f.Bytes(), before);
    // The cache also holds only the old key.
    QCOMPARE(ini.ReadSection(u"KEZ\\ALIASNAMES"_s), QStringList{u"ALIAS0"_s});
}

void TestIniFile::bulkWritesEqualSingleWrites_data()
{
    // Each row is run once as WriteSection and once as ReplaceSection.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<Entries>("entries");
    // K and k name the same key, and " m " is trimmed, so the bulk call must give the same result
    // as the single calls in order.
    QTest::newRow("in place, new after last key, comments stay")
        << QByteArray("[A]\r\nk=1\r\n; c\r\n\r\n[B]\r\nj=1\r\n") << u"a"_s
        << Entries{{u"K"_s, u"2"_s}, {u"n"_s, u"3"_s}, {u"N"_s, u"4"_s}, {u" m "_s, u"5"_s}, {u"k"_s, u"6"_s}};
    // The missing section is created at the end of the file; x and X collapse to one key holding
    // 2.
    QTest::newRow("missing section, names without case collapse")
        << QByteArray("[A]\r\nk=1") << u" B "_s << Entries{{u"x"_s, u"1"_s}, {u"X"_s, u"2"_s}, {u"y"_s, u"3"_s}};
    QTest::newRow("later duplicates of section and key")
        << QByteArray("[A]\r\nk=1\r\nk=2\r\n[a]\r\nk=3\r\n") << u"a"_s << Entries{{u"K"_s, u"9"_s}, {u"new"_s, u"1"_s}};
    QTest::newRow("utf-16 holding only its BOM") << Utf16(QString()) << u"A"_s
                                                 << Entries{{u"k"_s, u"v"_s}, {u"j"_s, u"€"_s}};
    QTest::newRow("utf-16 with stray byte") << Utf16(u"[A]\r\nk=1"_s) + 'Z' << u"A"_s << Entries{{u"j"_s, u"ü"_s}};
    QTest::newRow("ansi, what the code page lacks")
        << QByteArray("[A]\nk=\xE4\n") << u"A"_s << Entries{{u"k"_s, u"ā"_s}, {u"ü"_s, u"€"_s}};
    QTest::newRow("empty file") << QByteArray() << u"KEZ\\ALIASNAMES"_s << Entries{{u"ALIAS0"_s, u"SRV:a"_s}};
    // With no entries, WriteSection must change nothing and ReplaceSection must act as
    // EraseSection alone.
    QTest::newRow("no entries") << QByteArray("[A]\r\nk=1\r\n[B]\r\n") << u"A"_s << Entries{};
    QTest::newRow("ansi line that reads as a BOM comes first")
        << QByteArray("[A]\r\nk=1\r\n\xFF\xFE\r\n") << u"A"_s << Entries{{u"k"_s, u"2"_s}};
}

// WriteSection gives what a run of WriteString gives, ReplaceSection what
// EraseSection and that run give.
void TestIniFile::bulkWritesEqualSingleWrites()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(Entries, entries);
    // Each mode gets two fresh fixtures with the same content, one for the bulk call and one for
    // the single calls.
    for (const bool replace : {false, true}) {
        Fixture bulk;
        Fixture single;
        QVERIFY(bulk.Put(before) && single.Put(before));
        IniFile one(single.Windows);
        if (replace) {
            // A temporary IniFile, so the bulk result is checked through a fresh object and the
            // shared cache.
            IniFile(bulk.Windows).ReplaceSection(section, entries);
            one.EraseSection(section);
        } else {
            IniFile(bulk.Windows).WriteSection(section, entries);
        }
        for (const auto &[key, value] : entries)
            one.WriteString(section, key, value);
        // The byte-for-byte comparison covers placement, line breaks and encoding.
        QCOMPARE(bulk.Bytes(), single.Bytes());
        QCOMPARE(IniFile(bulk.Windows).ReadSectionValues(section), one.ReadSectionValues(section));
    }
}

void TestIniFile::permissions_data()
{
    // mask is the umask during the write; existingMode is the mode of a file already there.
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("existingMode"); // -1: no file yet
    QTest::addColumn<int>("expectedMode");
    // A new file gets 0666 minus the umask: 022 gives 0644, 077 gives 0600, 002 gives 0664.
    QTest::newRow("new, umask 022") << 022 << -1 << 0644;
    QTest::newRow("new, umask 077") << 077 << -1 << 0600;
    QTest::newRow("new, umask 002") << 002 << -1 << 0664;
    // A rewrite keeps the old mode whatever the umask: 0604 under umask 077 would become 0600 if
    // the umask applied.
    QTest::newRow("rewrite keeps 0640") << 022 << 0640 << 0640;
    QTest::newRow("rewrite keeps 0604 under umask 077") << 077 << 0604 << 0604;
    QTest::newRow("rewrite keeps 0600 under umask 000") << 000 << 0600 << 0600;
    QTest::newRow("rewrite keeps 0664 under umask 022") << 022 << 0664 << 0664;
    QTest::newRow("rewrite keeps 0666 under umask 000") << 000 << 0666 << 0666;
}

void TestIniFile::permissions()
{
    QFETCH(int, mask);
    QFETCH(int, existingMode);
    QFETCH(int, expectedMode);
    Fixture f;
    if (existingMode >= 0) {
        QVERIFY(f.Put("[A]\r\nk=1\r\n"));
        QCOMPARE(::chmod(QFile::encodeName(f.Host).constData(), mode_t(existingMode)), 0);
    }
    const mode_t old = ::umask(mode_t(mask));
    // The IniFile lives until the end of the full expression, so the write runs while the changed
    // umask is in force.
    QString error = WriteError(*std::make_unique<IniFile>(f.Windows), u"A"_s, u"k"_s, u"2"_s);
    ::umask(old);
    QCOMPARE(error, QString());
    // A new file takes the case the caller gave.
    const QString host = existingMode >= 0 ? f.Host : f.Tmp.filePath(u"TEST.INI"_s);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(host).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), expectedMode);
    QCOMPARE(IniFile(f.Windows).ReadString(u"A"_s, u"k"_s, QString()), u"2"_s);
}

void TestIniFile::writesThroughLinks_data()
{
    // %1 is replaced by the temporary folder before the link is made.
    QTest::addColumn<QString>("link");        // what Settings.ini points to, %1 = temporary folder
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("absolute link") << u"%1/elsewhere/real.ini"_s << true;
    QTest::newRow("relative link") << u"../elsewhere/real.ini"_s << true;
    QTest::newRow("link to a link") << u"../elsewhere/hop.ini"_s << true;
    QTest::newRow("link to a file not yet there") << u"%1/elsewhere/real.ini"_s << false;
}

// The link stays a link, its target gets the change and keeps its mode.
void TestIniFile::writesThroughLinks()
{
    QFETCH(QString, link);
    QFETCH(bool, targetExists);
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkpath(u"prog"_s) && QDir(tmp.path()).mkpath(u"elsewhere"_s));
    const QString real = tmp.filePath(u"elsewhere/real.ini"_s);
    if (targetExists) {
        QVERIFY(WriteBytes(real, "[GENERAL]\r\nA=1\r\n"));
        // 0600, so the test can see that the target keeps its mode.
        QVERIFY(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));
    }
    // hop.ini is a relative link to real.ini in the same folder; only the link-to-a-link row
    // points Settings.ini at it.
    QVERIFY(QFile::link(u"real.ini"_s, tmp.filePath(u"elsewhere/hop.ini"_s)));
    const QString linkPath = tmp.filePath(u"prog/Settings.ini"_s);
    QCOMPARE(::symlink(QFile::encodeName(QString(link).replace(u"%1"_s, tmp.path())).constData(), QFile::encodeName(linkPath).constData()), 0);

    // The Windows path names the link, not its target.
    IniFile ini(tmp.path() + u"\\prog\\Settings.ini"_s);
    ini.WriteString(u"GENERAL"_s, u"B"_s, u"1"_s);
    // Again, now that the cache knows the path.
    ini.WriteString(u"GENERAL"_s, u"B"_s, u"2"_s);
    // The link itself must not be replaced by a regular file.
    QVERIFY(QFileInfo(linkPath).isSymLink());
    // symLinkTarget gives an absolute path even for a relative link, so it is compared with the
    // absolute path of the first hop.
    QCOMPARE(QFile::decodeName(QFile::encodeName(QFileInfo(linkPath).symLinkTarget())),
             QFileInfo(tmp.filePath(u"elsewhere/"_s) + (link.contains(u"hop"_s) ? u"hop.ini"_s : u"real.ini"_s))
                 .absoluteFilePath());
    // Without an existing target, the write creates real.ini holding only the new key.
    QCOMPARE(ReadBytes(real), targetExists ? QByteArray("[GENERAL]\r\nA=1\r\nB=2\r\n") : QByteArray("[GENERAL]\r\nB=2\r\n"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
    if (targetExists)
        QCOMPARE(int(st.st_mode & 07777), 0600);
    QCOMPARE(ini.ReadString(u"GENERAL"_s, u"B"_s, QString()), u"2"_s);
    // Only the link in prog, and in elsewhere only the two names: no temporary file is left in
    // either folder.
    QCOMPARE(QDir(tmp.filePath(u"prog"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{u"Settings.ini"_s});
    QCOMPARE(QDir(tmp.filePath(u"elsewhere"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{u"hop.ini"_s, u"real.ini"_s}));
}

namespace {
// Each of the two child processes writes this many keys.
constexpr int KeysPerProcess = 300;
const char WriterVariable[] = "TST_INIFILE_WRITER"; // "<Windows path>|<key prefix>"

// The child process of twoProcessesLoseNothing.
int WriteKeysAsChild(const QString &job)
{
    // The path is everything before the first '|'.
    const QString path = job.section(QLatin1Char('|'), 0, 0);
    // The prefix is everything after the first '|'.
    const QString prefix = job.section(QLatin1Char('|'), 1);
    try {
        IniFile ini(path);
        for (int i = 0; i < KeysPerProcess; ++i)
            ini.WriteString(u"S"_s, prefix + QString::number(i), QString::number(i));
    } catch (const LabError &e) {
        // The parent forwards the child's standard error, so the message shows in the test log.
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        // A non-zero exit code fails the parent's exitCode check.
        return 1;
    }
    return 0;
}
} // namespace

void TestIniFile::twoProcessesLoseNothing_data()
{
    QTest::addColumn<bool>("exactName");
    QTest::newRow("exact name") << true;
    QTest::newRow("other case") << false;
}

// Two processes, each a copy of this test binary, write 300 keys each into section S of the same
// file.
void TestIniFile::twoProcessesLoseNothing()
{
    QFETCH(bool, exactName);
    Fixture f;
    const QString path = exactName ? f.Exact : f.Windows;
    // The file already holds another section, which must survive both writers.
    QVERIFY(f.Put("[Other]\r\nx=1\r\n"));
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString prefix : {u"P"_s, u"Q"_s}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable makes main run WriteKeysAsChild instead of the tests.
        env.insert(QString::fromLatin1(WriterVariable), path + QLatin1Char('|') + prefix);
        process->setProcessEnvironment(env);
        // The children's error output goes straight to this process's error output.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QCoreApplication::applicationFilePath(), {});
        writers.push_back(std::move(process));
    }
    for (auto &process : writers) {
        // Allows up to 240 seconds for each child.
        QVERIFY(process->waitForFinished(240'000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
    }
    const IniFile ini(path);
    // 2 times 300 gives 600 keys; a lost update from either process would leave fewer.
    QCOMPARE(ini.ReadSection(u"S"_s).size(), 2 * KeysPerProcess);
    for (int i = 0; i < KeysPerProcess; ++i) {
        QCOMPARE(ini.ReadString(u"S"_s, u"P%1"_s.arg(i), QString()), QString::number(i));
        QCOMPARE(ini.ReadString(u"S"_s, u"Q%1"_s.arg(i), QString()), QString::number(i));
    }
    QCOMPARE(ini.ReadString(u"Other"_s, u"x"_s, QString()), u"1"_s);
    // Only Test.ini is left in the folder, hidden files included.
    QCOMPARE(QDir(f.Tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Test.ini"_s});
}

void TestIniFile::recheckSeesOtherWriters_data()
{
    // existsBefore says whether the file is there when the snapshot is taken; unchanged is the
    // expected answer.
    QTest::addColumn<bool>("existsBefore");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("unchanged");
    QTest::addColumn<bool>("locked"); // under the folder lock: one look decides
    // Every case runs both without and with the lock flag.
    for (const bool locked : {false, true}) {
        const char *how = locked ? ", locked" : "";
        QTest::addRow("nothing happened%s", how) << true << u"none"_s << true << locked;
        // Ten new bytes over ten old ones, with the old modification time put back.
        QTest::addRow("same size, time put back%s", how) << true << u"rewrite"_s << false << locked;
        // The renamed file holds the same bytes as the old one, yet it counts as changed.
        QTest::addRow("replaced by rename%s", how) << true << u"rename"_s << false << locked;
        QTest::addRow("removed%s", how) << true << u"remove"_s << false << locked;
        QTest::addRow("still missing%s", how) << false << u"none"_s << true << locked;
        QTest::addRow("created meanwhile%s", how) << false << u"rewrite"_s << false << locked;
    }
}

// What a rewrite asks just before it replaces the file.
void TestIniFile::recheckSeesOtherWriters()
{
    QFETCH(bool, existsBefore);
    QFETCH(QString, change);
    QFETCH(bool, unchanged);
    QFETCH(bool, locked);
    Fixture f;
    if (existsBefore)
        QVERIFY(f.Put("[A]\r\nk=1\r\n"));
    // Document is null when the file is missing; HostPath is where the file is, or for a missing
    // file where it would be.
    const IniSnapshot snapshot = LoadIniFile(f.Windows);
    QCOMPARE(snapshot.Document != nullptr, existsBefore);
    if (change == u"rewrite"_s) {
        const QDateTime stamp = existsBefore ? QFileInfo(f.Host).lastModified() : QDateTime();
        // A missing file is looked for under the name the caller gave.
        QVERIFY(WriteBytes(snapshot.HostPath, "[A]\r\nk=2\r\n"));
        QFile file(snapshot.HostPath);
        // Only an existing file gets its old time stamp back, so content and inode are all that
        // tell.
        QVERIFY(!existsBefore || (file.open(QIODevice::ReadWrite) && file.setFileTime(stamp, QFileDevice::FileModificationTime)));
    } else if (change == u"rename"_s) {
        QVERIFY(WriteBytes(f.Tmp.filePath(u"other"_s), "[A]\r\nk=1\r\n"));
        QVERIFY(::rename(QFile::encodeName(f.Tmp.filePath(u"other"_s)).constData(), QFile::encodeName(f.Host).constData()) == 0);
    } else if (change == u"remove"_s) {
        QVERIFY(QFile::remove(f.Host));
    }
    // Asked both without and with the lock flag; every row expects the same answer in both cases.
    QCOMPARE(IniFileUnchanged(snapshot, locked), unchanged);
}

// Reading one key from each of many large files keeps the cache within its budget,
// and what was evicted is read correctly again.
void TestIniFile::cacheStaysWithinBudget()
{
    QTemporaryDir tmp;
    // 24 files, each a little over 1 MiB.
    constexpr int Files = 24;
    QByteArray filler;
    // Appends numbered lines until the filler reaches 1 MiB.
    for (int i = 0; filler.size() < 1024 * 1024; ++i)
        filler += "Key" + QByteArray::number(i) + "=some value that fills the file\r\n";
    for (int n = 0; n < Files; ++n)
        QVERIFY(WriteBytes(tmp.filePath(u"f%1.ini"_s.arg(n)), "[S]\r\n" + filler + "File=" + QByteArray::number(n) + "\r\n"));
    // The second round reads files that were evicted during the first and must still get the right
    // values.
    for (int round = 0; round < 2; ++round) {
        for (int n = 0; n < Files; ++n) {
            const IniFile ini(tmp.path() + u"\\f%1.ini"_s.arg(n));
            QCOMPARE(ini.ReadString(u"S"_s, u"File"_s, QString()), QString::number(n));
            QCOMPARE(ini.ReadString(u"S"_s, u"Key7"_s, QString()), u"some value that fills the file"_s);
            // The cost must stay within the budget after every read, not only at the end.
            QVERIFY2(IniCacheCost() <= IniCacheBudget, qPrintable(QString::number(IniCacheCost())));
        }
    }
    // More than half the budget in use at the end shows the cache does not drop everything.
    QVERIFY(IniCacheCost() > IniCacheBudget / 2); // it does keep what fits
}

void TestIniFile::notARegularFile_data()
{
    // Each kind puts something other than a regular file under the INI file's name.
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << u"fifo"_s;
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("link to a device") << u"device"_s;
    QTest::newRow("link loop") << u"loop"_s;
}

// Reads give the default (a FIFO would hang a plain open, a device never ends),
// writes fail and leave the thing as it was.
void TestIniFile::notARegularFile()
{
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    const QString host = tmp.filePath(u"Status.ini"_s);
    const QByteArray hostBytes = QFile::encodeName(host);
    // A FIFO made with mode 0644.
    if (kind == u"fifo"_s)
        QCOMPARE(::mkfifo(hostBytes.constData(), 0644), 0);
    else if (kind == u"folder"_s)
        QVERIFY(QDir(tmp.path()).mkdir(u"Status.ini"_s));
    else if (kind == u"device"_s)
        QCOMPARE(::symlink("/dev/zero", hostBytes.constData()), 0);
    else
        QCOMPARE(::symlink("Status.ini", hostBytes.constData()), 0);
    struct stat before {};
    // lstat describes the thing under the name itself, not what a link points to.
    QCOMPARE(::lstat(hostBytes.constData(), &before), 0);

    IniFile ini(tmp.path() + u"\\Status.ini"_s);
    QCOMPARE(ini.ReadString(u"GENERAL"_s, u"ActiveAlias"_s, u"none"_s), u"none"_s);
    QCOMPARE(ini.ReadSection(u"GENERAL"_s), QStringList());
    QVERIFY(!ini.SectionExists(u"GENERAL"_s));
    // The message names the path that FileName gives, in the form ShownPath gives.
    QCOMPARE(WriteError(ini, u"GENERAL"_s, u"ActiveAlias"_s, u"x"_s),
             u"EIniFileException|In %1 kann nicht geschrieben werden"_s.arg(ShownPath(ini.FileName())));
    struct stat after {};
    QCOMPARE(::lstat(hostBytes.constData(), &after), 0);
    // Same type and inode: the thing was not replaced, for instance by a rename.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    // Nothing else appears in the folder, so no temporary file is left.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{u"Status.ini"_s});
}

// A path found only without regard to case is resolved again once its folder
// changes: a file of exactly that name, created later, wins.
void TestIniFile::cachedResolutionFollowsNewExactName()
{
    QTemporaryDir tmp;
    // PC01/Share on disk, asked for as \\pc01\share in lower case.
    QVERIFY(QDir(tmp.path()).mkpath(u"PC01/Share"_s));
    QVERIFY(WriteBytes(tmp.filePath(u"PC01/Share/Test.ini"_s), "[A]\r\nk=old\r\n"));
    // Older than any time stamp granularity, so the cache trusts the stamps.
    QThread::msleep(2100);
    SetUNCRoot(tmp.path());
    // TEST.INI does not exist yet, so only Test.ini, found without regard to case, can serve it.
    const IniFile ini(u"\\\\pc01\\share\\TEST.INI"_s);
    const QString first = ini.ReadString(u"A"_s, u"k"_s, QString());
    // The second read comes from the cache's resolution and content.
    const QString again = ini.ReadString(u"A"_s, u"k"_s, QString());
    // Creating TEST.INI changes the folder, and the file with exactly the asked-for name must now
    // be used.
    const bool written = WriteBytes(tmp.filePath(u"PC01/Share/TEST.INI"_s), "[A]\r\nk=new\r\n");
    const QString after = ini.ReadString(u"A"_s, u"k"_s, QString());
    // Put back before the checks, since any failed QCOMPARE returns at once.
    SetUNCRoot(DefaultUNCRoot);
    QCOMPARE(first, u"old"_s);
    QCOMPARE(again, u"old"_s);
    QVERIFY(written);
    QCOMPARE(after, u"new"_s);
}

// A custom main in place of QTEST_MAIN, so that the binary can also run as the writer child.
int main(int argc, char **argv)
{
    // Checked before any QCoreApplication exists, so the child writes its keys without the test
    // machinery.
    const QByteArray job = qgetenv(WriterVariable);
    if (!job.isEmpty())
        return WriteKeysAsChild(QString::fromUtf8(job));
    QCoreApplication app(argc, argv);
    TestIniFile test;
    // Sets the source path that QFINDTESTDATA uses, then runs every slot of TestIniFile.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_inifile.moc"
