/*
 * Opens, reads, writes, renames and removes files by host path so that below a share root no
 * symbolic link is followed and no path climbs out of the root. ShareRootLength splits a path at
 * its share root. The rest is resolved beneath the root's descriptor with openat2, or one folder
 * at a time with O_NOFOLLOW when that call is not available. A thread-local ShareRootScope keeps
 * root descriptors open, and callers borrow them through UniqueFd. Outside the shares plain path
 * calls are used.
 */
#include "platform/SafeFile.h"

#include "platform/HostPath.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <vector>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {
// Length of the share-root prefix of path ("<UNCRoot>/<computer>/<share>"), or -1
// when path is not below a share root.
qsizetype ShareRootLength(const QByteArray &path)
{
    // Example: for root R and path R/pc/data/a.txt the result is the length of R/pc/data. Unless
    // the root ends in '/', a '/' must follow it, so a name that merely starts with the root's
    // text does not count.
    const QByteArray &root = UNCRootBytes();
    const qsizetype start = root.endsWith('/') ? root.size() : root.size() + 1;
    if (!path.startsWith(root) || (!root.endsWith('/') && (path.size() <= root.size() || path.at(root.size()) != '/')))
        return -1;
    qsizetype pos = start;
    qsizetype shareEnd = -1;
    int parts = 0;
    // Empty pieces from doubled slashes are skipped. The second non-empty piece ends the share,
    // and only a third proves something lies below it, so R/pc/data and R/pc/data/ give -1.
    while (pos < path.size()) {
        const qsizetype slash = path.indexOf('/', pos);
        const qsizetype end = slash < 0 ? path.size() : slash;
        if (end > pos && ++parts == 2)
            shareEnd = end;
        if (parts == 3)
            return shareEnd;
        pos = end + 1;
    }
    return -1;
}

// Keeps a lone "/" so the file-system root does not become an empty path.
QByteArray WithoutTrailingSlashes(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

bool IsLinkAt(int folder, const char *name)
{
    struct stat st {};
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool IsParentOrSelf(const QByteArray &name)
{
    return name == "." || name == "..";
}

// Refuses what is not a regular file, with the errno an open of it would give.
bool CheckRegular(int fd, struct stat &st)
{
    if (::fstat(fd, &st) != 0)
        return false;
    if (S_ISREG(st.st_mode))
        return true;
    // Folders give EISDIR; FIFOs, devices and sockets give EINVAL. A failed fstat keeps its own
    // errno.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
}
} // namespace

// O_PATH descriptors of the share roots the outermost scope has opened, searched linearly by exact
// path and closed only when that scope ends.
struct ShareRootScope::Roots {
    struct Root {
        QByteArray Path;
        int Fd;
    };
    std::vector<Root> Open;
};

namespace {
// Points at the outermost live scope's roots on this thread. It is null when the thread has no
// scope, and each root open is then a private one.
thread_local ShareRootScope::Roots *scopeRoots = nullptr;

// The share root at rootPath as one descriptor: kept by the thread's scope when
// there is one (borrowed then), else opened for the caller alone.
UniqueFd OpenShareRoot(const QByteArray &rootPath)
{
    // No scope: an owned descriptor that the caller's UniqueFd closes.
    if (!scopeRoots)
        return UniqueFd(::open(rootPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const ShareRootScope::Roots::Root &root : scopeRoots->Open) {
        if (root.Path == rootPath)
            return UniqueFd::Borrow(root.Fd);
    }
    const int fd = ::open(rootPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // A root that is missing now is looked for again next time.
    if (fd < 0)
        return UniqueFd();
    // The scope closes it, and callers only borrow it, so they must be done with it before the
    // outermost scope ends.
    scopeRoots->Open.push_back({rootPath, fd});
    return UniqueFd::Borrow(fd);
}
} // namespace

ShareRootScope::ShareRootScope()
{
    // Only the outermost scope allocates. Nested ones keep FRoots null, and their destructor does
    // nothing.
    if (!scopeRoots) {
        FRoots = new Roots;
        scopeRoots = FRoots;
    }
}

ShareRootScope::~ShareRootScope()
{
    if (!FRoots)
        return;
    // Every kept root is closed here, so a UniqueFd still borrowing one afterwards refers to a
    // closed number.
    for (const Roots::Root &root : FRoots->Open)
        ::close(root.Fd);
    scopeRoots = nullptr;
    delete FRoots;
}

UniqueFd UniqueFd::Borrow(int fd)
{
    UniqueFd borrowed(fd);
    // Not owned: neither the destructor nor a move assignment over it closes the descriptor.
    borrowed.FOwned = false;
    return borrowed;
}

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    if (this != &other) {
        // A borrowed descriptor being replaced stays open. This lets OpenParentFolder's walk step
        // away from a kept root without closing it.
        if (FFd >= 0 && FOwned)
            ::close(FFd);
        FFd = std::exchange(other.FFd, -1);
        FOwned = other.FOwned;
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    if (FFd >= 0 && FOwned)
        ::close(FFd);
}

int UniqueFd::Release()
{
    const int fd = std::exchange(FFd, -1);
    // A borrowed descriptor is duplicated (close-on-exec) so the caller can close the result
    // without closing the kept root. The duplicate can fail and give -1.
    return FOwned || fd < 0 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool IsInsideShare(const QString &hostPath)
{
    return ShareRootLength(QFile::encodeName(hostPath)) >= 0;
}

// Opens rest (relative, not empty) below an open share root without following
// any link and without leaving the root; -1 with errno ENOSYS when the kernel
// cannot do it in one call.
int OpenBeneath(int root, const QByteArray &rest, int flags, mode_t mode)
{
#ifdef SYS_openat2
    open_how how {};
    how.flags = quint64(flags | O_CLOEXEC);
    // openat2 refuses a non-zero mode without O_CREAT, so mode is passed only then.
    how.mode = (flags & O_CREAT) ? mode : 0;
    // No link anywhere on the way, no step above root, whether by ".." or an absolute rest, and no
    // magic links; any of these makes the open fail.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root, rest.constData(), &how, sizeof how);
    // All three are read as the call being unavailable and become ENOSYS, the one errno callers
    // answer by walking step by step.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG))
        errno = ENOSYS;
    return int(fd);
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Whether rest holds a "." or ".." component, which a share path never needs.
bool HasDotComponent(const QByteArray &rest)
{
    // start <= size also checks the empty piece after a trailing slash, which never matches.
    // Example: "a/../b" finds the two-byte ".." at offset 2, while ".b" and "..x" pass.
    for (qsizetype start = 0; start <= rest.size();) {
        qsizetype end = rest.indexOf('/', start);
        if (end < 0)
            end = rest.size();
        const qsizetype length = end - start;
        if ((length == 1 || length == 2) && rest.at(start) == '.' && (length == 1 || rest.at(start + 1) == '.'))
            return true;
        start = end + 1;
    }
    return false;
}

UniqueFd OpenParentFolder(const QString &hostPath, QByteArray *leaf, bool *inShare)
{
    // Trailing slashes go first, so "R/pc/data/sub/" has the leaf "sub", not an empty one.
    const QByteArray path = WithoutTrailingSlashes(QFile::encodeName(hostPath));
    if (path.isEmpty()) {
        errno = ENOENT;
        return UniqueFd();
    }
    const qsizetype slash = path.lastIndexOf('/');
    // With no slash the folder is the working folder; with a slash only at the start it is "/".
    // Example: R/pc/data/sub/f.ini gives folder R/pc/data/sub, leaf f.ini, share the length of
    // R/pc/data and rest sub.
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    *leaf = path.mid(slash + 1);
    const qsizetype share = ShareRootLength(path);
    if (inShare)
        *inShare = share >= 0;
    if (share < 0)
        return UniqueFd(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (IsParentOrSelf(*leaf)) {
        errno = EACCES;
        return UniqueFd();
    }
    // Above the share root the lab server's own mounts and links are trusted.
    UniqueFd current = OpenShareRoot(path.left(share));
    QByteArray rest = folder.mid(share);
    while (rest.startsWith('/'))
        rest.remove(0, 1);
    // A file directly in the share root gets the root's descriptor, borrowed when a scope keeps
    // it. A root that fails to open gives an invalid result with open's errno.
    if (!current.IsOpen() || rest.isEmpty())
        return current;
    if (HasDotComponent(rest)) {
        errno = EACCES;
        return UniqueFd();
    }
    const int beneath = OpenBeneath(current.Get(), rest, O_PATH | O_DIRECTORY, 0);
    // Any errno other than ENOSYS is openat2's own answer, such as ELOOP for a link, and is final.
    if (beneath >= 0 || errno != ENOSYS)
        return UniqueFd(beneath);
    // Without openat2: one level at a time.
    const QList<QByteArray> below = rest.split('/');
    for (const QByteArray &name : below) {
        if (!current.IsOpen())
            break;
        if (name.isEmpty())
            continue;
        if (IsParentOrSelf(name)) {
            errno = EACCES;
            return UniqueFd();
        }
        // O_NOFOLLOW at every level, so a link on the way ends the walk.
        UniqueFd next(::openat(current.Get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.IsOpen()) {
            // O_PATH opens a link as ENOTDIR; say what it is.
            if (errno == ENOTDIR && IsLinkAt(current.Get(), name.constData()))
                errno = ELOOP;
            return UniqueFd();
        }
        // Moving over a borrowed root does not close it.
        current = std::move(next);
    }
    return current;
}

// Opens a path below a share root (share: the root's length in path) without
// following a link anywhere below the root.
UniqueFd OpenBelowShare(const QByteArray &path, qsizetype share, int flags, mode_t mode)
{
    // Both callers take share from ShareRootLength, which requires a component below the root, so
    // rest is not empty here.
    QByteArray rest = WithoutTrailingSlashes(path).mid(share);
    while (rest.startsWith('/'))
        rest.remove(0, 1);
    if (HasDotComponent(rest)) {
        errno = EACCES;
        return UniqueFd();
    }
    const UniqueFd root = OpenShareRoot(path.left(share));
    if (!root.IsOpen())
        return UniqueFd();
    // O_NOFOLLOW makes a link as the last component fail on both the openat2 path and the
    // fallback.
    const int fd = OpenBeneath(root.Get(), rest, flags | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != ENOSYS)
        return UniqueFd(fd);
    QByteArray leaf;
    // Fallback: OpenParentFolder walks the folders one level at a time (its own openat2 attempt
    // gets ENOSYS too), then the leaf is opened without following.
    const UniqueFd folder = OpenParentFolder(QFile::decodeName(path), &leaf);
    return folder.IsOpen() ? UniqueFd(::openat(folder.Get(), leaf.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode))
                           : UniqueFd();
}

UniqueFd OpenForReading(const QString &hostPath, qint64 shareCap, struct stat *info)
{
    struct stat st {};
    UniqueFd fd;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; CheckRegular then refuses it.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    const QByteArray path = QFile::encodeName(hostPath);
    const qsizetype share = ShareRootLength(path);
    const bool inShare = share >= 0;
    if (!inShare)
        fd = UniqueFd(path.isEmpty() ? (errno = ENOENT, -1) : ::open(path.constData(), flags));
    else
        fd = OpenBelowShare(path, share, flags, 0);
    if (!fd.IsOpen() || !CheckRegular(fd.Get(), st))
        return UniqueFd();
    // The cap applies only inside shares and only when it is not negative. Example: with
    // ShareTextCap, a share file of 1048577 bytes fails with EFBIG, while one of 1048576 bytes
    // opens.
    if (inShare && shareCap >= 0 && st.st_size > shareCap) {
        errno = EFBIG;
        return UniqueFd();
    }
    if (info)
        *info = st;
    return fd;
}

bool ReadFileBytes(const QString &hostPath, QByteArray &bytes, qint64 shareCap)
{
    bytes.clear();
    struct stat st {};
    const UniqueFd fd = OpenForReading(hostPath, shareCap, &st);
    if (!fd.IsOpen())
        return false;
    // A file that grows while it is read is still held to the cap.
    const qint64 limit = IsInsideShare(hostPath) && shareCap >= 0 ? shareCap : -1;
    // The buffer starts at the size fstat reported. A file read to exactly that size needs one
    // more read to see end of file, so the buffer grows once before that read.
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        if (done == data.size()) {
            if (limit >= 0 && done > limit)
                return false;
            // Growth is by half, at least 4096 bytes: a file reported as 0 bytes first gets 4096,
            // and one of 10000 bytes grows to 15000.
            data.resize(done + qMax<qsizetype>(4096, done / 2));
        }
        const ssize_t n = ::read(fd.Get(), data.data() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    // The last read may have crossed the cap without filling the buffer.
    if (limit >= 0 && done > limit)
        return false;
    data.truncate(done);
    // On every failure above, bytes stays empty from the clear at the start.
    bytes = std::move(data);
    return true;
}

UniqueFd OpenInFolderForReading(int folder, const QByteArray &leaf, bool noFollow, struct stat *info)
{
    // With noFollow, a link as the last component of leaf fails with ELOOP; links before that
    // component are still followed.
    UniqueFd fd(::openat(folder, leaf.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0)));
    struct stat st {};
    if (!fd.IsOpen() || !CheckRegular(fd.Get(), st))
        return UniqueFd();
    if (info)
        *info = st;
    return fd;
}

UniqueFd OpenInFolderForWriting(int folder, const QByteArray &leaf, bool noFollow, int flags, mode_t mode,
                                struct stat *info)
{
    // With O_CREAT a new file gets mode less the umask.
    UniqueFd fd(::openat(folder, leaf.constData(), flags | O_NONBLOCK | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0), mode));
    struct stat st {};
    if (!fd.IsOpen() || !CheckRegular(fd.Get(), st))
        return UniqueFd();
    if (info)
        *info = st;
    return fd;
}

UniqueFd OpenForWriting(const QString &hostPath, int flags, mode_t mode)
{
    const QByteArray path = QFile::encodeName(hostPath);
    const qsizetype share = ShareRootLength(path);
    if (share >= 0) {
        // Inside a share no link is followed anywhere below the root, the leaf included.
        UniqueFd fd = OpenBelowShare(path, share, flags | O_NONBLOCK, mode);
        struct stat st {};
        return fd.IsOpen() && CheckRegular(fd.Get(), st) ? std::move(fd) : UniqueFd();
    }
    QByteArray leaf;
    bool inShare = false;
    const UniqueFd folder = OpenParentFolder(hostPath, &leaf, &inShare);
    if (!folder.IsOpen())
        return UniqueFd();
    // Outside a share inShare comes back false, so a link as the last component is followed here.
    return OpenInFolderForWriting(folder.Get(), leaf, inShare, flags, mode);
}

UniqueFd OpenNewTempBeside(const QString &hostPath, QByteArray &tempPath, mode_t mode)
{
    const QByteArray path = WithoutTrailingSlashes(QFile::encodeName(hostPath));
    // Outside a share the folder is reached by its path, as the caller gave it.
    const bool inShare = ShareRootLength(path) >= 0;
    // Computed here for a path outside a share; inside one, OpenParentFolder writes the same name.
    QByteArray leaf = path.mid(path.lastIndexOf('/') + 1);
    const UniqueFd folder = inShare ? OpenParentFolder(hostPath, &leaf) : UniqueFd();
    if (inShare && !folder.IsOpen())
        return UniqueFd();
    // prefix keeps its trailing slash, so prefix + name is the temporary file's host path. With no
    // slash prefix is empty, and the name is taken relative to the working folder.
    const QByteArray prefix = path.left(path.size() - leaf.size());
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Names are "." + leaf + "." plus six of 62 letters, e.g. .list.txt.aB3xY9 for list.txt.
    // O_EXCL and O_NOFOLLOW never reuse an existing file or link. Only EEXIST leads to another
    // try, at most 100; other failures return with open's errno.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = "." + leaf + ".";
        for (int i = 0; i < 6; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        // Inside a share only the name is given, relative to the folder reached without links.
        const QByteArray at = inShare ? name : prefix + name;
        UniqueFd fd(::openat(inShare ? folder.Get() : AT_FDCWD, at.constData(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.IsOpen()) {
            tempPath = prefix + name;
            return fd;
        }
        if (errno != EEXIST)
            return UniqueFd();
    }
    return UniqueFd();
}

bool ReplaceWithTemp(const QByteArray &tempPath, const QString &hostPath)
{
    if (!IsInsideShare(hostPath))
        return ::rename(tempPath.constData(), WithoutTrailingSlashes(QFile::encodeName(hostPath)).constData()) == 0;
    QByteArray leaf;
    bool inShare = false;
    const UniqueFd folder = OpenParentFolder(hostPath, &leaf, &inShare);
    if (!folder.IsOpen())
        return false;
    // A link at hostPath is refused rather than replaced.
    if (inShare && IsLinkAt(folder.Get(), leaf.constData())) {
        errno = ELOOP;
        return false;
    }
    // The temporary file lies in the same folder; if that folder was swapped since,
    // it is not found there and nothing is replaced.
    const QByteArray tempName = tempPath.mid(tempPath.lastIndexOf('/') + 1);
    // Both names resolve in the one folder descriptor, so the rename stays inside the folder that
    // was reached without links.
    return ::renameat(folder.Get(), tempName.constData(), folder.Get(), leaf.constData()) == 0;
}

bool MakeFolder(const QString &hostPath)
{
    QByteArray leaf;
    const UniqueFd folder = OpenParentFolder(hostPath, &leaf);
    // The mode 0777 is reduced by the umask. "." and ".." are refused here because
    // OpenParentFolder lets them through outside a share.
    return folder.IsOpen() && !IsParentOrSelf(leaf) && ::mkdirat(folder.Get(), leaf.constData(), 0777) == 0;
}

bool RemoveFileOrLink(const QString &hostPath)
{
    QByteArray leaf;
    const UniqueFd folder = OpenParentFolder(hostPath, &leaf);
    struct stat st {};
    // fstatat without following looks at the entry itself, so a link to a folder counts as a link
    // and is removed.
    if (!folder.IsOpen() || ::fstatat(folder.Get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // unlinkat without AT_REMOVEDIR also fails on a folder that took the entry's place after the
    // check.
    return ::unlinkat(folder.Get(), leaf.constData(), 0) == 0;
}

namespace {
// The kept share root of hostPath and the rest below it, when the thread has a
// scope and the path lies below a root with no "." or ".." after it (those are
// left to the plain look-up); an empty rest means the root itself.
UniqueFd KeptRootOf(const QByteArray &hostPath, QByteArray &rest)
{
    rest.clear();
    if (!scopeRoots)
        return UniqueFd();
    qsizetype share = -1;
    int kept = -1;
    // Most look-ups of a step lie below a root kept already.
    for (const ShareRootScope::Roots::Root &root : scopeRoots->Open) {
        // The byte after the root must be '/' or the end, so a kept R/pc/data does not match
        // R/pc/database.
        if (hostPath.startsWith(root.Path)
            && (hostPath.size() == root.Path.size() || hostPath.at(root.Path.size()) == '/')) {
            share = root.Path.size();
            kept = root.Fd;
            break;
        }
    }
    // A path not under a kept root is found by ShareRootLength, which needs a component below the
    // root, so a root itself is matched only once it is kept.
    if (kept < 0 && (share = ShareRootLength(hostPath)) < 0)
        return UniqueFd();
    rest = hostPath.mid(share);
    while (rest.startsWith('/'))
        rest.remove(0, 1);
    // An empty result sends the caller to the plain path call, which resolves "." and ".." itself.
    if (HasDotComponent(rest))
        return UniqueFd();
    // The kept root is borrowed, or else opened now and added to the scope; a failed open gives an
    // empty result and so the plain path call.
    return kept >= 0 ? UniqueFd::Borrow(kept) : OpenShareRoot(hostPath.left(share));
}
} // namespace

int LstatPath(const QByteArray &hostPath, struct stat *st)
{
    QByteArray rest;
    const UniqueFd root = KeptRootOf(hostPath, rest);
    // The root itself is looked at by its path: it may be a link, which lstat tells.
    if (root.IsOpen() && !rest.isEmpty())
        return ::fstatat(root.Get(), rest.constData(), st, AT_SYMLINK_NOFOLLOW);
    return ::lstat(hostPath.constData(), st);
}

int StatPath(const QByteArray &hostPath, struct stat *st)
{
    QByteArray rest;
    const UniqueFd root = KeptRootOf(hostPath, rest);
    if (root.IsOpen())
        return ::fstatat(root.Get(), rest.isEmpty() ? "" : rest.constData(), st, rest.isEmpty() ? AT_EMPTY_PATH : 0);
    return ::stat(hostPath.constData(), st);
}

UniqueFd OpenFolderForListing(const QByteArray &hostPath)
{
    QByteArray rest;
    const UniqueFd root = KeptRootOf(hostPath, rest);
    if (root.IsOpen())
        return UniqueFd(::openat(root.Get(), rest.isEmpty() ? "." : rest.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return UniqueFd(::open(hostPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool IsSymbolicLink(const QString &hostPath)
{
    struct stat st {};
    // Trailing slashes are cut because lstat of "link/" would follow the link to its folder.
    const QByteArray path = WithoutTrailingSlashes(QFile::encodeName(hostPath));
    return !path.isEmpty() && ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}
