#include "update/FtpClient.h"

#include "platform/HostPath.h"
#include "platform/LabError.h"

#include <QSaveFile>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace {
constexpr long AcceptTimeoutMs = 10000;  // wait for the server's active data connection
constexpr long ReadTimeoutSeconds = 60;

size_t AppendToArray(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
    return size * count;
}

size_t Discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

size_t WriteToDevice(char *data, size_t size, size_t count, void *target)
{
    const qint64 n = qint64(size * count);
    return static_cast<QIODevice *>(target)->write(data, n) == n ? size * count : 0;
}

// Results that mean the data did not arrive whole (as opposed to a refused command).
bool IsBrokenTransfer(CURLcode rc)
{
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
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

FtpClient::~FtpClient()
{
    Disconnect();
}

CURL *FtpClient::Handle()
{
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
    curl_easy_reset(c);
    FErrorBuffer[0] = 0;
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, FErrorBuffer);
    curl_easy_setopt(c, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, FUser.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, FPassword.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPRT, 0L);
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, AcceptTimeoutMs);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, ReadTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, ReadTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 1L);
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
    return DirUrl() + QString::fromLatin1(QUrl::toPercentEncoding(file));
}

void FtpClient::Connect()
{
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
    const QString target = dir.startsWith(QLatin1Char('/')) || FDir.isEmpty() ? dir : QString(FDir + QLatin1Char('/') + dir);
    const QString previous = FDir;
    FDir = target;
    try {
        Prepare(DirUrl());
        curl_easy_setopt(FCurl, CURLOPT_NOBODY, 1L);
        Perform("CWD");
    } catch (...) {
        FDir = previous;
        throw;
    }
}

void FtpClient::List(QStringList &names)
{
    QByteArray data;
    Prepare(DirUrl());
    curl_easy_setopt(FCurl, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, AppendToArray);
    curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, &data);
    auto addNames = [&] {
        for (const QByteArray &line : data.split('\n')) {
            const QByteArray name = line.endsWith('\r') ? line.chopped(1) : line;
            if (!name.isEmpty())
                names << QString::fromUtf8(name);
        }
    };
    try {
        Perform("NLST");
    } catch (...) {
        addNames();
        throw;
    }
    addNames();
}

qint64 FtpClient::Size(const QString &file)
{
    Prepare(FileUrl(file));
    curl_easy_setopt(FCurl, CURLOPT_NOBODY, 1L);
    const int rc = Run();
    if (rc == CURLE_REMOTE_FILE_NOT_FOUND)  // SIZE answered without 213
        return -1;
    if (rc != CURLE_OK)
        Raise(rc, "SIZE");
    curl_off_t size = -1;
    curl_easy_getinfo(FCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return qint64(size);
}

void FtpClient::Get(const QString &remote, const QString &localWindowsPath)
{
    QSaveFile target(HostPath(localWindowsPath));
    if (!target.open(QIODevice::WriteOnly))
        throw LabError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                           .arg(localWindowsPath, target.errorString()),
                       ErrorClass::FCreate);
    // Asked separately: curl's own SIZE before RETR would turn a server that
    // refuses SIZE (550) into a failed download.
    const qint64 announced = Size(remote);
    Prepare(FileUrl(remote));
    curl_easy_setopt(FCurl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, WriteToDevice);
    curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, static_cast<QIODevice *>(&target));
    const int rc = Run();
    if (rc != CURLE_OK) {
        target.cancelWriting();
        Raise(rc, "RETR");
    }
    if (announced >= 0 && target.size() != announced) {
        target.cancelWriting();
        throw LabError(QStringLiteral("RETR: %1 von %2 Bytes empfangen").arg(target.size()).arg(announced),
                       FtpErrorClass::Incomplete);
    }
    if (!target.commit())
        throw LabError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                           .arg(localWindowsPath, target.errorString()),
                       ErrorClass::FCreate);
}
