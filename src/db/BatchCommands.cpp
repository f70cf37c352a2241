/*
 * Parses lines of the generated batch files into BatchCommand values, and builds the texts of the
 * lock file and the log summary. ParseBatchLine expands "%%", drops leading "@" signs, then picks
 * one path: a quoted program line, an ECHO form, or a built-in command split into shell tokens.
 */
#include "db/BatchCommands.h"

#include "platform/Process.h"

namespace {
bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

void ParseEcho(const QString &rest, BatchCommand &cmd)
{
    // "ECHO" alone or followed only by blanks gives EchoState. "ECHO." goes on and becomes
    // EchoBlank.
    if (rest.trimmed().isEmpty() && !rest.startsWith(QLatin1Char('.'))) {
        cmd.Type = BatchCommand::Kind::EchoState;
        return;
    }
    // The first character of rest is the delimiter after ECHO and is dropped. rest is non-empty
    // here because the blank-only case returned above.
    const QString text = rest.mid(1);
    const QString word = text.trimmed().toUpper();
    // ON and OFF count only after a blank: "ECHO off" switches echo, while "ECHO.OFF" prints
    // "OFF".
    if (IsBlank(rest.at(0)) && (word == QLatin1String("OFF") || word == QLatin1String("ON"))) {
        cmd.Type = word == QLatin1String("ON") ? BatchCommand::Kind::EchoOn : BatchCommand::Kind::EchoOff;
        return;
    }
    cmd.Type = text.isEmpty() ? BatchCommand::Kind::EchoBlank : BatchCommand::Kind::Echo;
    cmd.Text = text;
}

void ParseProgram(const QString &line, BatchCommand &cmd)
{
    // The closing quote is searched from position 1. Without one, the whole rest is the program
    // and there are no arguments. For "\"C:\\a b\\x.exe\" -q", the program is C:\a b\x.exe and the
    // arguments are split from " -q".
    const qsizetype close = line.indexOf(QLatin1Char('"'), 1);
    cmd.Type = BatchCommand::Kind::Program;
    cmd.Program = close < 0 ? line.mid(1) : line.mid(1, close - 1);
    cmd.Arguments = close < 0 ? QStringList() : SplitWindowsCommandLine(line.mid(close + 1));
}

void ParseBuiltIn(const QString &word, const QList<ShellToken> &tokens, BatchCommand &cmd)
{
    using K = BatchCommand::Kind;
    if (word == QLatin1String("XCOPY"))
        cmd.Type = K::XCopy;
    else if (word == QLatin1String("REN") || word == QLatin1String("RENAME"))
        cmd.Type = K::Ren;
    else if (word == QLatin1String("RD") || word == QLatin1String("RMDIR"))
        cmd.Type = K::Rd;
    else if (word == QLatin1String("DEL") || word == QLatin1String("ERASE"))
        cmd.Type = K::Del;
    else {
        cmd.Type = K::Unknown;
        cmd.Text = tokens.first().Text;
        return;
    }
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        const ShellToken &t = tokens.at(i);
        // A quoted "/Y" stays a path, not a switch.
        if (!t.Quoted && t.Text.startsWith(QLatin1Char('/')))
            cmd.Switches << t.Text.toUpper();
        else
            cmd.Paths << t.Text;
    }
}
} // namespace

QByteArray LockFileContent(qint64 pid)
{
    return QByteArray::number(pid) + "\r\n";
}

qint64 ReadLockProcessId(const QByteArray &content)
{
    bool ok = false;
    const qint64 pid = content.trimmed().toLongLong(&ok);
    // Text that is not a number, and a process id of zero or less, both give 0.
    return ok && pid > 0 ? pid : 0;
}

QString BatchSummaryLine(int failedLines)
{
    return BatchSummaryPrefix + QString::number(failedLines);
}

QString ExpandBatchPercent(const QString &line)
{
    QString out = line;
    // Only doubled percent signs change; a single "%" stays as it is.
    return out.replace(QLatin1String("%%"), QLatin1String("%"));
}

QList<ShellToken> SplitShellTokens(const QString &text)
{
    QList<ShellToken> tokens;
    ShellToken current;
    bool inQuotes = false;
    bool have = false;
    // A quote toggles grouping and marks the token quoted even when it adds no text. So "" yields
    // one empty quoted token, and a"b c"d yields the single token "ab cd".
    for (QChar c : text) {
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            current.Quoted = have = true;
        } else if (IsBlank(c) && !inQuotes) {
            if (have)
                tokens << current;
            current = ShellToken();
            have = false;
        } else {
            current.Text += c;
            have = true;
        }
    }
    if (have)
        tokens << current;
    return tokens;
}

BatchCommand ParseBatchLine(const QString &rawLine)
{
    BatchCommand cmd;
    QString line = ExpandBatchPercent(rawLine).trimmed();
    while (line.startsWith(QLatin1Char('@'))) {
        cmd.Silent = true;
        line = line.mid(1).trimmed();
    }
    cmd.Line = line;
    // An empty line, or one of only "@" signs, stays Kind::Empty.
    if (line.isEmpty())
        return cmd;
    if (line.startsWith(QLatin1Char('"'))) {
        ParseProgram(line, cmd);
        return cmd;
    }
    static const QString delimiters = QStringLiteral(" \t.,;=:");
    // The match is case-insensitive. ECHO must end the line or be followed by a delimiter, so
    // "ECHOX" goes to the built-ins as Unknown.
    if (line.size() >= 4 && line.left(4).toUpper() == QLatin1String("ECHO")
        && (line.size() == 4 || delimiters.contains(line.at(4)))) {
        ParseEcho(line.mid(4), cmd);
        return cmd;
    }
    const QList<ShellToken> tokens = SplitShellTokens(line);
    // tokens is never empty here. The line is trimmed, non-empty and does not start with a quote,
    // so its first character begins a token.
    ParseBuiltIn(tokens.first().Text.toUpper(), tokens, cmd);
    return cmd;
}
