#pragma once
#include "db/BatchCommands.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// One run of a batch file: where its console output goes and the shell's state.
struct BatchSession {
    QFile Log;
    QString Folder;        // host folder of the batch file: working folder and prompt
    bool EchoOn = true;
};

void Say(BatchSession &session, const QString &line);
void SayOutput(BatchSession &session, const QByteArray &output); // a program's own bytes

// Each returns whether the command succeeded; what went wrong is said in the log.
bool RunXCopy(BatchSession &session, const BatchCommand &cmd);
bool RunRen(BatchSession &session, const BatchCommand &cmd);
bool RunRd(BatchSession &session, const BatchCommand &cmd);
bool RunDel(BatchSession &session, const BatchCommand &cmd);
bool RunProgram(BatchSession &session, const BatchCommand &cmd);

// Echoes the line when echo is on, then carries it out.
bool RunBatchLine(BatchSession &session, const QString &rawLine);

// Shell messages.
inline const QString FileNotFoundText = QStringLiteral("Das System kann die angegebene Datei nicht finden.");
inline const QString SyntaxErrorText = QStringLiteral("Die Syntax des Befehls ist falsch.");
QString UnknownCommandText(const QString &command);
