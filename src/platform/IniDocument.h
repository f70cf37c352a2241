#pragma once
#include "platform/TextFile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The content of one INI file as raw lines, with the rules of the Windows profile
// functions for finding and changing sections and keys. Each line keeps its bytes
// and its own line end, so that lines an edit does not touch are written back
// byte for byte; only changed and added lines are encoded anew. No I/O here.
class IniDocument {
public:
    IniDocument() = default; // a new, empty ANSI file
    static IniDocument Parse(const QByteArray &bytes);
    QByteArray ToBytes() const;
    TextEncoding Encoding() const { return FEncoding; }

    // Value of the first matching key of the first matching section, if any.
    std::optional<QString> Value(const QString &section, const QString &key) const;
    QStringList Keys(const QString &section) const;
    // For every key of Keys(section), the value Value() gives for its name.
    QStringList Values(const QString &section) const;
    bool HasSection(const QString &section) const;

    void SetValue(const QString &section, const QString &key, const QString &value);
    // Removes header and key lines of every section of that name; false if none.
    bool EraseSection(const QString &section);

private:
    enum class Kind { Other, Comment, Header, Key };
    struct Line {
        QByteArray Bytes; // content in the file's encoding, without line end
        QByteArray End;   // the line end as found; empty for a last line without one
        Kind Type = Kind::Other;
        QString Name;     // trimmed section or key name
        QString Folded;   // Name folded for comparison without case
        QString Value;    // trimmed value without its outer quotes
    };
    struct Section {
        int Header = 0;
        int End = 0;      // one past its last line (next header or end of file)
        int LastKey = -1; // its last key line, -1 without keys
        QHash<QString, int> FirstKey;
    };

    void Classify(Line &line) const;
    void Reindex();
    const Section *Find(const QString &section) const;
    Line MakeLine(const QString &text) const;
    QByteArray LineBreak() const;
    void EnsureLineEnd(int index);

    TextEncoding FEncoding = TextEncoding::Ansi;
    QByteArray FBom;
    QList<Line> FLines;
    QList<Section> FSections;           // every header, in file order
    QHash<QString, int> FFirstSection;  // folded name -> first section of that name
};
