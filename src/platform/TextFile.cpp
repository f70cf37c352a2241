#include "platform/TextFile.h"

#include "platform/DryRun.h"
#include "platform/HostPath.h"
#include "platform/LabError.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QRandomGenerator>
#include <array>

namespace {
// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined map
// to the C1 control of the same number, as Windows converts them, so they survive
// a round trip.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char AnsiByte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (size_t i = 0; i < Cp1252High.size(); ++i) {
        if (Cp1252High[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);
const QByteArray Utf16LeBom("\xFF\xFE", 2);

// Windows' messages for the failures a file creation can meet.
const QString AccessDenied = QStringLiteral("Zugriff verweigert");
const QString PathNotFound = QStringLiteral("Das System kann den angegebenen Pfad nicht finden");
const QString DiskFull = QStringLiteral("Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden");
const QString NameTooLong = QStringLiteral("Der Dateiname oder die Erweiterung ist zu lang");
const QString WriteFault = QStringLiteral("Das System kann nicht auf das angegebene Gerät schreiben");

QString ReasonForErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return PathNotFound;
    case ENOSPC:
    case EDQUOT:
        return DiskFull;
    case ENAMETOOLONG:
        return NameTooLong;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return AccessDenied;
    default:
        return WriteFault;
    }
}

// Why the file cannot be replaced, told before trying; empty if nothing is known.
// A file without any write permission counts as read-only even for a user the
// host would let through, as a read-only file is on Windows.
QString KnownWriteBlocker(const QString &hostPath)
{
    if (hostPath.isEmpty())
        return PathNotFound;
    // Plain calls: this runs before every record write of a refresh.
    const QFileInfo target(hostPath);
    struct stat st {};
    if (::stat(QFile::encodeName(target.absolutePath()).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return PathNotFound;
    const QByteArray name = QFile::encodeName(hostPath);
    if (::stat(name.constData(), &st) != 0)
        return QString();
    if (S_ISDIR(st.st_mode))
        return AccessDenied;
    if (::access(name.constData(), W_OK) != 0 || !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        return AccessDenied;
    return QString();
}

// A new file beside the target with a name nobody uses, opened for writing.
// For a new file the kernel applies the umask to 0666; a replacement starts
// private and gets the old file's mode once written.
int CreateTempBeside(const QFileInfo &target, bool replacing, QByteArray &tempName)
{
    // Reached without links inside a share (see SafeFile.h).
    return OpenNewTempBeside(target.absoluteFilePath(), tempName, replacing ? 0600 : 0666).Release();
}

// Temporary file beside the target, then rename over it: a crash or a full disk
// leaves either the old or the new file, never a half-written one. No sync to disk
// per write: record files are written for every computer on every refresh.
AtomicWrite TryAtomicWrite(const QString &hostPath, const QByteArray &bytes,
                           const std::function<bool()> &stillCurrent, int &error)
{
    const QFileInfo target(hostPath);
    const QByteArray hostName = QFile::encodeName(hostPath);
    struct stat old {};
    const bool replacing = ::stat(hostName.constData(), &old) == 0;
    QByteArray temp;
    const int fd = CreateTempBeside(target, replacing, temp);
    if (fd < 0) {
        error = errno;
        return AtomicWrite::Failed;
    }
    if (replacing) {
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Not ours to give away: the file then belongs to whoever writes it, as any new file.
        }
        ::fchmod(fd, old.st_mode & 07777);
    }
    const bool written = WriteAll(fd, bytes, error);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        if (written)
            error = errno;
        ::unlink(temp.constData());
        return AtomicWrite::Failed;
    }
    if (stillCurrent && !stillCurrent()) {
        ::unlink(temp.constData());
        return AtomicWrite::Stale;
    }
    if (!ReplaceWithTemp(temp, hostPath)) {
        error = errno;
        ::unlink(temp.constData());
        return AtomicWrite::Failed;
    }
    return AtomicWrite::Written;
}
} // namespace

bool WriteAll(int fd, const QByteArray &bytes, int &error)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

QByteArray ToAnsi(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character beyond the BMP is one character and becomes one "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        out.append(AnsiByte(c.unicode()));
    }
    return out;
}

QString FromAnsi(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        d[i] = QChar((b >= 0x80 && b < 0xA0) ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

TextEncoding DetectEncoding(const QByteArray &bytes)
{
    if (bytes.startsWith(Utf16LeBom))
        return TextEncoding::Utf16LeBom;
    if (bytes.startsWith(Utf8Bom))
        return TextEncoding::Utf8Bom;
    return TextEncoding::Ansi;
}

QByteArray ByteOrderMark(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8Bom:
        return Utf8Bom;
    case TextEncoding::Utf16LeBom:
        return Utf16LeBom;
    case TextEncoding::Ansi:
        break;
    }
    return QByteArray();
}

QString DecodeAs(QByteArrayView bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8Bom:
        return QString::fromUtf8(bytes);
    case TextEncoding::Utf16LeBom: {
        // A trailing odd byte is no character; it is dropped from the text.
        QString out(bytes.size() / 2, Qt::Uninitialized);
        QChar *d = out.data();
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            d[i / 2] = QChar(char16_t(uchar(bytes.at(i)) | (uchar(bytes.at(i + 1)) << 8)));
        return out;
    }
    case TextEncoding::Ansi:
        break;
    }
    return FromAnsi(bytes);
}

QByteArray EncodeAs(const QString &text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8Bom:
        return text.toUtf8();
    case TextEncoding::Utf16LeBom: {
        QByteArray out;
        out.reserve(text.size() * 2);
        for (QChar c : text) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        return out;
    }
    case TextEncoding::Ansi:
        break;
    }
    return ToAnsi(text);
}

QString DecodeText(const QByteArray &bytes)
{
    const TextEncoding encoding = DetectEncoding(bytes);
    return DecodeAs(bytes.mid(ByteOrderMark(encoding).size()), encoding);
}

QByteArray EncodeText(const QString &text, TextEncoding encoding)
{
    return ByteOrderMark(encoding) + EncodeAs(text, encoding);
}

AtomicWrite ReplaceFileAtomic(const QString &hostPath, const QByteArray &bytes,
                              const std::function<bool()> &stillCurrent, QString *errorText)
{
    if (DryRunRecords(DryRunOperation::WriteFile, hostPath))
        return AtomicWrite::Written;
    QString reason = KnownWriteBlocker(hostPath);
    if (reason.isEmpty()) {
        int error = 0;
        const AtomicWrite result = TryAtomicWrite(hostPath, bytes, stillCurrent, error);
        if (result != AtomicWrite::Failed)
            return result;
        // The folder may have vanished or be unwritable; say so rather than a vaguer errno.
        reason = KnownWriteBlocker(hostPath);
        if (reason.isEmpty())
            reason = ReasonForErrno(error);
    }
    if (errorText)
        *errorText = reason;
    return AtomicWrite::Failed;
}

bool WriteFileAtomic(const QString &hostPath, const QByteArray &bytes, QString *errorText)
{
    return ReplaceFileAtomic(hostPath, bytes, {}, errorText) == AtomicWrite::Written;
}

void WriteAnsiLines(const QString &windowsPath, const QStringList &lines)
{
    const qsizetype cut = std::max(windowsPath.lastIndexOf(QLatin1Char('\\')), windowsPath.lastIndexOf(QLatin1Char('/')));
    const auto fail = [&](const QString &reason) {
        throw LabError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(windowsPath, reason),
                       ErrorClass::FCreate);
    };
    if (!IsValidWindowsName(windowsPath.mid(cut + 1)))
        fail(InvalidNameMessage);
    QByteArray bytes;
    for (const QString &line : lines) {
        // A line break inside a line would give a batch or script a line of its
        // own that nobody wrote, e.g. from a folder name.
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            fail(LineBreakInLineMessage);
        bytes += ToAnsi(line) + QByteArrayLiteral("\r\n");
    }
    QString reason;
    if (!WriteFileAtomic(HostPath(windowsPath), bytes, &reason))
        fail(reason);
}

bool ReadTextLines(const QString &windowsPath, QStringList &lines)
{
    QByteArray bytes;
    if (!ReadFileBytes(HostPath(windowsPath), bytes))
        return false;
    const QString text = DecodeText(bytes);
    lines.clear();
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
            ++end;
        lines.append(text.mid(start, end - start));
        if (end + 1 < text.size() && text.at(end) == QLatin1Char('\r') && text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return true;
}
