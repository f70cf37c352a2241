/*
 * Tests the Windows-1252 text helpers: single-byte conversion with ToAnsi and FromAnsi, detecting
 * and decoding the encoding by its byte-order mark, reading lines with ReadTextLines, and writing
 * with WriteAnsiLines along with the LabError it raises. Files live in a QTemporaryDir and are
 * addressed by Windows-style paths with backslashes and different letter case. The failure tests
 * map a UNC share onto the temporary folder with SetUNCRoot and put DefaultUNCRoot back before any
 * skip, so later rows start from the default mapping.
 */
#include "platform/HostPath.h"
#include "platform/LabError.h"
#include "platform/TextFile.h"

#include "support_unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Registers TextEncoding with Qt's meta-type system, so it can serve as a QTest data column and be
// fetched and compared.
Q_DECLARE_METATYPE(TextEncoding)

using namespace Qt::StringLiterals;

namespace {
// Gives a marker text rather than empty bytes when the file cannot be opened, so a missing file
// never equals an expected empty file.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Succeeds only if the file opens and all bytes are written; opening with WriteOnly truncates an
// existing file first.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs WriteAnsiLines and gives the message and class of its error ("" if none).
QString WriteError(const QString &windowsPath, const QStringList &lines)
{
    try {
        WriteAnsiLines(windowsPath, lines);
    } catch (const LabError &e) {
        // Class name and message are joined with '|' so a single string comparison checks both.
        return e.ClassName() + QLatin1Char('|') + e.Message();
    }
    return QString();
}
} // namespace

class TestTextFile : public QObject {
    Q_OBJECT
private slots:
    void ansiConversion_data();
    void ansiConversion();
    void ansiRoundTripsEveryByte();
    void encodings_data();
    void encodings();
    void readTextLines_data();
    void readTextLines();
    void readTextLinesMissing();
    void writeAnsiLines();
    void writeAnsiLinesFails_data();
    void writeAnsiLinesFails();
};

// Each row pairs a text with its single-byte form; rows containing '?' hold characters outside the
// code page.
void TestTextFile::ansiConversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("ansi");
    QTest::newRow("ascii") << QStringLiteral("Room1=EDV") << QByteArray("Room1=EDV");
    QTest::newRow("latin-1 range") << QStringLiteral("Grüße ©") << QByteArray("Gr\xFC\xDF" "e \xA9");
    QTest::newRow("0x80..0x9F specials") << QStringLiteral("€‚„…Š‹ŒŽ‘’“”•–—˜™šœžŸ")
                                         << QByteArray("\x80\x82\x84\x85\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97"
                                                       "\x98\x99\x9A\x9C\x9E\x9F");
    QTest::newRow("not in code page") << QStringLiteral("ā Ω") << QByteArray("? ?");
    // The emoji takes two UTF-16 code units yet yields a single '?', so the conversion works per
    // code point rather than per unit.
    QTest::newRow("beyond BMP is one ?") << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
}

void TestTextFile::ansiConversion()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, ansi);
    QCOMPARE(ToAnsi(text), ansi);
    // Only lossless rows are converted back, because '?' cannot tell which character it replaced.
    if (!ansi.contains('?'))
        QCOMPARE(FromAnsi(ansi), text);
}

// Every one of the 256 byte values must decode to exactly one character and encode back to the
// same byte, so no byte is dropped, merged or widened.
void TestTextFile::ansiRoundTripsEveryByte()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = FromAnsi(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(ToAnsi(text), all);
}

// Each row checks detection, decoding and re-encoding; re-encoding must give back the exact input
// bytes, byte-order mark included.
void TestTextFile::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QString>("text");
    QTest::newRow("ansi") << QByteArray("k=\xE4\x80") << TextEncoding::Ansi << QStringLiteral("k=ä€");
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBFk=\xC3\xA4\xE2\x82\xAC") << TextEncoding::Utf8Bom
                               << QStringLiteral("k=ä€");
    // The explicit length 10 keeps the embedded zero bytes, which would otherwise end the literal
    // early.
    QTest::newRow("utf-16le bom") << QByteArray("\xFF\xFEk\0=\0\xE4\0\xAC\x20", 10) << TextEncoding::Utf16LeBom
                                  << QStringLiteral("k=ä€");
    // Without a byte-order mark, UTF-8 bytes are read as ANSI, so two bytes become two characters.
    QTest::newRow("utf-8 without bom is ansi") << QByteArray("\xC3\xA4") << TextEncoding::Ansi
                                               << QStringLiteral("Ã¤");
    // Empty input counts as ANSI and decodes to an empty string.
    QTest::newRow("empty") << QByteArray() << TextEncoding::Ansi << QString();
}

void TestTextFile::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, encoding);
    QFETCH(QString, text);
    QCOMPARE(DetectEncoding(bytes), encoding);
    QCOMPARE(DecodeText(bytes), text);
    QCOMPARE(EncodeText(text, encoding), bytes);
}

// Rows cover CR LF, a lone LF and a lone CR as line ends; a final line end adds no empty line,
// while blank lines in between are kept.
void TestTextFile::readTextLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("mixed line ends") << QByteArray("a\r\nb\nc\rd\r\n") << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("last line without end") << QByteArray("a\r\nb") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("blank lines kept") << QByteArray("a\r\n\r\n\nb\r\n") << QStringList{u"a"_s, u""_s, u""_s, u"b"_s};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("ansi") << QByteArray("\xC4rger\r\n") << QStringList{QStringLiteral("Ärger")};
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF\xC3\x84\r\nx") << QStringList{QStringLiteral("Ä"), u"x"_s};
    // The explicit length 12 keeps the zero bytes of the UTF-16 data.
    QTest::newRow("utf-16le bom") << QByteArray("\xFF\xFE\xC4\0\r\0\n\0x\0\n\0", 12)
                                  << QStringList{QStringLiteral("Ä"), u"x"_s};
}

void TestTextFile::readTextLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QTemporaryDir tmp;
    QVERIFY(WriteBytes(tmp.filePath(QStringLiteral("LIST.TXT")), bytes));
    // Starting from a non-empty list checks that ReadTextLines replaces the list instead of
    // appending to it.
    QStringList read{QStringLiteral("old content is replaced")};
    // The Windows path may differ in case from the file on disk.
    QVERIFY(ReadTextLines(tmp.path() + QStringLiteral("\\list.txt"), read));
    QCOMPARE(read, lines);
}

// A missing file and a folder both give false, and a failed read must not create the file.
void TestTextFile::readTextLinesMissing()
{
    QTemporaryDir tmp;
    QStringList lines;
    QVERIFY(!ReadTextLines(tmp.path() + QStringLiteral("\\none.txt"), lines));
    QVERIFY(!ReadTextLines(tmp.path(), lines)); // a folder is no text file
    QVERIFY(!QFile::exists(tmp.filePath(QStringLiteral("none.txt"))));
}

// Overwriting a longer file checks that it is truncated; each line ends with CR LF, the empty line
// stays, and a character outside the code page is written as '?'.
void TestTextFile::writeAnsiLines()
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("run.cmd"));
    QVERIFY(WriteBytes(file, QByteArray("a much longer old content that must vanish completely\r\n")));
    WriteAnsiLines(tmp.path() + QStringLiteral("\\RUN.cmd"), {QStringLiteral("@echo off"), QString(), QStringLiteral("rem Größe €ā")});
    QCOMPARE(ReadBytes(file), QByteArray("@echo off\r\n\r\nrem Gr\xF6\xDF" "e \x80?\r\n"));
    // An empty list still creates the file with zero bytes; a missing file would read as the
    // marker text instead.
    WriteAnsiLines(tmp.path() + QStringLiteral("\\empty.txt"), {});
    QCOMPARE(ReadBytes(tmp.filePath(QStringLiteral("empty.txt"))), QByteArray());
    // Nothing but the two files is left in the folder.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Each row gives the path below the share, whether the attempt must run without root rights, and
// the system reason text expected after the fixed message.
void TestTextFile::writeAnsiLinesFails_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<QString>("reason");
    const QString denied = QStringLiteral("Zugriff verweigert");
    // Names containing a wildcard character, ending in a dot or using a device name fail with
    // InvalidNameMessage.
    QTest::newRow("invalid name") << QStringLiteral("rw\\a?b.txt") << false << InvalidNameMessage;
    QTest::newRow("trailing dot") << QStringLiteral("rw\\abc.") << false << InvalidNameMessage;
    QTest::newRow("device name") << QStringLiteral("rw\\con.txt") << false << InvalidNameMessage;
    QTest::newRow("missing folder") << QStringLiteral("none\\x.txt") << false
                                    << QStringLiteral("Das System kann den angegebenen Pfad nicht finden");
    QTest::newRow("name of a folder") << QStringLiteral("rw\\sub") << false << denied;
    // A file without write permission is read-only even for root, as on Windows.
    QTest::newRow("read-only file") << QStringLiteral("rw\\locked.txt") << false << denied;
    // Folder permissions do not stop root, so these rows need an unprivileged run.
    QTest::newRow("read-only folder") << QStringLiteral("ro\\new.txt") << true << denied;
    QTest::newRow("read-only folder, existing file") << QStringLiteral("ro\\old.txt") << true << denied;
}

void TestTextFile::writeAnsiLinesFails()
{
    QFETCH(QString, relative);
    QFETCH(bool, unprivileged);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    QDir pc(tmp.filePath(QStringLiteral("PC01")));
    // The folder is created as PC01 but requested as pc01, so the share lookup is checked to
    // ignore letter case.
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("PC01/ro")) && pc.mkpath(QStringLiteral("rw/sub")));
    QVERIFY(WriteBytes(pc.filePath(QStringLiteral("ro/old.txt")), "old\r\n"));
    QVERIFY(WriteBytes(pc.filePath(QStringLiteral("rw/locked.txt")), "locked\r\n"));
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto enterable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(pc.filePath(QStringLiteral("rw/locked.txt")), readable));
    // The root and ro stay readable and enterable for everyone, so an unprivileged attempt can
    // reach them; only the owner may still write to the root.
    QVERIFY(QFile::setPermissions(tmp.path(), readable | enterable | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(pc.filePath(QStringLiteral("ro")), readable | enterable));
    // Snapshot of ro, so the test can later prove that no file appeared there.
    const QStringList before = QDir(pc.filePath(QStringLiteral("ro"))).entryList(QDir::Files | QDir::Hidden);

    SetUNCRoot(tmp.path());
    const QString windowsPath = QStringLiteral("\\\\pc01\\") + relative;
    const auto attempt = [&] { return WriteError(windowsPath, {QStringLiteral("new")}); };
    bool ran = true;
    // RunUnprivileged sets ran to false when it cannot drop root rights.
    const QString error = unprivileged ? RunUnprivileged(attempt, &ran) : attempt();
    // The root is restored before QSKIP, which leaves the function, so a skipped row still leaves
    // the default mapping in place.
    SetUNCRoot(DefaultUNCRoot);
    if (!ran)
        QSKIP("could not drop root rights");
    // Every failure is an EFCreateError that names the requested Windows path, not the host path.
    QCOMPARE(error, QStringLiteral("EFCreateError|Datei \"%1\" kann nicht erstellt werden. %2").arg(windowsPath, reason));
    // After a failure, the existing files keep their content, neither folder gains a file, and the
    // missing folder is not created.
    QCOMPARE(ReadBytes(pc.filePath(QStringLiteral("ro/old.txt"))), QByteArray("old\r\n"));
    QCOMPARE(ReadBytes(pc.filePath(QStringLiteral("rw/locked.txt"))), QByteArray("locked\r\n"));
    QCOMPARE(QDir(pc.filePath(QStringLiteral("ro"))).entryList(QDir::Files | QDir::Hidden), before);
    QCOMPARE(QDir(pc.filePath(QStringLiteral("rw"))).entryList(QDir::Files | QDir::Hidden), QStringList{u"locked.txt"_s});
    QVERIFY(!pc.exists(QStringLiteral("none")));
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
