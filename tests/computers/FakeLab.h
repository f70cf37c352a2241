#pragma once
// A small lab on the local disk: the program folder with its record folders and
// ClientUpdates, and an UNC root in which every lab computer is a folder holding
// its shares. Sets the shared state the way start-up does.

#include "app/GlobalVar.h"
#include "computers/ComputerList.h"
#include "platform/HostPath.h"
#include "util/NetDirTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class FakeLab {
public:
    FakeLab()
    {
        ResetGlobalVars();
        ComputerRows.clear();
        UserRows.clear();
        ComputerListView = {};
        SetNetDirCheck({});
        Prog = FDir.path() + QStringLiteral("/prog");
        Unc = FDir.path() + QStringLiteral("/unc");
        for (const QString &sub : {QStringLiteral("Computers"), QStringLiteral("Users"), QStringLiteral("ClientUpdates")})
            QDir().mkpath(Prog + QLatin1Char('/') + sub);
        QDir().mkpath(Unc);
        ProgramDir = Prog;
        ComputersDir = Prog + QStringLiteral("\\Computers");
        UsersDir = Prog + QStringLiteral("\\Users");
        ClientUpdatesDir = Prog + QStringLiteral("\\ClientUpdates");
        StatusFileRel = QStringLiteral("\\WORK\\QuendalStatus.ini");
        LocalDBsFileRel = QStringLiteral("\\WORK\\LocalDBs.ini");
        RoomClientORVAPath.fill(QStringLiteral("VURUREV_PGM"));
        RoomClientDBPath.fill(QStringLiteral("VURUREV_PGM\\LokalDBs"));
        for (int r = 0; r < RoomCount; ++r)
            RoomAttachDir[r] = RoomClientDBPath[r] + QStringLiteral("\\DBs2Attach");
        NetworkTimeout = 10000;
        SetUNCRoot(Unc);
    }
    ~FakeLab()
    {
        SetUNCRoot(DefaultUNCRoot);
        ComputerListView = {};
    }

    bool IsValid() const { return FDir.isValid(); }

    // Host path of a record file in ComputersDir (or UsersDir).
    QString ComputerRecord(const QString &fileName) const { return Prog + QStringLiteral("/Computers/") + fileName; }
    QString UserRecord(const QString &fileName) const { return Prog + QStringLiteral("/Users/") + fileName; }
    QString Updates(const QString &fileName) const { return Prog + QStringLiteral("/ClientUpdates/") + fileName; }
    // Host path inside a computer's default client folder.
    QString Client(const QString &computer, const QString &rest = QString()) const
    {
        return Unc + QLatin1Char('/') + computer + QStringLiteral("/VURUREV_PGM") +
               (rest.isEmpty() ? QString() : QString(QLatin1Char('/') + rest));
    }
    // Makes the computer reachable: its client share exists.
    QString AddComputer(const QString &computer) const
    {
        QDir().mkpath(Client(computer));
        return Client(computer);
    }

    // The lab the command tests share: records PC01..PC03 in room 1, PC01 and PC03
    // reachable, and the program's update and database folders set.
    void MakeCommandLab() const
    {
        for (const char *pc : {"PC01", "PC02", "PC03"})
            Write(ComputerRecord(QLatin1String(pc) + QStringLiteral(".ini")),
                  QStringLiteral("[%1]\r\nRoom=1\r\n").arg(QLatin1String(pc)).toLatin1());
        AddComputer(QStringLiteral("PC01"));
        AddComputer(QStringLiteral("PC03"));
        ClientDBsDir = Prog + QStringLiteral("\\ClientDBs");
        SoftwareUpdateDir = Prog + QStringLiteral("\\ORVAUpdate");
        DataUpdateDir = Prog + QStringLiteral("\\DataUpdate");
        RoomClientSchoolBookPath.fill(QStringLiteral("C$\\Users\\Public\\KEZData"));
    }

    static bool Write(const QString &hostPath, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(hostPath).path());
        QFile f(hostPath);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    static QByteArray Read(const QString &hostPath)
    {
        QFile f(hostPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A Windows executable with that file version ("" = without version resource),
    // made by the fixture script with a real toolchain.
    static bool MakePE(const QString &hostPath, const QString &version)
    {
        QDir().mkpath(QFileInfo(hostPath).path());
        QProcess p;
        p.start(QStringLiteral("bash"), {MakePEScript(), hostPath, version});
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    static QString MakePEScript()
    {
#ifdef LAB_SOURCE_DIR
        return QStringLiteral(LAB_SOURCE_DIR "/tests/fixtures/make_pe.sh");
#else
        // Benchmarks run from <build>/bin inside the source tree.
        return QCoreApplication::applicationDirPath() + QStringLiteral("/../../tests/fixtures/make_pe.sh");
#endif
    }

    QString Prog;
    QString Unc;

private:
    QTemporaryDir FDir;
};
