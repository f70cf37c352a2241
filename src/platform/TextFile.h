#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Windows-1252 ("ANSI") conversion. Characters it cannot hold become "?".
QByteArray ToAnsi(const QString &text);
QString FromAnsi(const QByteArray &bytes);

// Text encodings a file may carry, told by its byte-order mark.
enum class TextEncoding { Ansi, Utf8Bom, Utf16LeBom };
TextEncoding DetectEncoding(const QByteArray &bytes);
// Decodes bytes by their BOM (the BOM itself is not part of the text).
QString DecodeText(const QByteArray &bytes);
// Encodes text with the BOM of that encoding.
QByteArray EncodeText(const QString &text, TextEncoding encoding);
// The same without a BOM, for pieces of a file (single lines).
QString DecodeAs(const QByteArray &bytes, TextEncoding encoding);
QByteArray EncodeAs(const QString &text, TextEncoding encoding);
QByteArray ByteOrderMark(TextEncoding encoding);

// Writes lines as an ANSI text file: Windows-1252, CR LF after every line, no BOM.
// The file is replaced atomically. Raises EFCreateError
// "Datei "<path>" kann nicht erstellt werden. <reason>" when it cannot be written,
// and with LineBreakInLineMessage as reason, writing nothing, when a line holds
// a CR or LF.
inline const QString LineBreakInLineMessage = QStringLiteral("Eine Zeile enthält einen Zeilenumbruch.");
void WriteAnsiLines(const QString &windowsPath, const QStringList &lines);

// Reads a text file with BOM detection and splits it into lines (CR, LF or CR LF).
// A missing or unreadable file gives false.
bool ReadTextLines(const QString &windowsPath, QStringList &lines);

// Writes bytes to a file atomically (temporary file beside it, then rename).
// Returns false and leaves the old file untouched on any failure.
bool WriteFileAtomic(const QString &hostPath, const QByteArray &bytes, QString *errorText = nullptr);
