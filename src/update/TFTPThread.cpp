#include "update/TFTPThread.h"

#include "app/GlobalVar.h"
#include "platform/Executable.h"
#include "platform/FileSystem.h"
#include "platform/LabError.h"
#include "update/FtpClient.h"
#include "update/UpdateLogic.h"
#include "update/UpdateState.h"
#include "util/Tools.h"

#include <atomic>

namespace {
std::atomic<int> RunningWorkers{0};
} // namespace

std::shared_ptr<FtpClient> FTP1()
{
    static const std::shared_ptr<FtpClient> client = std::make_shared<FtpClient>();
    return client;
}

TFTPThread::TFTPThread(const QString &mode, UpdateSink *sink) : FMode(mode), FSink(sink), FFtp(FTP1())
{
    ++RunningWorkers;  // counted from creation, so that a waiting caller sees no gap
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

int TFTPThread::RunningCount()
{
    return RunningWorkers;
}

void TFTPThread::run()
{
    try {
        Execute(*FFtp);
    } catch (const std::exception &) {
        // update failures are silent: the run just ends here
    }
    --RunningWorkers;
}

void TFTPThread::Post(std::function<void(UpdateSink &)> change)
{
    UpdateSink *sink = FSink.data();
    if (sink)
        QMetaObject::invokeMethod(sink, [sink, change] { change(*sink); }, Qt::QueuedConnection);
}

bool EnsureConnected(FtpClient &ftp)
{
    bool connected = false;
    bool queryFailed = false;
    try {
        connected = ftp.Connected();
    } catch (const std::exception &) {
        queryFailed = true;
    }
    if (connected)
        return true;
    if (queryFailed) {
        try {
            ftp.Disconnect();
        } catch (const std::exception &) {
        }
    }
    ftp.Connect();
    try {
        return ftp.Connected();
    } catch (const std::exception &) {
        return false;
    }
}

void TFTPThread::Execute(FtpClient &ftp)
{
    ftp.SetPort(UpdateServerPort());
    ftp.SetPassword(UpdateServerPassword);
    ftp.SetUsername(UpdateServerUser);
    ftp.SetHost(UpdateServerHost());
    const bool usable = EnsureConnected(ftp);
    if (FMode == UpdateModeCheck) {
        if (usable)
            CheckRun(ftp);
    } else if (FMode == UpdateModeUpdate) {
        UpdateRun(ftp);
    }
}

void TFTPThread::CheckRun(FtpClient &ftp)
{
    ftp.ChangeDir(UpdateFolder);
    QStringList names;
    try {
        ftp.List(names);
    } catch (const std::exception &) {
        // a failed listing counts as what had arrived
    }
    PickNewestVersionFiles(names);
    SetUpdateFlags();
    if (UpdateCount == 0) {
        ftp.Disconnect();
        return;
    }
    ShowOffer(ftp);  // the connection stays open for the update run
}

void TFTPThread::ShowOffer(FtpClient &ftp)
{
    const UpdateFlags flags{OwnUpdateAvailable, DAVStarterUpdateAvailable, DAVNetStarterUpdateAvailable};
    const NewestVersionFiles newest{NewestOwnFileName, NewestDAVStarterFileName, NewestDAVNetStarterFileName};
    QList<qint64> sizes;
    for (const QString &file : FilesToDownload(flags, newest))
        sizes << ftp.Size(file);
    const UpdatePanelLayout layout =
        ComputeUpdatePanel(flags, newest, int(ExeBaseName.size()), SizeLine(SumSizes(sizes)));
    const bool autoStart = IsDAVStarterAutoStart(flags, DAVStarterFileName);
    Post([layout, autoStart](UpdateSink &s) {
        for (int i = 0; i < layout.Labels.size(); ++i)
            s.SetUpdateLabel(i + 1, layout.Labels.at(i));
        s.SetUpdatePanelHeight(layout.PanelHeight);
        s.SetUpdateBtnTop(layout.ButtonTop);
        if (autoStart)
            UpdateBtnClick(&s);
        else
            s.SetUpdatePanelVisible(true);
    });
}

void TFTPThread::UpdateRun(FtpClient &ftp)
{
    ftp.ChangeDir(UpdateFolder);
    if (DAVStarterUpdateAvailable)
        ftp.Get(NewestDAVStarterFileName, ClientUpdatesDir + QStringLiteral("\\DEZEVUROVE.exe"));
    if (DAVNetStarterUpdateAvailable) {
        const QString netStarter = ClientUpdatesDir + QStringLiteral("\\DEZEVUROVENetDBB.exe");
        ftp.Get(NewestDAVNetStarterFileName, netStarter);
        CopyFileOverwrite(netStarter, ClientUpdatesDir + QStringLiteral("\\DEZEVUROVENetDBH.exe"));
    }
    if (OwnUpdateAvailable)
        SelfReplacement(ftp);
    Post([](UpdateSink &s) {
        s.SetUpdatePanelHeight(UpdatePanelDesignHeight);
        s.SetUpdateBtnTop(UpdateBtnDesignTop);
        s.SetUpdatePanelVisible(false);
        s.SetUpdateBtnEnabled(true);
    });
}

// Windows lets a running program's file be renamed, not overwritten: the new
// build is fetched beside it and swapped in by two renames.
void TFTPThread::SelfReplacement(FtpClient &ftp)
{
    const QString exe = ProgramDir + QLatin1Char('\\') + ExeFileName;
    const QString newExe = ProgramDir + QLatin1Char('\\') + ExeBaseName + QStringLiteral("_new.exe");
    const QString oldExe = ProgramDir + QLatin1Char('\\') + ExeBaseName + QStringLiteral("_old.exe");
    try {
        ftp.Get(NewestOwnFileName, newExe);
    } catch (const LabError &e) {
        if (e.ClassName() == FtpErrorClass::Incomplete)
            return;  // never swap in a build that did not arrive whole
        throw;
    }
    if (!FileExists(newExe))
        return;
    MakeExecutable(newExe);
    if (FileExists(oldExe))
        DeleteFileAt(oldExe);
    RenamePath(exe, oldExe);
    if (!FileExists(oldExe))
        return;
    RenamePath(newExe, exe);
    if (!FileExists(exe))
        return;
    const qint64 before = CountRunningProcesses(ExeFileName);
    ShellOpen(FSink ? FSink->LaunchOwner() : nullptr, exe, QStringLiteral("Relaunched"));
    if (CountRunningProcesses(ExeFileName) == before + 1)
        Post([](UpdateSink &s) { s.StartCloseTimer(); });
}

TFTPThread *CheckForUpdate(UpdateSink *sink)
{
    OwnVersionFileName = ExeBaseName + OwnVersionDigits(OwnVersion) + QStringLiteral(".exe");
    UpdateMode = UpdateModeCheck;
    auto *worker = new TFTPThread(UpdateMode, sink);
    worker->start();
    return worker;
}

TFTPThread *UpdateBtnClick(UpdateSink *sink)
{
    sink->SetUpdateLabel(1, UpdateInProgressText);
    sink->SetUpdateBtnEnabled(false);
    UpdateMode = UpdateModeUpdate;
    auto *worker = new TFTPThread(UpdateMode, sink);
    worker->start();
    sink->RepaintNow();
    return worker;
}
