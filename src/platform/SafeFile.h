#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>
#include <sys/types.h>

// Pupils can write into the lab computers' shares, so below a share root
// (<UNCRoot>/<computer>/<share>) no link is followed: a link on the way or as the
// last component makes the open fail with ELOOP. Outside the shares links are
// followed as usual. Every open refuses what is not a regular file (a FIFO, a
// device) without blocking on it. All paths here are host paths.

// Text files read from a share (INI and list files) are never larger than this.
inline constexpr qint64 ShareTextCap = 1024 * 1024;

// A descriptor closed when it goes out of scope, unless it is only borrowed.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : FFd(fd) {}
    // Refers to a descriptor someone else keeps open (and closes).
    static UniqueFd Borrow(int fd);
    UniqueFd(UniqueFd &&other) noexcept : FFd(other.FFd), FOwned(other.FOwned) { other.FFd = -1; }
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd();
    int Get() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }
    // The caller's own descriptor from now on (a borrowed one is duplicated).
    int Release();

private:
    int FFd = -1;
    bool FOwned = true;
};

// While one lives on a thread, the share roots that thread reaches are opened once
// and kept, so that the many files of one computer are reached from the root
// rather than by walking their whole paths again. Meant for one computer's step:
// its share roots are mount points that do not change under it. Nested scopes
// share the outermost one's roots.
class ShareRootScope {
public:
    ShareRootScope();
    ~ShareRootScope();
    ShareRootScope(const ShareRootScope &) = delete;
    ShareRootScope &operator=(const ShareRootScope &) = delete;

    struct Roots;

private:
    Roots *FRoots = nullptr;
};

// lstat(2) of a host path; below a share root kept by a ShareRootScope it is
// looked up from that root. Same answers and errno as lstat.
int LstatPath(const QByteArray &hostPath, struct stat *st);
// The same for stat(2), links followed.
int StatPath(const QByteArray &hostPath, struct stat *st);
// A folder opened for listing its entries (links followed, as opendir(3) does);
// below a kept share root it is reached from that root.
UniqueFd OpenFolderForListing(const QByteArray &hostPath);

// Whether hostPath lies below a share root (the share root itself does not).
bool IsInsideShare(const QString &hostPath);

// The folder that holds hostPath's last component (its name goes to *leaf),
// reached without links below a share root. Invalid with errno set on failure.
UniqueFd OpenParentFolder(const QString &hostPath, QByteArray *leaf, bool *inShare = nullptr);

// A regular file opened for reading; inside a share not through a link and, when
// shareCap >= 0, not larger than shareCap bytes (EFBIG). *info gets its fstat.
UniqueFd OpenForReading(const QString &hostPath, qint64 shareCap = -1, struct stat *info = nullptr);

// A regular file in an open folder opened for reading, without following a
// link as the last component when noFollow. *info gets its fstat.
UniqueFd OpenInFolderForReading(int folder, const QByteArray &leaf, bool noFollow, struct stat *info = nullptr);

// The whole of a file opened as OpenForReading opens it; false when it cannot be
// opened or read (bytes is then empty).
bool ReadFileBytes(const QString &hostPath, QByteArray &bytes, qint64 shareCap = ShareTextCap);

// Opens or creates leaf in an open folder for writing, without following a link
// as the last component when noFollow; a non-regular file is refused.
UniqueFd OpenInFolderForWriting(int folder, const QByteArray &leaf, bool noFollow, int flags, mode_t mode,
                                struct stat *info = nullptr);
// The same for a host path, reached as OpenParentFolder reaches it.
UniqueFd OpenForWriting(const QString &hostPath, int flags, mode_t mode);

// A new, empty file (mode as for open(2), the umask applied) with a random name
// beside hostPath, reached as OpenParentFolder reaches it; tempPath gets its host path.
UniqueFd OpenNewTempBeside(const QString &hostPath, QByteArray &tempPath, mode_t mode = 0600);
// Renames tempPath (made by OpenNewTempBeside) over hostPath. Inside a share
// fails with ELOOP when hostPath is a link or a link lies on the way.
bool ReplaceWithTemp(const QByteArray &tempPath, const QString &hostPath);

// One folder level, created as OpenParentFolder reaches its parent.
bool MakeFolder(const QString &hostPath);
// Removes a file or a link (the link itself, never its target); not a folder.
bool RemoveFileOrLink(const QString &hostPath);
// Whether hostPath itself is a symbolic link (its last component is not followed).
bool IsSymbolicLink(const QString &hostPath);
