/*
 * Wraps one libcurl easy handle as an FTP client. Each operation goes through Prepare (reset
 * options, set URL and login), then Run (perform and refresh the connected flag), then either its
 * result or Raise, which turns a curl code into a LabError. The remote folder is kept in FDir and
 * written into every URL by DirUrl and FileUrl, so curl changes folder itself on each operation.
 * Bounded write callbacks receive data inside curl and record overflow or failure in a struct that
 * the caller reads after Run. Get asks Size first, uses the answer as its byte limit and writes
 * through QSaveFile, so the local file changes only on commit.
 */
#include "update/FtpClient.h"

#include "platform/HostPath.h"
#include "platform/LabError.h"

#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <curl/curl.h>
#include <mutex>

namespace {
constexpr long AcceptTimeoutMs = 10000;  // wait for the server's active data connection
// Used both as the server response timeout and as the low-speed window: a transfer that moves less
// than 1 byte per second for this many seconds is ended.
constexpr long ReadTimeoutSeconds = 60;

// The write callbacks run inside libcurl, which is C: nothing may be thrown
// through it. A failure is noted for the caller and ends the transfer.

size_t Discard(char *, size_t size, size_t count, void *) noexcept
{
    // Reports every byte as taken so curl goes on; any other count would end the transfer with a
    // write error.
    return size * count;
}

// A name list, read up to its cap.
struct ListBuffer {
    // Never holds more than MaxNameListBytes.
    QByteArray Data;
    bool Cut = false;     // the cap was reached; the transfer was closed there
    bool Failed = false;  // out of memory
};

// Returning less than size*count makes curl end the transfer with a write error, which List
// ignores when Cut is set. Example: with 1000 bytes of room and a 4096-byte chunk, 1000 bytes are
// appended, Cut is set and 0 is returned.
size_t AppendListed(char *data, size_t size, size_t count, void *target) noexcept
{
    auto *list = static_cast<ListBuffer *>(target);
    const qint64 n = qint64(size * count);
    try {
        // Room can be 0 once the cap is reached exactly; the next non-empty chunk then appends
        // nothing and sets Cut.
        const qint64 room = MaxNameListBytes - list->Data.size();
        if (n > room) {
            list->Data.append(data, qsizetype(room));
            list->Cut = true;
            return 0;
        }
        list->Data.append(data, qsizetype(n));
        return size * count;
    } catch (...) {
        list->Failed = true;
        return 0;
    }
}

// A download, written up to its limit and never past it.
struct Download {
    // The QSaveFile of Get; not owned.
    QIODevice *Device = nullptr;
    // The size SIZE announced, or MaxDownloadBytes without one.
    qint64 Limit = 0;
    qint64 Written = 0;
    bool Exceeded = false;
    bool Failed = false;  // the local file could not be written
};

size_t WriteDownload(char *data, size_t size, size_t count, void *target) noexcept
{
    auto *d = static_cast<Download *>(target);
    const qint64 n = qint64(size * count);
    try {
        // Only the part of the chunk that still fits is written. Example: Limit 100, Written 90, a
        // 30-byte chunk: 10 bytes are written, Exceeded is set and 0 stops curl.
        const qint64 take = qMin(n, d->Limit - d->Written);
        // A short device write counts as failure; Get takes the reason from the device's
        // errorString.
        if (take > 0 && d->Device->write(data, take) != take) {
            d->Failed = true;
            return 0;
        }
        d->Written += take;
        if (take < n) {
            d->Exceeded = true;
            return 0;
        }
        return size * count;
    } catch (...) {
        d->Failed = true;
        return 0;
    }
}

// The server's replies of one operation, as the header callback gets them; kept
// up to a bound, since only the short reply to SIZE is wanted.
constexpr qsizetype MaxReplyBytes = 64 * 1024;

// A chunk that would pass MaxReplyBytes is dropped but still reported as taken, so the operation
// goes on; only a failed append ends it.
size_t KeepReplies(char *data, size_t size, size_t count, void *target) noexcept
{
    auto *replies = static_cast<QByteArray *>(target);
    const qsizetype n = qsizetype(size * count);
    try {
        if (replies->size() + n <= MaxReplyBytes)
            replies->append(data, n);
    } catch (...) {
        return 0;
    }
    return size * count;
}

// The size of a "213 <digits>" reply; -1 when there is none or it holds anything
// else (curl itself reads "213 -5" as 5 and "213 abc" as 0).
qint64 SizeFromReplies(const QByteArray &replies)
{
    // Every "213 " line overwrites size, so the last one decides, and a malformed last one gives
    // -1.
    qint64 size = -1;
    for (const QByteArray &line : replies.split('\n')) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        if (!text.startsWith("213 "))
            continue;
        const QByteArray digits = text.mid(4);
        // Only ASCII digits pass, so a sign, space or letter gives -1; toLongLong still catches
        // overflow, so 20 digits also give -1.
        bool ok = !digits.isEmpty()
            && std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; });
        const qint64 value = ok ? digits.toLongLong(&ok) : -1;
        size = ok ? value : -1;
    }
    return size;
}

bool HasControlCharacter(const QString &name)
{
    // Other_Control covers CR, LF, tab and the other C0 and C1 codes.
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Results that mean the data did not arrive whole (as opposed to a refused command).
bool IsBrokenTransfer(CURLcode rc)
{
    // Raise gives these codes FtpErrorClass::Incomplete and every other code FtpErrorClass::Ftp.
    switch (rc) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_WRITE_ERROR:
    case CURLE_GOT_NOTHING:
        return true;
    default:
        return false;
    }
}

// Each segment is encoded alone so "/" stays a separator, and empty segments from doubled or
// trailing slashes are dropped. A leading "%2F" makes curl start from the server root instead of
// the login folder. Example: "/pub/a b" gives "%2Fpub/a%20b".
QString EncodedPath(const QString &dir)
{
    QStringList parts;
    for (const QString &p : dir.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(p));
    const QString joined = parts.join(QLatin1Char('/'));
    return dir.startsWith(QLatin1Char('/')) ? QString(QStringLiteral("%2F") + joined) : joined;
}
} // namespace

FtpClient::FtpClient()
{
    // curl_global_init is run once for the process, on the first construction.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

FtpClient::~FtpClient()
{
    Disconnect();
}

CURL *FtpClient::Handle()
{
    // The handle is made on first use and again after Disconnect, so the next operation connects
    // and logs in anew.
    if (!FCurl)
        FCurl = curl_easy_init();
    if (!FCurl)
        throw LabError(QStringLiteral("FTP-Client kann nicht erzeugt werden."), FtpErrorClass::Ftp);
    return FCurl;
}

// Options of every operation; curl_easy_reset keeps the cached connection.
void FtpClient::Prepare(const QString &url)
{
    CURL *c = Handle();
    // Without the reset, callbacks, NOBODY or DIRLISTONLY of the previous operation would carry
    // into this one.
    curl_easy_reset(c);
    // Cleared so that Raise can tell whether curl wrote a message for this operation.
    FErrorBuffer[0] = 0;
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, FErrorBuffer);
    // curl copies string options, so the temporary UTF-8 buffers may end after the call.
    curl_easy_setopt(c, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, FUser.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, FPassword.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    // "-" asks for active mode on the control connection's own address; with EPRT off curl sends
    // PORT.
    curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPRT, 0L);
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, AcceptTimeoutMs);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, ReadTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, ReadTimeoutSeconds);
    // One CWD to the whole folder path, then the command on the file name alone.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 1L);
    // No signals for timeouts, as the client runs on worker threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);  // replies of NOBODY requests
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Discard);
}

void FtpClient::Perform(const char *operation)
{
    const int rc = Run();
    if (rc != CURLE_OK)
        Raise(rc, operation);
}

int FtpClient::Run()
{
    const CURLcode rc = curl_easy_perform(Handle());
    FConnected = true;  // so that Connected() asks the connection cache
    // When curl closed the connection after an error, the flag ends up false and the next
    // operation logs in again.
    FConnected = Connected();
    return rc;
}

void FtpClient::Raise(int rc, const char *operation)
{
    const CURLcode code = CURLcode(rc);
    const QString detail =
        FErrorBuffer[0] ? QString::fromUtf8(FErrorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
    throw LabError(QString::fromLatin1(operation) + QStringLiteral(": ") + detail,
                   IsBrokenTransfer(code) ? FtpErrorClass::Incomplete : FtpErrorClass::Ftp);
}

QString FtpClient::DirUrl() const
{
    const QString base = QStringLiteral("ftp://") + FHost + QLatin1Char(':') + QString::number(FPort) + QLatin1Char('/');
    const QString path = EncodedPath(FDir);
    return path.isEmpty() ? base : QString(base + path + QLatin1Char('/'));
}

QString FtpClient::FileUrl(const QString &file) const
{
    // The name is encoded whole, so a "/" in it does not act as a separator.
    return DirUrl() + QString::fromLatin1(QUrl::toPercentEncoding(file));
}

void FtpClient::Connect()
{
    // Any old connection and folder are dropped first, so Connect always logs in fresh in the
    // login folder; NOBODY limits it to login and CWD with no transfer.
    Disconnect();
    FDir.clear();
    Prepare(DirUrl());
    curl_easy_setopt(FCurl, CURLOPT_NOBODY, 1L);
    Perform("Connect");
}

bool FtpClient::Connected()
{
    if (!FCurl || !FConnected)
        return false;
    curl_socket_t socket = CURL_SOCKET_BAD;
    // CURL_SOCKET_BAD when curl keeps no connection open.
    if (curl_easy_getinfo(FCurl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK)
        return false;
    return socket != CURL_SOCKET_BAD;
}

void FtpClient::Disconnect()
{
    if (FCurl)
        curl_easy_cleanup(FCurl);  // sends QUIT on the cached connection
    FCurl = nullptr;
    FConnected = false;
}

void FtpClient::ChangeDir(const QString &dir)
{
    // A relative folder is appended to the current one; an absolute one, or any folder from the
    // login folder, is taken as given. Example: FDir "a" and "b" give "a/b"; "/x" gives "/x".
    const QString target = dir.startsWith(QLatin1Char('/')) || FDir.isEmpty() ? dir : QString(FDir + QLatin1Char('/') + dir);
    const QString previous = FDir;
    FDir = target;
    try {
        Prepare(DirUrl());
        curl_easy_setopt(FCurl, CURLOPT_NOBODY, 1L);
        Perform("CWD");
    } catch (...) {
        // On failure the last folder that worked stays in force for later operations.
        FDir = previous;
        throw;
    }
}

void FtpClient::List(QStringList &names)
{
    ListBuffer list;
    Prepare(DirUrl());
    // Makes curl send NLST, which gives bare names.
    curl_easy_setopt(FCurl, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, AppendListed);
    curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, &list);
    // Runs after Run whatever its result, so names that arrived before a failure are kept. When
    // Cut is set and no newline arrived at all, lastIndexOf gives -1 and everything is dropped.
    auto addNames = [&] {
        if (list.Cut)  // the last line may be a name cut in two
            list.Data.truncate(list.Data.lastIndexOf('\n') + 1);
        for (const QByteArray &line : list.Data.split('\n')) {
            const QByteArray bytes = line.endsWith('\r') ? line.chopped(1) : line;
            // Bytes that are not valid UTF-8 become replacement characters, not a failure.
            const QString name = QString::fromUtf8(bytes);
            if (!name.isEmpty() && !HasControlCharacter(name))
                names << name;
        }
    };
    const int rc = Run();
    addNames();
    if (list.Failed)
        throw LabError(QStringLiteral("NLST: Namensliste kann nicht gespeichert werden"), FtpErrorClass::Ftp);
    // With Cut set, the write error came from the cap on purpose and is not reported.
    if (rc != CURLE_OK && !list.Cut)
        Raise(rc, "NLST");
}

qint64 FtpClient::Size(const QString &file)
{
    QByteArray replies;
    Prepare(FileUrl(file));
    curl_easy_setopt(FCurl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(FCurl, CURLOPT_HEADERFUNCTION, KeepReplies);
    // Collects this operation's replies so SizeFromReplies can find the 213 line.
    curl_easy_setopt(FCurl, CURLOPT_HEADERDATA, &replies);
    const int rc = Run();
    if (rc == CURLE_REMOTE_FILE_NOT_FOUND)  // SIZE answered without 213
        return -1;
    if (rc != CURLE_OK)
        Raise(rc, "SIZE");
    // -1 when no valid 213 reply came.
    return SizeFromReplies(replies);
}

qint64 FtpClient::Get(const QString &remote, const QString &localWindowsPath, bool sizeRequired)
{
    // Opened before any network traffic, so a local file that cannot be created fails at once; the
    // target is replaced only by commit.
    QSaveFile target(HostPath(localWindowsPath));
    if (!target.open(QIODevice::WriteOnly))
        throw LabError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                           .arg(localWindowsPath, target.errorString()),
                       ErrorClass::FCreate);
    // Asked separately: curl's own SIZE before RETR would turn a server that
    // refuses SIZE (550) into a failed download.
    const qint64 announced = Size(remote);
    if (announced < 0 && sizeRequired)
        throw LabError(QStringLiteral("SIZE: der Server nennt keine Größe für %1").arg(remote),
                       FtpErrorClass::Refused);
    // Example: an announced 300 MiB passes the 256 MiB cap and is refused before RETR.
    if (announced > MaxDownloadBytes)
        throw LabError(QStringLiteral("SIZE: angekündigte Größe %1 Bytes über der Grenze von %2 Bytes")
                           .arg(announced)
                           .arg(MaxDownloadBytes),
                       FtpErrorClass::Refused);
    Download download;
    download.Device = &target;
    download.Limit = announced < 0 ? MaxDownloadBytes : announced;
    Prepare(FileUrl(remote));
    // Keeps curl from asking SIZE and relying on it; the size check against announced is made
    // below.
    curl_easy_setopt(FCurl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, WriteDownload);
    curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, &download);
    const int rc = Run();
    // Checked before rc: both Exceeded and Failed end curl with a write error, which Raise would
    // class as Incomplete.
    if (download.Exceeded) {
        target.cancelWriting();
        const QString sent = announced < 0
            ? QStringLiteral("RETR: der Server sendet ohne angekündigte Größe mehr als %1 Bytes")
            : QStringLiteral("RETR: der Server sendet mehr als die angekündigten %1 Bytes");
        throw LabError(sent.arg(download.Limit) + QStringLiteral("; nach %1 Bytes abgebrochen").arg(download.Written),
                       FtpErrorClass::Refused);
    }
    if (download.Failed) {
        // The reason is taken before cancelWriting.
        const QString reason = target.errorString();
        target.cancelWriting();
        throw LabError(QStringLiteral("Datei \"%1\" kann nicht geschrieben werden. %2").arg(localWindowsPath, reason),
                       ErrorClass::InOut);
    }
    if (rc != CURLE_OK) {
        target.cancelWriting();
        Raise(rc, "RETR");
    }
    // A transfer curl ended without error but short, e.g. 900 of 1000 bytes, counts as Incomplete.
    if (announced >= 0 && download.Written != announced) {
        target.cancelWriting();
        throw LabError(QStringLiteral("RETR: %1 von %2 Bytes empfangen").arg(download.Written).arg(announced),
                       FtpErrorClass::Incomplete);
    }
    // On a failed commit the old file stays as it was.
    if (!target.commit())
        throw LabError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                           .arg(localWindowsPath, target.errorString()),
                       ErrorClass::FCreate);
    return download.Written;
}
