#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

// A real FTP server (pyftpdlib under Debian's /usr/bin/python3) on 127.0.0.1 and
// a free port, serving root for one account. Stopped when the object goes.
class FtpTestServer {
public:
    FtpTestServer() = default;
    ~FtpTestServer();

    // extraArgs: the fault switches of ftpserver.py (--truncate, --send, --nosize,
    // --size, --list-before, --list-endless; see its header).
    bool Start(const QString &root, const QString &user, const QString &password,
               const QStringList &extraArgs = {});
    void Stop();
    int Port() const { return FPort; }
    // Server log lines so far (pyftpdlib logs every command and login).
    QString Log();
    int LoginCount();

private:
    QProcess FProcess;
    int FPort = 0;
    QString FLog;
};

// A port on 127.0.0.1 on which nothing listens.
int UnusedLocalPort();

// Points the update module at the server: LABMANAGER_UPDATE_HOST/PORT.
void UseUpdateServer(int port);
