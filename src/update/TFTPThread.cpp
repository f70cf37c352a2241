/*
 * Runs the update check and the update itself on a QThread that deletes itself when it finishes.
 * CheckForUpdate and UpdateBtnClick start a worker in a mode; run calls Execute, which sets the
 * server settings on the shared client from FTP1, connects, then either lists the update folder
 * and posts an offer, or downloads the flagged files and replaces the program. UpdateRun acts on
 * the update flags and newest file names left by the check. Changes to the window are queued to
 * the sink's thread through Post, and update results go to the action log.
 */
#include "update/TFTPThread.h"

#include "app/GlobalVar.h"
#include "platform/Executable.h"
#include "platform/FileSystem.h"
#include "platform/HostPath.h"
#include "platform/LabError.h"
#include "platform/NativeExecutable.h"
#include "update/FtpClient.h"
#include "update/UpdateLogic.h"
#include "update/UpdateState.h"
#include "util/ActionLog.h"
#include "util/Tools.h"

#include <atomic>

namespace {
// Raised in the constructor and lowered at the end of run; RunningCount reports it.
std::atomic<int> RunningWorkers{0};

const QString NetStarterB = QStringLiteral("DEZEVUROVENetDBB.exe");
const QString NetStarterH = QStringLiteral("DEZEVUROVENetDBH.exe");

void LogUpdate(const QString &target, const QString &result, const QString &detail)
{
    AppendActionLog(UpdateActionText, target, result, detail);
}

// Puts the replaced build back under the program's name, so that the program
// folder starts whatever became of the new one.
bool RestoreOldBuild(const QString &exe, const QString &oldExe)
{
    if (FileExists(exe))
        DeleteFileAt(exe);
    // The result tells whether the old build is back under the program's name; the caller logs
    // where it lies otherwise.
    return RenamePath(oldExe, exe);
}
} // namespace

std::shared_ptr<FtpClient> FTP1()
{
    // One client for the process, made on first call; workers share it, so the connection of a
    // check stays open for the update run.
    static const std::shared_ptr<FtpClient> client = std::make_shared<FtpClient>();
    return client;
}

TFTPThread::TFTPThread(const QString &mode, UpdateSink *sink) : FMode(mode), FSink(sink), FFtp(FTP1())
{
    ++RunningWorkers;  // counted from creation, so that a waiting caller sees no gap
    // The worker deletes itself, so a pointer returned by CheckForUpdate or UpdateBtnClick is not
    // to be used once it has finished.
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
    } catch (const std::exception &e) {
        // update failures are silent in the window: the run just ends here
        if (FMode == UpdateModeUpdate && !FFailureLogged) {
            const auto *lab = dynamic_cast<const LabError *>(&e);
            LogUpdate(UpdateServerHost(), ResultError, lab ? lab->Message() : QString::fromUtf8(e.what()));
        }
    }
    // Reached after the catch, so the count falls whether or not the run threw.
    --RunningWorkers;
}

void TFTPThread::Post(std::function<void(UpdateSink &)> change)
{
    UpdateSink *sink = FSink.data();
    // With no sink the change is dropped; otherwise the copied function runs later on the sink's
    // thread.
    if (sink)
        QMetaObject::invokeMethod(sink, [sink, change] { change(*sink); }, Qt::QueuedConnection);
}

// Reuses an open connection; a Connected query that threw is followed by a Disconnect before
// Connect. A failing Connect throws on to the caller.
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
    // FtpClient applies these at the next connect, so an open connection keeps the ones it was
    // made with.
    ftp.SetPort(UpdateServerPort());
    ftp.SetPassword(UpdateServerPassword);
    ftp.SetUsername(UpdateServerUser);
    ftp.SetHost(UpdateServerHost());
    const bool usable = EnsureConnected(ftp);
    // A check without connection just ends; the update run goes on regardless.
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
    // names holds whatever arrived, even after a failed listing.
    PickNewestVersionFiles(names);
    SetUpdateFlags();
    if (UpdateCount == 0) {
        // Nothing to offer: the connection is closed.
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
    // layout and autoStart are copied into the function, which runs on the sink's thread; with
    // auto start the update run begins at once instead of showing the panel.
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
    // Fetch rethrows, so a failed download ends the run before the later files and the panel reset
    // below.
    if (DAVStarterUpdateAvailable)
        Fetch(ftp, NewestDAVStarterFileName, ClientUpdatesDir + QStringLiteral("\\DEZEVUROVE.exe"));
    if (DAVNetStarterUpdateAvailable) {
        const QString netStarter = ClientUpdatesDir + QLatin1Char('\\') + NetStarterB;
        Fetch(ftp, NewestDAVNetStarterFileName, netStarter);
        // The net starter is fetched once under NetStarterB and copied to NetStarterH.
        if (CopyFileOverwrite(netStarter, ClientUpdatesDir + QLatin1Char('\\') + NetStarterH))
            LogUpdate(NetStarterH, ResultDone, QStringLiteral("Kopie von ") + NetStarterB);
        else
            LogUpdate(NetStarterH, ResultError, QStringLiteral("kann nicht aus %1 kopiert werden").arg(NetStarterB));
    }
    if (OwnUpdateAvailable)
        SelfReplacement(ftp);
    // Resets the panel to its design layout once every download succeeded.
    Post([](UpdateSink &s) {
        s.SetUpdatePanelHeight(UpdatePanelDesignHeight);
        s.SetUpdateBtnTop(UpdateBtnDesignTop);
        s.SetUpdatePanelVisible(false);
        s.SetUpdateBtnEnabled(true);
    });
}

qint64 TFTPThread::Fetch(FtpClient &ftp, const QString &remote, const QString &local, bool sizeRequired)
{
    try {
        const qint64 bytes = ftp.Get(remote, local, sizeRequired);
        LogUpdate(remote, ResultDone, QStringLiteral("geladen nach %1 (%2 Bytes)").arg(local).arg(bytes));
        return bytes;
    } catch (const LabError &e) {
        LogFailure(remote, e.Message());
        throw;
    }
}

void TFTPThread::LogFailure(const QString &target, const QString &reason)
{
    LogUpdate(target, ResultError, reason);
    FFailureLogged = true;
}

// Windows lets a running program's file be renamed, not overwritten: the new
// build is fetched beside it and swapped in by two renames. Only a build whose
// size the server announced and delivered, and that this host can run, is
// swapped in; one that then does not start is swapped out again.
void TFTPThread::SelfReplacement(FtpClient &ftp)
{
    const QString exe = ProgramDir + QLatin1Char('\\') + ExeFileName;
    const QString newExe = ProgramDir + QLatin1Char('\\') + ExeBaseName + QStringLiteral("_new.exe");
    const QString oldExe = ProgramDir + QLatin1Char('\\') + ExeBaseName + QStringLiteral("_old.exe");
    try {
        Fetch(ftp, NewestOwnFileName, newExe, true);
    } catch (const LabError &e) {
        // Already logged by Fetch; any other failure goes on to run.
        if (e.ClassName() == FtpErrorClass::Incomplete || e.ClassName() == FtpErrorClass::Refused)
            return;  // never swap in a build that did not arrive as announced
        throw;
    }
    if (!FileExists(newExe))
        return;
    // A file this host cannot run is deleted before anything is renamed.
    if (!IsNativeExecutable(HostPath(newExe))) {
        DeleteFileAt(newExe);
        LogFailure(NewestOwnFileName, QStringLiteral("keine ausführbare Datei für diese Plattform; gelöscht"));
        return;
    }
    MakeExecutable(newExe);
    if (FileExists(oldExe))
        DeleteFileAt(oldExe);
    RenamePath(exe, oldExe);
    // Success is judged by oldExe existing, not by the rename's result.
    if (!FileExists(oldExe)) {
        LogFailure(ExeFileName, QStringLiteral("kann nicht in %1 umbenannt werden").arg(oldExe));
        return;
    }
    RenamePath(newExe, exe);
    qint64 before = 0;
    bool started = false;
    if (FileExists(exe)) {
        // Counted before the start: one more running process afterwards, e.g. 1 then 2, shows the
        // new build runs.
        before = CountRunningProcesses(ExeFileName);
        started = ShellOpen(FSink ? FSink->LaunchOwner() : nullptr, exe, QStringLiteral("Relaunched"))
            && CountRunningProcesses(ExeFileName) == before + 1;
    }
    if (!started) {
        const bool restored = RestoreOldBuild(exe, oldExe);
        LogFailure(ExeFileName, NewestOwnFileName
                       + (restored ? QStringLiteral(" startet nicht; bisherige Version wiederhergestellt")
                                   : QStringLiteral(" startet nicht; bisherige Version liegt als %1").arg(oldExe)));
        return;
    }
    LogUpdate(ExeFileName, ResultDone, QStringLiteral("durch %1 ersetzt und neu gestartet").arg(NewestOwnFileName));
    // The close timer ends this old process once the new one has started.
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
    // Changes the window directly, so this runs on the sink's thread, as Post's functions do.
    sink->SetUpdateLabel(1, UpdateInProgressText);
    sink->SetUpdateBtnEnabled(false);
    UpdateMode = UpdateModeUpdate;
    auto *worker = new TFTPThread(UpdateMode, sink);
    worker->start();
    sink->RepaintNow();
    return worker;
}
