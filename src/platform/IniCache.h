#pragma once
#include "platform/IniDocument.h"

#include <QString>
#include <memory>

// Parsed INI files, shared between all IniFile objects and threads, bounded by the
// memory they take (the least recently used go first).
//
// An entry serves a read while the file's size, modification and change times (in
// nanoseconds), inode and device are unchanged. Time stamps cannot tell a change
// made within the same clock tick as the one before, so while a file's change time
// is too close to the moment it was known to hold the cached bytes (50 ms on local
// file systems, two seconds on shares), it is compared byte for byte instead.
//
// The host path a Windows path resolved to is kept with the entry and used again
// without resolving the path component by component while it cannot have changed:
// every component matched exactly (an exact match always wins) and the file is
// still there, and each folder in which a component matched only without regard to
// case still has the same time stamps.

// A file's identity and times as stat() tells them.
struct IniStamp {
    qint64 Size = 0;
    qint64 ModifiedNs = 0;
    qint64 ChangedNs = 0;
    quint64 Inode = 0;
    quint64 Device = 0;
    bool operator==(const IniStamp &) const = default;
};

// One look at an INI file.
struct IniSnapshot {
    QString HostPath;                             // empty when the Windows path leads nowhere
    std::shared_ptr<const IniDocument> Document;  // nullptr when there is no readable file
    bool Exists = false;                          // something is at HostPath (readable or not)
    IniStamp Stamp;
    bool Settled = false;                         // Stamp alone tells a later change
};

// The host path of a Windows path (HostPath's answer), reusing a cached resolution.
QString IniHostPath(const QString &windowsPath);
// The INI file at a Windows path as it is now.
IniSnapshot LoadIniFile(const QString &windowsPath);
// Whether the file is still exactly what the snapshot saw (or still missing).
bool IniFileUnchanged(const IniSnapshot &snapshot);
// Records the document a write just put at hostPath, so that the next read need
// not parse.
void RememberIniFile(const QString &windowsPath, const QString &hostPath,
                     const std::shared_ptr<const IniDocument> &document);

// Upper bound of the memory all entries take together, and what they take now.
constexpr qsizetype IniCacheBudget = 32 * 1024 * 1024;
qsizetype IniCacheCost();
