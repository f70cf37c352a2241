#include "platform/IniFile.h"

#include "platform/DryRun.h"
#include "platform/HostPath.h"
#include "platform/IniCache.h"
#include "platform/LabError.h"
#include "platform/TextFile.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {
// Serialises read-modify-write cycles, so that two threads writing the same file
// cannot lose each other's change.
QMutex WriteMutex;

QString WithoutTrailingBlanks(const QString &text)
{
    qsizetype size = text.size();
    while (size > 0 && text.at(size - 1) == QLatin1Char(' '))
        --size;
    return text.left(size);
}

[[noreturn]] void RaiseWriteError(const QString &windowsPath)
{
    throw LabError(QStringLiteral("In %1 kann nicht geschrieben werden").arg(windowsPath), ErrorClass::IniFile);
}

void Save(const QString &windowsPath, const QString &hostPath, const IniDocument &document)
{
    const QByteArray bytes = document.ToBytes();
    if (!WriteFileAtomic(hostPath, bytes))
        RaiseWriteError(windowsPath);
    RememberIniDocument(hostPath, bytes);
}
} // namespace

IniFile::IniFile(QString windowsPath) : FPath(std::move(windowsPath)) {}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const auto document = LoadIniDocument(HostPath(FPath));
    const std::optional<QString> value = document ? document->Value(section, key) : std::nullopt;
    return value ? *value : WithoutTrailingBlanks(def);
}

// Applies an edit to the current content (a new file when there is none) and saves it.
void IniFile::Modify(const std::function<void(IniDocument &)> &edit)
{
    QMutexLocker lock(&WriteMutex);
    const QString host = HostPath(FPath);
    const auto current = LoadIniDocument(host);
    // A file that exists but cannot be read must not be replaced by a new one.
    if (!current && QFileInfo::exists(host))
        RaiseWriteError(FPath);
    IniDocument document = current ? *current : IniDocument();
    edit(document);
    Save(FPath, host, document);
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    if (DryRunRecords(DryRunOperation::WriteKey, HostPath(FPath), QLatin1Char('[') + section + QStringLiteral("] ") + key))
        return;
    Modify([&](IniDocument &document) { document.SetValue(section, key, value); });
}

QStringList IniFile::ReadSection(const QString &section) const
{
    const auto document = LoadIniDocument(HostPath(FPath));
    return document ? document->Keys(section) : QStringList();
}

bool IniFile::SectionExists(const QString &section) const
{
    const auto document = LoadIniDocument(HostPath(FPath));
    return document && document->HasSection(section);
}

void IniFile::EraseSection(const QString &section)
{
    if (IsDryRun()) {
        if (SectionExists(section))
            DryRunRecords(DryRunOperation::EraseSection, HostPath(FPath), QLatin1Char('[') + section + QLatin1Char(']'));
        return;
    }
    QMutexLocker lock(&WriteMutex);
    const QString host = HostPath(FPath);
    const auto current = LoadIniDocument(host);
    if (!current)
        return;
    IniDocument document = *current;
    if (document.EraseSection(section))
        Save(FPath, host, document);
}

QStringList IniFile::ReadSectionValues(const QString &section) const
{
    const auto document = LoadIniDocument(HostPath(FPath));
    return document ? document->Values(section) : QStringList();
}

void IniFile::ReplaceSection(const QString &section, const QList<QPair<QString, QString>> &entries)
{
    if (DryRunRecords(DryRunOperation::ReplaceSection, HostPath(FPath), QLatin1Char('[') + section + QLatin1Char(']')))
        return;
    Modify([&](IniDocument &document) {
        document.EraseSection(section);
        for (const auto &[key, value] : entries)
            document.SetValue(section, key, value);
    });
}
