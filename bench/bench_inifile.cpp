// Repeated reads of an unchanged 2,500-line INI file, as the computer list does
// on every refresh. Prints the time of 500 reads.
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {
void Measure(const char *label, const IniFile &ini, int reads)
{
    QElapsedTimer timer;
    timer.start();
    int found = 0;
    for (int i = 0; i < reads; ++i) {
        const QString key = QStringLiteral("Key%1").arg((i * 37) % 500);
        found += !ini.ReadString(QStringLiteral("Section%1").arg(i % 5), key, QString()).isEmpty();
    }
    std::printf("%s: %d reads in %.2f ms (%d found)\n", label, reads, timer.nsecsElapsed() / 1e6, found);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    QByteArray content;
    for (int s = 0; s < 5; ++s) {
        content += "[Section" + QByteArray::number(s) + "]\r\n";
        for (int k = 0; k < 499; ++k)
            content += "Key" + QByteArray::number(k) + "=Value of key " + QByteArray::number(k) + "\r\n";
    }
    QFile file(tmp.filePath(QStringLiteral("Big.ini")));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return 1;
    file.close();
    const IniFile ini(tmp.path() + QStringLiteral("\\Big.ini"));
    Measure("fresh file (checked byte for byte)", ini, 500);
    Measure("fresh file, again", ini, 500);
    // Old enough that its time stamps tell every change: served from memory.
    QThread::msleep(1100);
    Measure("settled file", ini, 500);
    return 0;
}
