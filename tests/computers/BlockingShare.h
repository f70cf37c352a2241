#pragma once
// Computers that are switched off, for real: a FUSE file system (the fixture script
// tests/fixtures/blocking_share.py) in which every look-up inside a computer's
// folder blocks for a while and then finds nothing. A computer becomes one of them
// through a link <UNCRoot>/<name> -> <mount>/<name>. Where FUSE cannot be mounted
// (no /dev/fuse, no fusepy, no rights) SkipReason() says why.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

class BlockingShare {
public:
    explicit BlockingShare(double blockSeconds)
    {
        FMount = FDir.path() + QStringLiteral("/mnt");
        QDir().mkpath(FMount);
        const QString python = QStringLiteral("/usr/bin/python3");
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
            FSkip = QStringLiteral("no /dev/fuse on this host");
            return;
        }
        if (!QFileInfo::exists(python) || !QFileInfo::exists(Script())) {
            FSkip = QStringLiteral("no /usr/bin/python3 or no fixture script ") + Script();
            return;
        }
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(python, {Script(), FMount, QString::number(blockSeconds)});
        QElapsedTimer waited;
        waited.start();
        while (!IsMounted()) {
            if (FProcess.state() == QProcess::NotRunning || waited.elapsed() > 10000) {
                FProcess.waitForFinished(100);
                FSkip = QStringLiteral("FUSE mount failed: ") + QString::fromLocal8Bit(FProcess.readAll()).trimmed();
                Stop();
                return;
            }
            QThread::msleep(20);
        }
    }
    ~BlockingShare() { Stop(); }
    BlockingShare(const BlockingShare &) = delete;
    BlockingShare &operator=(const BlockingShare &) = delete;

    QString SkipReason() const { return FSkip; }

    // Makes computer under the host folder uncRoot one whose share blocks.
    bool AddComputer(const QString &uncRoot, const QString &computer) const
    {
        return FSkip.isEmpty() && QFile::link(FMount + QLatin1Char('/') + computer, uncRoot + QLatin1Char('/') + computer);
    }

    static QString Script()
    {
#ifdef LAB_SOURCE_DIR
        return QStringLiteral(LAB_SOURCE_DIR "/tests/fixtures/blocking_share.py");
#else
        return QCoreApplication::applicationDirPath() + QStringLiteral("/../../tests/fixtures/blocking_share.py");
#endif
    }

private:
    bool IsMounted() const
    {
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        if (!mounts.open(QIODevice::ReadOnly))
            return false;
        return mounts.readAll().contains(' ' + QFile::encodeName(FMount) + ' ');
    }

    void Stop()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        // Unmounting ends the script; look-ups still blocked then fail at once.
        for (const QStringList &command : {QStringList{QStringLiteral("umount"), QStringLiteral("-l"), FMount},
                                           QStringList{QStringLiteral("fusermount3"), QStringLiteral("-u"), QStringLiteral("-z"), FMount},
                                           QStringList{QStringLiteral("fusermount"), QStringLiteral("-u"), QStringLiteral("-z"), FMount}}) {
            if (!IsMounted())
                break;
            QProcess::execute(command.first(), command.mid(1));
        }
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill(); // the script this object started
            FProcess.waitForFinished(2000);
        }
    }

    QTemporaryDir FDir;
    QString FMount;
    QString FSkip;
    QProcess FProcess;
};
