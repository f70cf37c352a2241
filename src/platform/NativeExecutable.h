#pragma once
#include <QString>

// Whether the file at hostPath is a program this host can start: an ELF
// executable (or position-independent executable) of the same class, byte order
// and machine as the running program. Only the header is read; a link, a
// non-regular file or an unreadable one is not.
bool IsNativeExecutable(const QString &hostPath);
