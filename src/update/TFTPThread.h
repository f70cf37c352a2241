#pragma once
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

#include "update/UpdateSink.h"

class FtpClient;

// The update worker: carries out the check run or the update run, according to
// the UpdateMode it was started with, on the kept client FTP1(). Started running
// by CheckForUpdate/UpdateBtnClick; nobody waits for it, it deletes itself.
class TFTPThread : public QThread {
    Q_OBJECT
public:
    TFTPThread(const QString &mode, UpdateSink *sink);

    // Workers that have not yet ended their run (tests wait for zero).
    static int RunningCount();

protected:
    void run() override;

private:
    void Execute(FtpClient &ftp);
    void CheckRun(FtpClient &ftp);
    void ShowOffer(FtpClient &ftp);
    void UpdateRun(FtpClient &ftp);
    void SelfReplacement(FtpClient &ftp);
    // Get with an action-log line for the file, done or failed.
    qint64 Fetch(FtpClient &ftp, const QString &remote, const QString &local, bool sizeRequired = false);
    void LogFailure(const QString &target, const QString &reason);
    void Post(std::function<void(UpdateSink &)> change);

    const QString FMode;
    QPointer<UpdateSink> FSink;
    std::shared_ptr<FtpClient> FFtp;
    bool FFailureLogged = false;  // the run's failure is in the action log already
};

// The one FTP client of the program; successive runs reuse its connection.
std::shared_ptr<FtpClient> FTP1();

// Connection usable? Reconnects (with login) when it is not; a failing connect raises.
bool EnsureConnected(FtpClient &ftp);

// Start-up entry: computes OwnVersionFileName and starts the check run.
TFTPThread *CheckForUpdate(UpdateSink *sink);
// The button's click (and the check run's auto-start): shows the progress text,
// disables the button, starts the update run and repaints at once.
TFTPThread *UpdateBtnClick(UpdateSink *sink);
