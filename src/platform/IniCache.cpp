#include "platform/IniCache.h"

#include "platform/SafeFile.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <optional>
#include <sys/stat.h>

namespace {
struct FileStamp {
    qint64 Size = 0;
    qint64 ModifiedNs = 0;
    qint64 ChangedNs = 0;
    quint64 Inode = 0;
    quint64 Device = 0;
    bool operator==(const FileStamp &) const = default;
};

struct Entry {
    FileStamp Stamp;
    std::shared_ptr<const IniDocument> Document;
};

constexpr qsizetype MaxEntries = 256;

QMutex CacheMutex;
QHash<QString, Entry> &Entries()
{
    static QHash<QString, Entry> entries;
    return entries;
}

std::optional<FileStamp> StampOf(const QString &hostPath)
{
    struct stat st {};
    if (hostPath.isEmpty() || ::stat(QFile::encodeName(hostPath).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return FileStamp{qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim), quint64(st.st_ino), quint64(st.st_dev)};
}

// Caller holds CacheMutex.
void Store(const QString &hostPath, Entry entry)
{
    QHash<QString, Entry> &entries = Entries();
    if (entries.size() >= MaxEntries && !entries.contains(hostPath))
        entries.clear();
    entries.insert(hostPath, std::move(entry));
}

} // namespace

std::shared_ptr<const IniDocument> LoadIniDocument(const QString &hostPath)
{
    const std::optional<FileStamp> stamp = StampOf(hostPath);
    if (!stamp)
        return nullptr;
    {
        QMutexLocker lock(&CacheMutex);
        const auto it = Entries().constFind(hostPath);
        if (it != Entries().cend() && it->Stamp == *stamp)
            return it->Document;
    }
    QByteArray bytes;
    if (!ReadFileBytes(hostPath, bytes))
        return nullptr;
    auto document = std::make_shared<const IniDocument>(IniDocument::Parse(bytes));
    QMutexLocker lock(&CacheMutex);
    Store(hostPath, Entry{*stamp, document});
    return document;
}

void RememberIniDocument(const QString &hostPath, const QByteArray &bytes)
{
    const std::optional<FileStamp> stamp = StampOf(hostPath);
    auto document = std::make_shared<const IniDocument>(IniDocument::Parse(bytes));
    QMutexLocker lock(&CacheMutex);
    if (stamp)
        Store(hostPath, Entry{*stamp, document});
    else
        Entries().remove(hostPath);
}
