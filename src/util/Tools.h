#pragma once
#include <QString>
#include <QStringList>

class QObject;

// Small stateless routines for texts, paths, files, versions and processes.
// Character positions count from 1. ListFiles/ListFolders add to the list given;
// SplitAtSeparator clears it first.

int TextLength(const QString &t);
qint64 FindCharFromLeft(QChar c, const QString &t);
qint64 FindCharFromRight(QChar c, const QString &t);
QString CopyFromTo(const QString &t, qint64 from, qint64 to);
QString TrimTrailingBlanks(const QString &t);
QString Int64ToText(qint64 v);
QString ZeroPadNumber(int width, qint64 v);
qint64 ExtractInteger(const QString &t);   // raises EConvertError like the runtime

QString JoinPath(const QString &a, const QString &b);
bool IsRelativePath(const QString &t);
// Starts file (a program, or a ".cmd" batch through the batch runner) detached,
// with parameters split as Windows splits a command line. Does not wait.
bool ShellOpen(QObject *owner, const QString &file, const QString &parameters);

// "a.b.c.d" from the PE version resource, or the failure text
// "GetFileVersionInfo failed: (<code>) <message>".
QString GetFileVersionText(const QString &file);
QString GetLocalComputerName();

void ListFiles(const QString &folder, QStringList &list);
int ListFolders(const QString &folder, QStringList &list);
qint64 CountRunningProcesses(const QString &name);
QString FormatByteSize(int decimals, bool longUnit, qint64 size);

void DeleteFolderTree(const QString &folder);
bool CopyFolderContents(const QString &source, const QString &target);
QString StripExtension(const QString &name);
void SplitAtSeparator(const QString &text, QChar separator, QStringList &list);
