#include "support_ftpserver.h"

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

FtpTestServer::~FtpTestServer()
{
    Stop();
}

bool FtpTestServer::Start(const QString &root, const QString &user, const QString &password,
                          const QStringList &extraArgs)
{
    const QString script = QStringLiteral(LAB_SOURCE_DIR "/tests/update/ftpserver.py");
    FProcess.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{script, QStringLiteral("--root"), root, QStringLiteral("--user"), user,
                               QStringLiteral("--password"), password}
                       + extraArgs);
    // Each wait gives up after ten seconds, and Start then returns false.
    if (!FProcess.waitForStarted(10000))
        return false;
    while (!FProcess.canReadLine()) {
        if (!FProcess.waitForReadyRead(10000))
            return false;
    }
    // A line that is not a number converts to 0, so Start reports failure.
    FPort = FProcess.readLine().trimmed().toInt();
    return FPort > 0;
}

void FtpTestServer::Stop()
{
    // Returns at once if the process never started or has already ended, so the destructor may
    // follow an explicit Stop.
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.kill();
    FProcess.waitForFinished(5000);
}

QString FtpTestServer::Log()
{
    // the server logs asynchronously: take what comes until it falls quiet
    do
        FLog += QString::fromUtf8(FProcess.readAllStandardError());
    while (FProcess.state() == QProcess::Running && FProcess.waitForReadyRead(300));
    FLog += QString::fromUtf8(FProcess.readAllStandardError());
    return FLog;
}

int FtpTestServer::LoginCount()
{
    return int(Log().count(QStringLiteral(" logged in.")));
}

// Returns 0 if the bind or the address lookup fails.
int UnusedLocalPort()
{
    // bind to port 0, read the port the system chose, close again
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

void UseUpdateServer(int port)
{
    qputenv("LABMANAGER_UPDATE_HOST", "127.0.0.1");
    // Overrides any earlier setting, including the refused port that FormFixture sets.
    qputenv("LABMANAGER_UPDATE_PORT", QByteArray::number(port));
}
