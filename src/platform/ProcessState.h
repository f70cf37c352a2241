#pragma once
#include <QString>

// Whether a process with this id is running (not ended, not a zombie) and, when
// programName is given, runs an executable of that file name. The name check keeps
// a reused process id from passing for the process that left a lock file behind.
bool ProcessIsRunning(qint64 pid, const QString &programName = QString());

// Id of the calling process.
qint64 CurrentProcessId();
