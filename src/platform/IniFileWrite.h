#pragma once
#include "platform/IniCache.h"
#include "platform/TextFile.h"

#include <QByteArray>
#include <QString>
#include <functional>

// Where a rewrite of an INI file goes and how the program's writers keep out of
// each other's way.

// The file a write to hostPath replaces: hostPath itself, or, when hostPath is a
// symbolic link, the file at the end of its chain of links (wherever that lies), so
// that the link stays a link. Empty when the chain does not end (a loop, or more
// than 40 links).
QString IniWriteTarget(const QString &hostPath);

// Holds an exclusive lock on a folder from construction to destruction, shared by
// every process of the program that rewrites an INI file in that folder. The lock
// is on the folder, not the file, because every rewrite replaces the file by a new
// one (a lock on the old file would guard nothing) and a new file has nothing to
// lock yet. Where the folder cannot be locked (no read right, a file system
// without locks) the writer goes on unlocked.
class IniFolderLock {
public:
    explicit IniFolderLock(const QString &hostFolder);
    ~IniFolderLock();
    IniFolderLock(const IniFolderLock &) = delete;
    IniFolderLock &operator=(const IniFolderLock &) = delete;
    bool Held() const { return FFd >= 0; }

private:
    int FFd = -1;
};

// Replaces target (IniWriteTarget's answer) with bytes through a temporary file
// beside it, as WriteFileAtomic does, but with the checks taken from what the
// caller already knows: old is the snapshot of the file (its mode and owner from
// the same look as its stamp), folderLocked tells that the folder exists (the
// lock opened it). A file without any write permission counts as read-only, as
// on Windows. stillCurrent is asked just before the rename (false: Stale, nothing
// replaced). written gets what RememberIniFile needs.
AtomicWrite ReplaceIniFile(const QString &target, const IniSnapshot &old, bool folderLocked, const QByteArray &bytes,
                           const std::function<bool()> &stillCurrent, IniWritten &written);
