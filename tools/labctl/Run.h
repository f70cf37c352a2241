#pragma once
#include <QStringList>

// Exit codes of labctl.
inline constexpr int ExitDone = 0;
inline constexpr int ExitNotDone = 1;
inline constexpr int ExitUsage = 2;

// Runs labctl with the arguments after the program name; returns the exit code.
int RunLabctl(const QStringList &arguments, const QString &ownFolder);
