// INI reading and writing against two plain parsers, measured in the same run:
//  - cold read: one key from a 1,000 / 100,000-line file that changed since the
//    last read, against inih parsing the file for that key (target <= 1.5x);
//  - cached read: one key from an unchanged file at a 6-part path, against one
//    stat() of that path (target <= 3x);
//  - write: one key into a 10,000-line file, against SimpleIni loading the file,
//    setting the key, saving to a temporary file and renaming it (target <= 1.5x).
// Every run of either side is checked for the value it must give; any wrong value
// or failed set-up ends the program with exit code 2.
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#define SI_CONVERT_ICU
#include <SimpleIni.h>
#include <ini.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {
[[noreturn]] void SetUpFailed(const char *what)
{
    std::fprintf(stderr, "bench_inifile: set-up failed: %s\n", what);
    std::exit(2);
}

constexpr int KeysPerSection = 100;

// lines lines in sections of 100 keys; the wanted key sits in the last section.
QByteArray MakeIni(int lines, char variant)
{
    QByteArray out;
    out.reserve(lines * 40);
    const int sections = std::max(1, lines / (KeysPerSection + 1));
    for (int s = 0; s < sections; ++s) {
        out += "[Section" + QByteArray::number(s) + "]\r\n";
        for (int k = 0; k < KeysPerSection; ++k) {
            out += "Key" + QByteArray::number(k) + "=Value of key " + QByteArray::number(k) + " in section "
                + QByteArray::number(s);
            if (s == sections - 1 && k == KeysPerSection / 2)
                out += variant;
            out += "\r\n";
        }
    }
    return out;
}

QByteArray LastSection(int lines)
{
    return "Section" + QByteArray::number(std::max(1, lines / (KeysPerSection + 1)) - 1);
}

void Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        SetUpFailed("cannot write the INI file");
}

struct InihQuery {
    const char *Section;
    const char *Key;
    std::string Value;
    bool Found = false;
};

int InihHandler(void *user, const char *section, const char *name, const char *value)
{
    auto *q = static_cast<InihQuery *>(user);
    if (!q->Found && strcasecmp(section, q->Section) == 0 && strcasecmp(name, q->Key) == 0) {
        q->Value = value;
        q->Found = true;
    }
    return 1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool Report(const char *what, double program, const char *yardstickName, double yardstick, double target)
{
    const double ratio = program / yardstick;
    const bool ok = ratio <= target;
    std::printf("%-44s %9.2f us   %-28s %9.2f us   ratio %5.2f (target <= %.1f) %s\n", what, program / 1000.0,
                yardstickName, yardstick / 1000.0, ratio, target, ok ? "ok" : "MISSED");
    return ok;
}

// Medians of interleaved runs, so that both sides see the same machine load.
bool ColdRead(const QString &dir, int lines, int runs)
{
    const QString host = dir + QStringLiteral("/cold") + QString::number(lines) + QStringLiteral(".ini");
    const QString windows = dir + QStringLiteral("\\cold") + QString::number(lines) + QStringLiteral(".ini");
    const QByteArray section = LastSection(lines);
    const QString sectionText = QString::fromLatin1(section);
    const QByteArray hostBytes = QFile::encodeName(host);
    std::vector<double> ours;
    std::vector<double> inih;
    for (int run = 0; run < runs; ++run) {
        const char variant = char('a' + run % 26);
        Put(host, MakeIni(lines, variant));
        const QString expected = QStringLiteral("Value of key 50 in section ") + sectionText.mid(7) + QLatin1Char(variant);
        QElapsedTimer t;
        t.start();
        const QString value = IniFile(windows).ReadString(sectionText, QStringLiteral("Key50"), QString());
        ours.push_back(double(t.nsecsElapsed()));
        if (value != expected)
            SetUpFailed("the program read a wrong value");

        Put(host, MakeIni(lines, char('A' + run % 26)));
        InihQuery query{section.constData(), "Key50", {}};
        t.restart();
        const int parsed = ini_parse(hostBytes.constData(), InihHandler, &query);
        inih.push_back(double(t.nsecsElapsed()));
        if (parsed != 0 || !query.Found || query.Value.back() != 'A' + run % 26)
            SetUpFailed("inih read a wrong value");
    }
    const QByteArray label = "cold read, " + QByteArray::number(lines) + " lines";
    return Report(label.constData(), Median(ours), "inih parse", Median(inih), 1.5);
}

bool CachedRead(const QString &dir)
{
    // <tmp>/Lab/Programs/Admin/Config/Settings.ini: six parts below the root folder.
    const QString folder = dir + QStringLiteral("/Lab/Programs/Admin/Config");
    if (!QDir().mkpath(folder))
        SetUpFailed("cannot create the folders");
    const QString host = folder + QStringLiteral("/Settings.ini");
    Put(host, MakeIni(1000, 'x'));
    // Older than any time stamp granularity: the stamps alone tell a change.
    QThread::msleep(2100);
    QString windows = host;
    windows.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const IniFile ini(windows);
    const QString section = QStringLiteral("Section4");
    const QString expected = QStringLiteral("Value of key 50 in section 4");
    const QByteArray hostBytes = QFile::encodeName(host);
    constexpr int Reads = 20000;
    std::vector<double> ours;
    std::vector<double> stats;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer t;
        t.start();
        int right = 0;
        for (int i = 0; i < Reads; ++i)
            right += ini.ReadString(section, QStringLiteral("Key50"), QString()) == expected;
        ours.push_back(double(t.nsecsElapsed()) / Reads);
        if (right != Reads)
            SetUpFailed("the program read a wrong value");
        t.restart();
        int found = 0;
        for (int i = 0; i < Reads; ++i) {
            struct stat st {};
            found += ::stat(hostBytes.constData(), &st) == 0;
        }
        stats.push_back(double(t.nsecsElapsed()) / Reads);
        if (found != Reads)
            SetUpFailed("stat failed");
    }
    return Report("cached read, 6-part path", Median(ours), "one stat()", Median(stats), 3.0);
}

bool WriteKey(const QString &dir)
{
    constexpr int Lines = 10000;
    const QString ourHost = dir + QStringLiteral("/write.ini");
    const QString ourWindows = dir + QStringLiteral("\\write.ini");
    const QString theirs = dir + QStringLiteral("/simple.ini");
    const QByteArray theirsBytes = QFile::encodeName(theirs);
    const QByteArray theirsTemp = theirsBytes + ".tmp";
    Put(ourHost, MakeIni(Lines, 'x'));
    Put(theirs, MakeIni(Lines, 'x'));
    const QByteArray section = LastSection(Lines);
    IniFile ini(ourWindows);
    std::vector<double> ours;
    std::vector<double> simple;
    for (int run = 0; run < 60; ++run) {
        const QByteArray value = "new value " + QByteArray::number(run);
        QElapsedTimer t;
        t.start();
        ini.WriteString(QString::fromLatin1(section), QStringLiteral("Key50"), QString::fromLatin1(value));
        ours.push_back(double(t.nsecsElapsed()));

        t.restart();
        CSimpleIniA simpleIni;
        if (simpleIni.LoadFile(theirsBytes.constData()) < 0
            || simpleIni.SetValue(section.constData(), "Key50", value.constData()) < 0
            || simpleIni.SaveFile(theirsTemp.constData()) < 0
            || std::rename(theirsTemp.constData(), theirsBytes.constData()) != 0)
            SetUpFailed("SimpleIni could not write");
        simple.push_back(double(t.nsecsElapsed()));
    }
    if (IniFile(ourWindows).ReadString(QString::fromLatin1(section), QStringLiteral("Key50"), QString())
        != QStringLiteral("new value 59"))
        SetUpFailed("the program wrote a wrong value");
    CSimpleIniA check;
    if (check.LoadFile(theirsBytes.constData()) < 0
        || std::strcmp(check.GetValue(section.constData(), "Key50", ""), "new value 59") != 0)
        SetUpFailed("SimpleIni wrote a wrong value");
    return Report("write one key, 10000 lines", Median(ours), "SimpleIni load+set+save+mv", Median(simple), 1.5);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        SetUpFailed("no temporary folder");
    // Arguments "cold", "cached", "write" pick parts; none runs them all.
    const QStringList args = app.arguments().mid(1);
    const auto wanted = [&args](const char *part) { return args.isEmpty() || args.contains(QLatin1String(part)); };
    bool ok = true;
    if (wanted("cold")) {
        ok &= ColdRead(tmp.path(), 1000, 301);
        ok &= ColdRead(tmp.path(), 100000, 31);
    }
    if (wanted("cached"))
        ok &= CachedRead(tmp.path());
    if (wanted("write"))
        ok &= WriteKey(tmp.path());
    return ok ? 0 : 1;
}
