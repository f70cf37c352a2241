#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// An INI file with the behaviour of the Windows profile functions (read with a
// default, write in place, list a section's keys, erase a section). Section and
// key names compare without regard to case; a "\" is an ordinary character of a
// section name. The encoding of an existing file (ANSI = Windows-1252, UTF-8 with
// BOM, UTF-16LE with BOM) is kept; a new file is ANSI. Every byte of the file that
// an operation does not change stays as it was. Every rewrite goes to a temporary
// file in the same folder that is then renamed over the file, so a failure never
// leaves a half-written file.
//
// The object holds only the path: every call reads the file anew (an unchanged
// file is served from a cache keyed by size and modification time).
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
    // EraseSection followed by WriteString of every entry, in one rewrite of the
    // file: readers never see the section half written.
    void ReplaceSection(const QString &section, const QList<QPair<QString, QString>> &entries);

private:
    void Modify(const std::function<void(class IniDocument &)> &edit);
    QString FPath;
};
