/*
 * Writes the console log and dispatches batch lines. Say writes one converted line, and SayOutput
 * writes a program's raw bytes with Windows line ends. RunBatchLine parses a line, echoes the
 * prompt, and then handles echo commands itself or passes the line to a built-in or RunProgram.
 * Each write is flushed.
 */
#include "BatchRun.h"

#include "platform/TextFile.h"

void Say(BatchSession &session, const QString &line)
{
    // Each line is ANSI-encoded and flushed so the file holds it at once.
    session.Log.write(ToAnsi(line) + "\r\n");
    session.Log.flush();
}

void SayOutput(BatchSession &session, const QByteArray &output)
{
    if (output.isEmpty())
        return;
    QByteArray text = output;
    // Existing CRLF pairs are first reduced to LF so they are not doubled: "a\r\nb\n" becomes
    // "a\nb\n", then "a\r\nb\r\n".
    text.replace("\r\n", "\n").replace('\n', "\r\n");
    // Every chunk ends on a line end, so the next write begins a new line.
    if (!text.endsWith("\r\n"))
        text += "\r\n";
    session.Log.write(text);
    session.Log.flush();
}

QString UnknownCommandText(const QString &command)
{
    return QStringLiteral("Der Befehl \"") + command
        + QStringLiteral("\" ist entweder falsch geschrieben oder\r\nkonnte nicht gefunden werden.");
}

bool RunBatchLine(BatchSession &session, const QString &rawLine)
{
    using K = BatchCommand::Kind;
    const BatchCommand cmd = ParseBatchLine(rawLine);
    // Empty lines are neither echoed nor counted as failures.
    if (cmd.Type == K::Empty)
        return true;
    // The echo is a blank line and then "Folder>line", as a console prompt shows it; silent lines
    // skip it.
    if (session.EchoOn && !cmd.Silent) {
        Say(session, QString());
        Say(session, session.Folder + QLatin1Char('>') + cmd.Line);
    }
    switch (cmd.Type) {
    case K::EchoOff:
    case K::EchoOn:
        // The echo above runs before this switch, so "echo off" itself is still echoed when echo
        // was on.
        session.EchoOn = cmd.Type == K::EchoOn;
        return true;
    case K::EchoState:
        Say(session, session.EchoOn ? QStringLiteral("ECHO ist eingeschaltet (ON).")
                                    : QStringLiteral("ECHO ist ausgeschaltet (OFF)."));
        return true;
    case K::Echo:
    case K::EchoBlank:
        Say(session, cmd.Text);
        return true;
    case K::XCopy: return RunXCopy(session, cmd);
    case K::Ren: return RunRen(session, cmd);
    case K::Rd: return RunRd(session, cmd);
    case K::Del: return RunDel(session, cmd);
    case K::Program: return RunProgram(session, cmd);
    // Unknown lines fall through to the unknown-command message and count as failed.
    case K::Unknown:
    case K::Empty: break;
    }
    Say(session, UnknownCommandText(cmd.Text));
    return false;
}
