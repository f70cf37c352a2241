#pragma once
#include <QString>
#include <QStringList>
#include <QList>
#include <QPair>
#include <functional>
#include <memory>

// An INI file with the behaviour of the Windows profile functions (read with a
// default, write in place, list a section's keys, erase a section). Section and
// key names compare without regard to case; a "\" is an ordinary character of a
// section name. The encoding of an existing file (ANSI = Windows-1252, UTF-8 with
// BOM, UTF-16LE with BOM) is kept; a new file is ANSI. Every byte of the file that
// an operation does not change stays as it was. Every rewrite goes to a temporary
// file in the same folder that is then renamed over the file, so a failure never
// leaves a half-written file; a new file gets the permissions the umask allows, a
// rewritten one keeps its mode, and a write through a symbolic link rewrites the
// link's target.
//
// Rewrites are read-modify-write cycles. The program's writers (threads and
// processes) take turns through a lock, and the file is checked again just before
// it is replaced: a change another writer made since it was read is read and the
// edit applied to it, so no writer's change is lost.
//
// No name or value written may hold CR or LF (it would add lines of its own), and
// a key name may not be empty: such a write raises EIniFileException and changes
// nothing.
//
// The object holds only the path: every call reads the file anew (an unchanged
// file is served from a cache, see IniCache.h).
class IniFile {
public:
    explicit IniFile(QString windowsPath);

    const QString &FileName() const { return FPath; }

    // Missing file, section or key: def with its trailing blanks removed.
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // Creates file, section and key as needed. Raises EIniFileException
    // "In <file> kann nicht geschrieben werden" when the file cannot be written.
    void WriteString(const QString &section, const QString &key, const QString &value);
    // Key names of the first section of that name, in file order, duplicates kept.
    QStringList ReadSection(const QString &section) const;
    // The values of ReadSection's keys, in the same order, each as ReadString of
    // that key name gives it (so a duplicate name repeats the first value). One
    // read of the file instead of one per key.
    QStringList ReadSectionValues(const QString &section) const;
    bool SectionExists(const QString &section) const;
    // Removes the header and key lines of the section; a missing section is no error.
    void EraseSection(const QString &section);
    // WriteString of every entry in turn, in one rewrite of the file: keys already
    // in the section change in place, the others are added after its last key.
    void WriteSection(const QString &section, const QList<QPair<QString, QString>> &entries);
    // EraseSection followed by WriteString of every entry, in one rewrite of the
    // file (the section moves to the end): readers never see it half written.
    void ReplaceSection(const QString &section, const QList<QPair<QString, QString>> &entries);

private:
    using Edit = std::function<std::shared_ptr<const class IniDocument>(const class IniDocument &)>;
    void Modify(const Edit &edit, bool createMissing);
    QString FPath;
};
