#pragma once
#include "platform/IniDocument.h"

#include <QString>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>

// Parsed INI files, shared between all IniFile objects and threads, bounded by the
// memory they take (the least recently used go first).
//
// An entry serves a read while the file's size, modification and change times (in
// nanoseconds), inode and device are unchanged. Time stamps cannot tell a change
// made within the same clock tick as the one before, so while a file's change time
// is too close to the moment it was known to hold the cached bytes (50 ms on local
// file systems, two seconds on shares), it is compared byte for byte instead.
//
// On file systems whose time stamps are exact (multigrain stamps: tmpfs, ext4, XFS,
// Btrfs on Linux 6.13 and later), a change after a look at a stamp always gets a
// later one. A file this process has just written through IniFile (and proved to
// be the one at the path) is then served by its stamp at once where inode numbers
// are not handed out again (tmpfs), elsewhere once its change time lies before the
// current clock tick, and under the folder lock always. Another writer's change
// still waits out the settle time: its stamp is set before its bytes land.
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
    // From the same look as Stamp, for a writer's checks.
    mode_t Mode = 0;
    uid_t Owner = 0;
    gid_t Group = 0;
    bool Direct = false;                          // HostPath itself is the file, not a link to it
};

// What a rewrite learnt of the file it put in place.
struct IniWritten {
    struct stat BeforeRename {}; // fstat of the written temporary file
    struct stat AfterRename {};  // stat of the target just after the rename
    qint64 CoarseClockNs = 0;    // CLOCK_REALTIME_COARSE just before AfterRename was taken
    bool Known = false;          // both stats succeeded
};

// The host path of a Windows path (HostPath's answer), reusing a cached resolution.
QString IniHostPath(const QString &windowsPath);
// The INI file at a Windows path as it is now. locked: the caller holds the
// folder lock, so a file this process wrote last is known by its stamp alone
// (where stamps are exact).
IniSnapshot LoadIniFile(const QString &windowsPath, bool locked = false);
// The host path of a Windows path as the cache knows it, without looking at the
// disk; empty when only a look could tell. The caller must still check it (a
// snapshot that is Direct and at this path confirms it).
QString IniKnownHostPath(const QString &windowsPath);
// Whether the file is still exactly what the snapshot saw (or still missing).
// Under the folder lock (locked), only a writer outside the program could have
// changed it, and one stat comparing identity, size and both times to the
// nanosecond decides; otherwise a file too recent for its stamp is compared
// byte for byte.
bool IniFileUnchanged(const IniSnapshot &snapshot, bool locked = false);
// Records the document a write just put at hostPath, so that the next read need
// neither parse nor, where written proves the stamp exact, open the file.
void RememberIniFile(const QString &windowsPath, const QString &hostPath,
                     const std::shared_ptr<const IniDocument> &document, const IniWritten &written);
// Whether stamps on the file system of this descriptor are exact, as above.
bool IniStampsExact(int fd);

// Upper bound of the memory all entries take together, and what they take now.
constexpr qsizetype IniCacheBudget = 32 * 1024 * 1024;
qsizetype IniCacheCost();
