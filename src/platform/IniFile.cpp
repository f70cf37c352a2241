#include "platform/IniFile.h"

#include "platform/DryRun.h"
#include "platform/HostPath.h"
#include "platform/IniCache.h"
#include "platform/IniFileWrite.h"
#include "platform/LabError.h"
#include "platform/TextFile.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <optional>

namespace {
// Threads of this process take turns here; the folder lock only orders processes
// (and would not, where a folder cannot be locked).
QMutex WriteMutex;

// Another writer that keeps changing the file wins after this many tries.
constexpr int WriteAttempts = 8;

QString WithoutTrailingBlanks(const QString &text)
{
    qsizetype size = text.size();
    while (size > 0 && text.at(size - 1) == QLatin1Char(' '))
        --size;
    return text.left(size);
}

[[noreturn]] void RaiseWriteError(const QString &windowsPath)
{
    throw LabError(QStringLiteral("In %1 kann nicht geschrieben werden").arg(ShownPath(windowsPath)), ErrorClass::IniFile);
}

bool HasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// A name or value with a line break would write lines of its own; an empty key
// name writes a line that is no key.
void RefuseUnwritable(const QString &windowsPath, const QString &section, const IniDocument::Entries &entries)
{
    if (HasLineBreak(section))
        RaiseWriteError(windowsPath);
    for (const auto &[key, value] : entries) {
        if (HasLineBreak(key) || HasLineBreak(value) || key.trimmed().isEmpty())
            RaiseWriteError(windowsPath);
    }
}
} // namespace

IniFile::IniFile(QString windowsPath) : FPath(std::move(windowsPath)) {}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const auto document = LoadIniFile(FPath).Document;
    const std::optional<QString> value = document ? document->Value(section, key) : std::nullopt;
    return value ? *value : WithoutTrailingBlanks(def);
}

QStringList IniFile::ReadSection(const QString &section) const
{
    const auto document = LoadIniFile(FPath).Document;
    return document ? document->Keys(section) : QStringList();
}

QStringList IniFile::ReadSectionValues(const QString &section) const
{
    const auto document = LoadIniFile(FPath).Document;
    return document ? document->Values(section) : QStringList();
}

bool IniFile::SectionExists(const QString &section) const
{
    const auto document = LoadIniFile(FPath).Document;
    return document && document->HasSection(section);
}

// Applies an edit to the current content and replaces the file with the result,
// again from the start when another writer changed the file meanwhile.
void IniFile::Modify(const Edit &edit, bool createMissing)
{
    QMutexLocker lock(&WriteMutex);
    QString host;
    QString target;
    std::optional<IniFolderLock> folderLock;
    IniSnapshot current;
    // The usual case: a known plain file. Its folder is locked first, and the look
    // under the lock confirms path and file (no link, so it is its own target).
    if (const QString known = IniKnownHostPath(FPath); !known.isEmpty()) {
        folderLock.emplace(QFileInfo(known).absolutePath());
        current = LoadIniFile(FPath, folderLock->Held());
        if (current.HostPath == known && current.Direct && current.Document) {
            host = known;
            target = known;
        } else {
            folderLock.reset();
        }
    }
    if (target.isEmpty()) {
        host = IniHostPath(FPath);
        target = host.isEmpty() ? QString() : IniWriteTarget(host);
        if (target.isEmpty())
            RaiseWriteError(FPath);
        folderLock.emplace(QFileInfo(target).absolutePath());
        current = LoadIniFile(FPath, folderLock->Held());
    }
    static const IniDocument NewFile;
    for (int attempt = 0; attempt < WriteAttempts; ++attempt) {
        if (attempt > 0)
            current = LoadIniFile(FPath, folderLock->Held());
        if (current.HostPath != host)
            RaiseWriteError(FPath); // the path now leads elsewhere: not the file we locked
        if (!current.Document && !createMissing)
            return;
        // A file that exists but cannot be read must not be replaced by a new one.
        if (!current.Document && current.Exists)
            RaiseWriteError(FPath);
        const std::shared_ptr<const IniDocument> next = edit(current.Document ? *current.Document : NewFile);
        if (!next)
            return; // nothing changes
        if (next->Bytes().size() >= IniDocument::MaxSize)
            RaiseWriteError(FPath);
        const bool locked = folderLock->Held();
        IniWritten written;
        switch (ReplaceIniFile(target, current, locked, next->Bytes(),
                               [&current, locked] { return IniFileUnchanged(current, locked); }, written)) {
        case AtomicWrite::Written:
            RememberIniFile(FPath, host, next, written);
            return;
        case AtomicWrite::Failed:
            RaiseWriteError(FPath);
        case AtomicWrite::Stale:
            break;
        }
    }
    RaiseWriteError(FPath);
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    WriteSection(section, {{key, value}});
}

void IniFile::WriteSection(const QString &section, const QList<QPair<QString, QString>> &entries)
{
    RefuseUnwritable(FPath, section, entries);
    if (IsDryRun()) {
        for (const auto &entry : entries)
            DryRunRecords(DryRunOperation::WriteKey, HostPath(FPath), QLatin1Char('[') + section + QStringLiteral("] ") + entry.first);
        return;
    }
    Modify([&](const IniDocument &document) { return document.WithValues(section, entries); }, true);
}

void IniFile::EraseSection(const QString &section)
{
    if (HasLineBreak(section))
        return; // no such section can exist
    if (IsDryRun()) {
        if (SectionExists(section))
            DryRunRecords(DryRunOperation::EraseSection, HostPath(FPath), QLatin1Char('[') + section + QLatin1Char(']'));
        return;
    }
    Modify([&](const IniDocument &document) { return document.WithoutSection(section); }, false);
}

void IniFile::ReplaceSection(const QString &section, const QList<QPair<QString, QString>> &entries)
{
    RefuseUnwritable(FPath, section, entries);
    if (DryRunRecords(DryRunOperation::ReplaceSection, HostPath(FPath), QLatin1Char('[') + section + QLatin1Char(']')))
        return;
    Modify([&](const IniDocument &document) { return document.WithSectionReplaced(section, entries); }, true);
}
