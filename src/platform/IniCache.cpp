#include "platform/IniCache.h"

#include "platform/HostPath.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <list>
#include <optional>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {
// How long after a change the time stamps may still miss the next change: a few
// clock ticks on local file systems, whose stamps come from this machine's clock;
// longer than the coarsest stamps met on shares (two seconds) anywhere else.
constexpr qint64 LocalSettleNs = 50'000'000;
constexpr qint64 SettleNs = 2'000'000'000;

// Multigrain time stamps: once a change time has been looked at, the next change
// gets a later one, however soon it comes.
bool KernelHasExactStamps()
{
    static const bool exact = [] {
        utsname name {};
        int major = 0;
        int minor = 0;
        return ::uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2
            && (major > 6 || (major == 6 && minor >= 13));
    }();
    return exact;
}

// What the file system of one device allows the cache.
struct DeviceRules {
    qint64 Settle = SettleNs;
    bool ExactStamps = false; // a looked-at change time never comes back
    bool FreshInodes = false; // inode numbers are not used again (tmpfs counts up)
    qint64 CheckedAt = 0;     // CLOCK_MONOTONIC_COARSE
};

DeviceRules RulesOf(const struct statfs &fs)
{
    DeviceRules rules;
    switch (quint32(fs.f_type)) {
    case TMPFS_MAGIC:
        rules.FreshInodes = true;
        [[fallthrough]];
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
        rules.ExactStamps = KernelHasExactStamps();
        [[fallthrough]];
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        rules.Settle = LocalSettleNs;
        break;
    default:
        break;
    }
    return rules;
}

qint64 CoarseNs(clockid_t clock)
{
    timespec t {};
    ::clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// One statfs per device instead of one per read. A device number can be given to
// another file system after an unmount, so the answer is asked again now and then.
constexpr qint64 DeviceRecheckNs = 2'000'000'000;

struct DeviceTable {
    QMutex Mutex;
    QHash<quint64, DeviceRules> Known;
};

DeviceTable &Devices()
{
    static DeviceTable table;
    return table;
}

template<typename StatFs>
DeviceRules DeviceRulesFor(quint64 device, StatFs statFs)
{
    DeviceTable &table = Devices();
    const qint64 now = CoarseNs(CLOCK_MONOTONIC_COARSE);
    {
        QMutexLocker lock(&table.Mutex);
        const auto it = table.Known.constFind(device);
        if (it != table.Known.constEnd() && now - it->CheckedAt < DeviceRecheckNs)
            return *it;
    }
    struct statfs fs {};
    if (statFs(fs) != 0)
        return DeviceRules();
    DeviceRules rules = RulesOf(fs);
    rules.CheckedAt = now;
    QMutexLocker lock(&table.Mutex);
    if (table.Known.size() > 256)
        table.Known.clear();
    table.Known.insert(device, rules);
    return rules;
}

DeviceRules DeviceRulesOf(int fd, quint64 device)
{
    return DeviceRulesFor(device, [fd](struct statfs &fs) { return ::fstatfs(fd, &fs); });
}

DeviceRules DeviceRulesOf(const QByteArray &path, quint64 device)
{
    return DeviceRulesFor(device, [&path](struct statfs &fs) { return ::statfs(path.constData(), &fs); });
}

qint64 NowNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

IniStamp StampOf(const struct stat &st)
{
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return IniStamp{qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim), quint64(st.st_ino), quint64(st.st_dev)};
}

bool SettledAt(const IniStamp &stamp, qint64 knownAtNs, qint64 settleNs = SettleNs)
{
    return knownAtNs - stamp.ChangedNs > settleNs;
}

enum class Presence { Missing, Unreadable, Regular };

// What one look at a path saw.
struct Look {
    Presence State = Presence::Missing;
    IniStamp Stamp;
    struct stat Info {};
    bool Direct = false; // the path itself is the file, no link on its last component
};

// lstat first: for the usual plain file that one call is the whole look.
Look LookAt(const QByteArray &path)
{
    Look look;
    // Inside a share kept open for this step, from its root (see SafeFile.h).
    if (LstatPath(path, &look.Info) != 0) {
        look.State = errno == ENOENT || errno == ENOTDIR ? Presence::Missing : Presence::Unreadable;
        return look;
    }
    look.Direct = !S_ISLNK(look.Info.st_mode);
    if (!look.Direct && StatPath(path, &look.Info) != 0) {
        look.State = errno == ENOENT || errno == ENOTDIR ? Presence::Missing : Presence::Unreadable;
        return look;
    }
    if (!S_ISREG(look.Info.st_mode)) {
        look.State = Presence::Unreadable;
        return look;
    }
    look.Stamp = StampOf(look.Info);
    look.State = Presence::Regular;
    return look;
}

Presence StatFile(const QByteArray &path, IniStamp &stamp)
{
    const Look look = LookAt(path);
    stamp = look.Stamp;
    return look.State;
}

struct FileRead {
    Presence State = Presence::Missing;
    QByteArray Bytes;
    IniStamp Stamp;
    qint64 StartNs = 0; // taken before reading: the bytes are at least this recent
    qint64 SettleNs = 0;
    struct stat Info {};
};

// Reads a regular file whole. The stamp comes from the open file, so it can be no
// newer than the bytes; a FIFO or device is never read.
FileRead ReadFile(const QByteArray &path)
{
    FileRead result;
    result.StartNs = NowNs();
    // Inside a share: no link, at most ShareTextCap bytes (see SafeFile.h).
    struct stat st {};
    const int fd = OpenForReading(QFile::decodeName(path), ShareTextCap, &st).Release();
    if (fd < 0) {
        result.State = errno == ENOENT || errno == ENOTDIR ? Presence::Missing : Presence::Unreadable;
        return result;
    }
    result.State = Presence::Unreadable;
    // The open checked it is a regular file and filled st from the open file.
    if (st.st_size < IniDocument::MaxSize) {
        result.Stamp = StampOf(st);
        result.SettleNs = DeviceRulesOf(fd, quint64(st.st_dev)).Settle;
        result.Info = st;
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed = n < 0;
                break;
            }
            done += n;
        }
        if (!failed) {
            // A file that shrank meanwhile gives what it still held; its new stamp
            // makes the next look read it again.
            bytes.truncate(done);
            result.Bytes = std::move(bytes);
            result.State = Presence::Regular;
        }
    }
    ::close(fd);
    return result;
}

// Where a Windows path led, and what would tell that it may lead elsewhere now.
struct Resolution {
    QString Root; // the UNC root it was resolved under
    QString Host;
    QByteArray HostBytes;
    struct Folder {
        QByteArray Path;
        IniStamp Stamp;
    };
    QList<Folder> Folders; // folders whose entry matched only without regard to case
    bool Reusable = false;
};

QStringList WindowsComponents(const QString &windowsPath, bool &absolute)
{
    QString p = windowsPath;
    absolute = true;
    if (p.startsWith(QLatin1String("\\\\")) || p.startsWith(QLatin1String("//")))
        p = p.mid(2);
    else if (p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).unicode() < 128 && p.at(0).isLetter())
        p = p.mid(2);
    else
        absolute = p.startsWith(QLatin1Char('\\')) || p.startsWith(QLatin1Char('/'));
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Compares the Windows components with the end of the host path HostPath gave:
// components that differ only in case were found by listing their folder.
Resolution Resolve(const QString &windowsPath, const QString &root, const QString &host)
{
    Resolution r;
    r.Root = root;
    r.Host = host;
    r.HostBytes = QFile::encodeName(host);
    bool absolute = false;
    const QStringList wanted = WindowsComponents(windowsPath, absolute);
    const QStringList found = host.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!absolute || !host.startsWith(QLatin1Char('/')) || found.size() < wanted.size() || wanted.isEmpty())
        return r;
    const qsizetype offset = found.size() - wanted.size();
    const qint64 now = NowNs();
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const QString &a = wanted.at(i);
        const QString &b = found.at(offset + i);
        if (a == b)
            continue;
        if (a.compare(b, Qt::CaseInsensitive) != 0)
            return r;
        Resolution::Folder folder;
        folder.Path = QFile::encodeName(QLatin1Char('/') + found.mid(0, offset + i).join(QLatin1Char('/')));
        struct stat st {};
        if (::stat(folder.Path.constData(), &st) != 0)
            return r;
        folder.Stamp = StampOf(st);
        // A folder changed within the last tick may change again unseen.
        if (!SettledAt(folder.Stamp, now))
            return r;
        r.Folders.append(folder);
    }
    r.Reusable = true;
    return r;
}

// Whether HostPath would still give r.Host, given that the file r.Host exists.
bool StillValid(const Resolution &r)
{
    if (!r.Reusable || r.Root != UNCRoot())
        return false;
    for (const Resolution::Folder &folder : r.Folders) {
        struct stat st {};
        if (::stat(folder.Path.constData(), &st) != 0 || !(StampOf(st) == folder.Stamp))
            return false;
    }
    return true;
}

struct Entry {
    Resolution Where;
    IniStamp Stamp;
    bool Settled = false;
    bool Ours = false; // written by this process, and proven to be that file when written
    std::shared_ptr<const IniDocument> Document;
    qsizetype Cost = 0;
    std::list<QString>::iterator Used;
};

struct Cache {
    QMutex Mutex;
    QHash<QString, Entry> Entries;
    std::list<QString> Lru; // most recently used first
    qsizetype Total = 0;
};

Cache &TheCache()
{
    static Cache cache;
    return cache;
}

// Caller holds the mutex.
void Drop(Cache &cache, QHash<QString, Entry>::iterator it)
{
    cache.Total -= it->Cost;
    cache.Lru.erase(it->Used);
    cache.Entries.erase(it);
}

qsizetype CostOf(const QString &key, const Entry &entry)
{
    // The hash node and list node, the key twice (hash and list) and the paths.
    return entry.Document->Cost() + 160 + 4 * key.size() + 2 * entry.Where.Host.size()
        + entry.Where.HostBytes.size() + entry.Where.Folders.size() * 64;
}

void Store(const QString &key, Entry entry)
{
    Cache &cache = TheCache();
    entry.Cost = CostOf(key, entry);
    QMutexLocker lock(&cache.Mutex);
    if (const auto old = cache.Entries.find(key); old != cache.Entries.end())
        Drop(cache, old);
    if (entry.Cost > IniCacheBudget)
        return;
    cache.Lru.push_front(key);
    entry.Used = cache.Lru.begin();
    cache.Total += entry.Cost;
    cache.Entries.insert(key, std::move(entry));
    while (cache.Total > IniCacheBudget)
        Drop(cache, cache.Entries.find(cache.Lru.back()));
}

std::optional<Entry> Lookup(const QString &key)
{
    Cache &cache = TheCache();
    QMutexLocker lock(&cache.Mutex);
    const auto it = cache.Entries.find(key);
    if (it == cache.Entries.end())
        return std::nullopt;
    cache.Lru.splice(cache.Lru.begin(), cache.Lru, it->Used);
    return *it;
}

// What a read needs from an entry to serve an unchanged file: copied under the
// lock, checked after it.
struct Quick {
    QString Host;
    QByteArray HostBytes;
    IniStamp Stamp;
    std::shared_ptr<const IniDocument> Document;
    bool Usable = false; // a settled entry whose resolution needs no folder look
};

Quick QuickLook(const QString &key, const QString &root)
{
    Cache &cache = TheCache();
    QMutexLocker lock(&cache.Mutex);
    const auto it = cache.Entries.find(key);
    if (it == cache.Entries.end())
        return Quick();
    const Entry &e = *it;
    if (!e.Settled || !e.Where.Reusable || !e.Where.Folders.isEmpty() || e.Where.Root != root)
        return Quick();
    cache.Lru.splice(cache.Lru.begin(), cache.Lru, e.Used);
    return Quick{e.Where.Host, e.Where.HostBytes, e.Stamp, e.Document, true};
}

void Forget(const QString &key)
{
    Cache &cache = TheCache();
    QMutexLocker lock(&cache.Mutex);
    if (const auto it = cache.Entries.find(key); it != cache.Entries.end())
        Drop(cache, it);
}

IniSnapshot SnapshotOf(const Entry &entry, const Look &look)
{
    IniSnapshot snapshot{entry.Where.Host, entry.Document, true, entry.Stamp, entry.Settled};
    snapshot.Mode = look.Info.st_mode;
    snapshot.Owner = look.Info.st_uid;
    snapshot.Group = look.Info.st_gid;
    snapshot.Direct = look.Direct;
    return snapshot;
}

// Parses what was read (or takes the cached document when the bytes are the same)
// and keeps it. direct: the look before the read saw no link at the path.
// ours: cached is what this process wrote there, under the stamp the look before the
// read saw; it stays known as ours if the read finds that very file unchanged.
IniSnapshot Take(const QString &key, Resolution where, FileRead read, const std::shared_ptr<const IniDocument> &cached,
                 bool direct = false, std::optional<IniStamp> ours = std::nullopt)
{
    IniSnapshot snapshot;
    snapshot.HostPath = where.Host;
    snapshot.Exists = read.State != Presence::Missing;
    if (read.State != Presence::Regular) {
        Forget(key);
        return snapshot;
    }
    Entry entry;
    entry.Where = std::move(where);
    entry.Stamp = read.Stamp;
    entry.Settled = SettledAt(read.Stamp, read.StartNs, read.SettleNs);
    const bool same = cached && cached->Bytes() == read.Bytes;
    entry.Document = same ? cached : IniDocument::Parse(read.Bytes);
    entry.Ours = same && ours && *ours == read.Stamp;
    snapshot.Document = entry.Document;
    snapshot.Stamp = entry.Stamp;
    snapshot.Settled = entry.Settled;
    snapshot.Mode = read.Info.st_mode;
    snapshot.Owner = read.Info.st_uid;
    snapshot.Group = read.Info.st_gid;
    snapshot.Direct = direct;
    Store(key, std::move(entry));
    return snapshot;
}
} // namespace

QString IniHostPath(const QString &windowsPath)
{
    if (const std::optional<Entry> entry = Lookup(windowsPath)) {
        IniStamp stamp;
        if (StatFile(entry->Where.HostBytes, stamp) == Presence::Regular && StillValid(entry->Where))
            return entry->Where.Host;
    }
    return HostPath(windowsPath);
}

QString IniKnownHostPath(const QString &windowsPath)
{
    Cache &cache = TheCache();
    const QString root = UNCRoot();
    QMutexLocker lock(&cache.Mutex);
    const auto it = cache.Entries.constFind(windowsPath);
    if (it == cache.Entries.constEnd() || !it->Where.Reusable || !it->Where.Folders.isEmpty() || it->Where.Root != root)
        return QString();
    return it->Where.Host;
}

IniSnapshot LoadIniFile(const QString &windowsPath, bool locked)
{
    // The common case first: an exactly resolved, settled file, unchanged.
    std::optional<Look> seen; // the quick look, for the entry's own path
    QByteArray seenPath;
    if (const Quick quick = QuickLook(windowsPath, UNCRoot()); quick.Usable) {
        const Look look = LookAt(quick.HostBytes);
        if (look.State == Presence::Regular && look.Stamp == quick.Stamp) {
            IniSnapshot snapshot{quick.Host, quick.Document, true, quick.Stamp, true};
            snapshot.Mode = look.Info.st_mode;
            snapshot.Owner = look.Info.st_uid;
            snapshot.Group = look.Info.st_gid;
            snapshot.Direct = look.Direct;
            return snapshot;
        }
        seen = look;
        seenPath = quick.HostBytes;
    }
    std::optional<Entry> entry = Lookup(windowsPath);
    if (entry) {
        const Look look = seen && seenPath == entry->Where.HostBytes ? *seen : LookAt(entry->Where.HostBytes);
        if (look.State == Presence::Regular && StillValid(entry->Where)) {
            // Under the lock no writer of the program can have been at our own file
            // unseen: a rewrite of it shows a later modification time.
            if (look.Stamp == entry->Stamp && (entry->Settled || (locked && entry->Ours)))
                return SnapshotOf(*entry, look);
            // Changed, or too recent for its stamp to tell: read it again.
            FileRead read = ReadFile(entry->Where.HostBytes);
            // The file read is the one the look saw without a link only if it is the same inode.
            const bool same = read.State == Presence::Regular && read.Stamp.Inode == look.Stamp.Inode
                && read.Stamp.Device == look.Stamp.Device;
            const bool unchanged = look.Stamp == entry->Stamp;
            return Take(windowsPath, entry->Where, std::move(read), unchanged ? entry->Document : nullptr, look.Direct && same,
                        unchanged && entry->Ours ? std::optional<IniStamp>(entry->Stamp) : std::nullopt);
        }
    }
    const QString host = HostPath(windowsPath);
    if (host.isEmpty()) {
        Forget(windowsPath);
        return IniSnapshot();
    }
    if (entry && entry->Where.Host == host && entry->Settled) {
        // Resolved anew to the same file, which its stamps say is unchanged.
        const Look look = LookAt(entry->Where.HostBytes);
        if (look.State == Presence::Regular && look.Stamp == entry->Stamp)
            return SnapshotOf(*entry, look);
    }
    Resolution where = entry && entry->Where.Host == host && StillValid(entry->Where)
        ? entry->Where
        : Resolve(windowsPath, UNCRoot(), host);
    const QByteArray hostBytes = where.HostBytes;
    return Take(windowsPath, std::move(where), ReadFile(hostBytes), entry ? entry->Document : nullptr);
}

bool IniFileUnchanged(const IniSnapshot &snapshot, bool locked)
{
    const QByteArray path = QFile::encodeName(snapshot.HostPath);
    IniStamp stamp;
    const Presence now = StatFile(path, stamp);
    if (!snapshot.Exists)
        return now == Presence::Missing;
    if (!snapshot.Document || now != Presence::Regular || !(stamp == snapshot.Stamp))
        return false;
    if (snapshot.Settled || locked)
        return true;
    const FileRead read = ReadFile(path);
    return read.State == Presence::Regular && read.Bytes == snapshot.Document->Bytes();
}

void RememberIniFile(const QString &windowsPath, const QString &hostPath,
                     const std::shared_ptr<const IniDocument> &document, const IniWritten &written)
{
    const struct stat &before = written.BeforeRename;
    const struct stat &after = written.AfterRename;
    // The file at the path must be the one written: same inode, and no write to it
    // since the look at the temporary file (a write would have set a later
    // modification time, that look having fixed the change time it follows).
    if (!written.Known || after.st_ino != before.st_ino || after.st_dev != before.st_dev
        || after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec
        || qint64(after.st_size) != document->Bytes().size() || !S_ISREG(after.st_mode)) {
        Forget(windowsPath);
        return;
    }
    Entry entry;
    entry.Document = document;
    const std::optional<Entry> old = Lookup(windowsPath);
    entry.Where = old && old->Where.Host == hostPath ? old->Where : Resolve(windowsPath, UNCRoot(), hostPath);
    entry.Stamp = StampOf(after);
    // With exact stamps any later change to this inode shows in its stamp. Another
    // inode given the same number (ext4 hands freed numbers out again) gets a
    // change time no earlier than the coarse clock at its creation; a change time
    // before the coarse clock taken while this inode was still there tells them
    // apart. Otherwise the next read compares bytes, as after any recent change.
    const DeviceRules rules = DeviceRulesOf(entry.Where.HostBytes, entry.Stamp.Device);
    entry.Settled = rules.ExactStamps && (rules.FreshInodes || entry.Stamp.ChangedNs < written.CoarseClockNs);
    entry.Ours = rules.ExactStamps;
    Store(windowsPath, std::move(entry));
}

bool IniStampsExact(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && DeviceRulesOf(fd, quint64(st.st_dev)).ExactStamps;
}

qsizetype IniCacheCost()
{
    Cache &cache = TheCache();
    QMutexLocker lock(&cache.Mutex);
    return cache.Total;
}
