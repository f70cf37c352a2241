#pragma once
#include "platform/HostPath.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The batch files this program writes, as the batch runner reads them: one line
// becomes one command of the small command-shell subset that the files use.

inline const QString BatchRunnerName = QStringLiteral("batchrun");
// Beside the batch file FILE: FILE.lock (process id of the runner, while it runs)
// and FILE.log (what a console window would have shown).
inline const QString BatchLockSuffix = QStringLiteral(".lock");
inline const QString BatchLogSuffix = QStringLiteral(".log");

QByteArray LockFileContent(qint64 pid);
qint64 ReadLockProcessId(const QByteArray &content); // 0 when there is none

// Last line of every log.
inline const QString BatchSummaryPrefix = QStringLiteral("Fehlgeschlagene Zeilen: ");
QString BatchSummaryLine(int failedLines);

// "%%" is a literal "%" in a batch line.
QString ExpandBatchPercent(const QString &line);

// Blank-separated words as the shell sees them for its own commands; double quotes
// group and are removed. A word that was quoted is never a switch.
struct ShellToken {
    QString Text;
    bool Quoted = false;
};
QList<ShellToken> SplitShellTokens(const QString &text);

struct BatchCommand {
    enum class Kind { Empty, EchoOff, EchoOn, EchoState, Echo, EchoBlank, XCopy, Ren, Rd, Del, Program, Unknown };
    Kind Type = Kind::Empty;
    bool Silent = false;      // "@" in front: the line itself is not echoed
    QString Line;             // the line after "%%" expansion, without "@"
    QString Text;             // ECHO text; the command word of an unknown line
    QString Program;          // program path of a program line
    QStringList Arguments;    // program arguments split as Windows does, untranslated
    QStringList Paths;        // paths of a built-in command, in order
    QStringList Switches;     // its switches ("/Y", "/S"), upper case
};
BatchCommand ParseBatchLine(const QString &rawLine);
