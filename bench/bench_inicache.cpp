// Memory of the INI cache: one key read from each of 300 different 512 KB INI
// files (150 MB of INI text). Target: peak RSS below 150 MB. Yardstick, measured
// in the same run: the peak RSS of the same reads done with inih, which keeps
// nothing. Each phase's peak is measured on its own (the peak is reset between).
#include "platform/IniCache.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {
constexpr int Files = 300;
// A floor rather than an exact size: MakeIni checks it only between whole sections of 100 keys, so
// each file ends somewhat above 512 KB.
constexpr qsizetype FileSize = 512 * 1024;
constexpr double TargetMb = 150;

[[noreturn]] void SetUpFailed(const char *what)
{
    std::fprintf(stderr, "bench_inicache: set-up failed: %s\n", what);
    std::exit(2);
}

// Peak resident memory since the last reset, in MB.
double PeakRssMb()
{
    // VmHWM is the peak resident set, reported in kB; a line such as "VmHWM:   12288 kB" gives
    // 12288 / 1024 = 12.0 MB.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        SetUpFailed("cannot read /proc/self/status");
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    // SetUpFailed never returns, so no value is needed after the loop.
    SetUpFailed("no VmHWM in /proc/self/status");
}

void ResetPeakRss()
{
    // Writing "5" to clear_refs resets VmHWM to the current RSS, so the next reading covers only
    // what follows.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        SetUpFailed("cannot reset the peak RSS (/proc/self/clear_refs)");
}

QByteArray MakeIni(int number)
{
    QByteArray out;
    out.reserve(FileSize + 64);
    for (int s = 0; out.size() < FileSize; ++s) {
        out += "[Section" + QByteArray::number(s) + "]\r\n";
        for (int k = 0; k < 100; ++k)
            out += "Key" + QByteArray::number(k) + "=value " + QByteArray::number(k) + " of file "
                + QByteArray::number(number) + "\r\n";
    }
    // The wanted key comes after every other line, so a reader that stops at the first match still
    // passes over the whole file.
    out += "[Wanted]\r\nNumber=" + QByteArray::number(number) + "\r\n";
    return out;
}

struct Query {
    std::string Value;
};

int Handler(void *user, const char *section, const char *name, const char *value)
{
    if (strcasecmp(section, "Wanted") == 0 && strcasecmp(name, "Number") == 0)
        static_cast<Query *>(user)->Value = value;
    // Returning nonzero keeps inih parsing; zero would make ini_parse report an error for that
    // line.
    return 1;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        SetUpFailed("no temporary folder");
    for (int n = 0; n < Files; ++n) {
        QFile f(tmp.filePath(QStringLiteral("f%1.ini").arg(n)));
        const QByteArray bytes = MakeIni(n);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            SetUpFailed("cannot write the INI files");
    }

    // Reset here so the inih peak excludes the buffers used while writing the files.
    ResetPeakRss();
    for (int n = 0; n < Files; ++n) {
        Query query;
        const QByteArray path = QFile::encodeName(tmp.filePath(QStringLiteral("f%1.ini").arg(n)));
        if (ini_parse(path.constData(), Handler, &query) != 0 || query.Value != std::to_string(n))
            SetUpFailed("inih read a wrong value");
    }
    const double inih = PeakRssMb();

    // Reset again so the program's peak does not inherit the inih phase's high-water mark.
    ResetPeakRss();
    for (int n = 0; n < Files; ++n) {
        // Each IniFile is built from a path joined with a backslash and lives for one iteration
        // only, so any memory still held afterwards belongs to the cache.
        const IniFile ini(tmp.path() + QStringLiteral("\\f%1.ini").arg(n));
        if (ini.ReadString(QStringLiteral("Wanted"), QStringLiteral("Number"), QString()) != QString::number(n))
            SetUpFailed("the program read a wrong value");
    }
    const double ours = PeakRssMb();
    // Only the program's peak decides the exit code; the inih figure and the ratio are printed for
    // comparison.
    const bool ok = ours < TargetMb;
    std::printf("one key from each of %d files of 512 KB: peak RSS %.1f MB (target < %.0f MB), "
                "inih %.1f MB, ratio %.2f; cache holds %.1f MB (bound %.0f MB) %s\n",
                Files, ours, TargetMb, inih, ours / inih, IniCacheCost() / 1048576.0, IniCacheBudget / 1048576.0,
                ok ? "ok" : "MISSED");
    return ok ? 0 : 1;
}
