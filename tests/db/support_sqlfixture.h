#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Fixture helpers for the database script tests.

// A host path as the program writes it: "C:" and backslashes.
QString WinPath(const QString &hostPath);
// Creates the folder (with parents) and in it each file with a little content.
void MakeDatabaseFolder(const QString &hostFolder, const QStringList &files);
QStringList FileNamesIn(const QString &hostFolder);
// Reads a file the program wrote and checks its form: no BOM, Windows-1252, every
// line ended by CR LF. Returns the lines; a malformed file gives {"<malformed>"}.
QStringList ReadScriptLines(const QString &hostPath);
QByteArray ReadBytes(const QString &hostPath);
void WriteBytes(const QString &hostPath, const QByteArray &bytes);
// Puts the recording SQLCMD stand-in at hostPath (it logs to calls.log beside it).
void InstallFakeSqlCmd(const QString &hostPath);
