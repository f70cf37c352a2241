// Start-up fill of the server database list: 500 database folders checked against
// a KEZ.INI of 500 entries plus 2,000 other lines (the file is consulted once per
// row), then the registry rewritten. Target: under 100 ms.
#include "app/GlobalVar.h"
#include "db/DatabaseLists.h"
#include "util/Tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

static QByteArray MakeKez()
{
    QByteArray kez = "[KEZ\\KEZSETUPINFO]\r\nDBINSTANCE=SRV\\SQLEXPRESS\r\n";
    for (int s = 0; s < 20; ++s) {
        kez += "[Section" + QByteArray::number(s) + "]\r\n";
        for (int k = 0; k < 99; ++k)
            kez += "Key" + QByteArray::number(k) + "=some value of the suite " + QByteArray::number(s * k) + "\r\n";
    }
    kez += "[KEZ\\ALIASNAMES]\r\n";
    for (int i = 0; i < 500; ++i)
        kez += "ALIAS" + QByteArray::number(i) + "=SRV\\SQLEXPRESS:Datenbank_" + QByteArray::number(i * 2) + "\r\n";
    return kez;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString servers = tmp.path() + QStringLiteral("/ServerDBs");
    for (int i = 0; i < 500; ++i)
        QDir().mkpath(servers + QStringLiteral("/Datenbank_") + QString::number(i));
    const QString kezPath = tmp.path() + QStringLiteral("/KEZ.INI");
    const QByteArray kez = MakeKez();
    QList<qint64> runs;
    for (int run = 0; run < 7; ++run) {
        QFile f(kezPath);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(kez);
        f.close();
        QElapsedTimer t;
        t.start();
        QStringList allowed;
        for (const QString &name : ReadDatabaseFolders(servers)) {
            if (IsAliasListed(name, kezPath))
                allowed << name;
        }
        WriteAliasNames(allowed, kezPath);
        runs << t.nsecsElapsed() / 1000;
        if (allowed.size() != 250)
            return std::fprintf(stderr, "unexpected allowed count %d\n", int(allowed.size())), 2;
    }
    std::sort(runs.begin(), runs.end());
    std::printf("start-up fill of 500 server databases: median %.1f ms (min %.1f, max %.1f) target < 100 ms\n",
                runs[3] / 1000.0, runs.first() / 1000.0, runs.last() / 1000.0);
    return runs[3] < 100000 ? 0 : 1;
}
