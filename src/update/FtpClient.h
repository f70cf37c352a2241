#pragma once
#include <QString>
#include <QStringList>

typedef void CURL;

// Error classes of the FTP client. A transfer that broke off or delivered fewer
// bytes than the server announced carries its own class, so that a caller can
// tell it apart from a refused command; so does a download the client refused
// because the server's size is missing, too large or exceeded.
namespace FtpErrorClass {
inline const QString Ftp = QStringLiteral("EFtpError");
inline const QString Incomplete = QStringLiteral("EFtpIncompleteDownload");
inline const QString Refused = QStringLiteral("EFtpDownloadRefused");
} // namespace FtpErrorClass

// The server is not trusted: no download writes more than this, announced or not,
// and a name list is read up to this much text.
inline constexpr qint64 MaxDownloadBytes = qint64(256) * 1024 * 1024;
inline constexpr qint64 MaxNameListBytes = qint64(1024) * 1024;

// The update server's FTP client: one control connection that is kept between
// operations (IPv4, binary, active data connections, no proxy). Every operation
// connects and logs in by itself when the connection is not open. Failures raise
// LabError. Used by one thread at a time.
class FtpClient {
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    // Applied to the next connect.
    void SetHost(const QString &host) { FHost = host; }
    void SetPort(int port) { FPort = port; }
    void SetUsername(const QString &user) { FUser = user; }
    void SetPassword(const QString &password) { FPassword = password; }

    void Connect();      // USER/PASS; fails when unreachable or refused
    bool Connected();    // the control connection is open
    void Disconnect();   // QUIT and close; harmless when not connected

    void ChangeDir(const QString &dir);           // CWD; fails for a missing folder
    // NLST; adds what arrived, then fails on error. After MaxNameListBytes of text
    // the transfer is closed and the whole names read so far are added. Names with
    // control characters are left out.
    void List(QStringList &names);
    qint64 Size(const QString &file);             // SIZE; -1 when the server gives none
    // RETR into a local file (Windows path). The file is replaced only by a
    // complete download; on any failure it stays as it was. Writes at most the
    // size SIZE announced, at most MaxDownloadBytes without one; with
    // sizeRequired a file without announced size is not fetched. Returns the size.
    qint64 Get(const QString &remote, const QString &localWindowsPath, bool sizeRequired = false);

private:
    CURL *Handle();
    void Prepare(const QString &url);
    void Perform(const char *operation);
    int Run();  // CURLcode of one transfer; keeps the connected flag current
    [[noreturn]] void Raise(int rc, const char *operation);
    QString DirUrl() const;
    QString FileUrl(const QString &file) const;

    CURL *FCurl = nullptr;
    QString FHost;
    int FPort = 21;
    QString FUser;
    QString FPassword;
    QString FDir;  // remote folder of the next operation; empty = login folder
    bool FConnected = false;
    char FErrorBuffer[256] = {};
};
