#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// Windows-1252 ("ANSI") conversion. Characters it cannot hold become "?".
QByteArray ToAnsi(const QString &text);
QString FromAnsi(QByteArrayView bytes);

// Text encodings a file may carry, told by its byte-order mark.
enum class TextEncoding { Ansi, Utf8Bom, Utf16LeBom };
TextEncoding DetectEncoding(const QByteArray &bytes);
// Decodes bytes by their BOM (the BOM itself is not part of the text).
QString DecodeText(const QByteArray &bytes);
// Encodes text with the BOM of that encoding.
QByteArray EncodeText(const QString &text, TextEncoding encoding);
// The same without a BOM, for pieces of a file (single lines).
QString DecodeAs(QByteArrayView bytes, TextEncoding encoding);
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

// Writes all of bytes to fd (a short write is continued); on failure error gets
// the errno (ENOSPC for a write that took nothing).
bool WriteAll(int fd, const QByteArray &bytes, int &error);

// Writes bytes to a file atomically (temporary file beside it, then rename).
// A new file gets the permissions the process's umask allows; a replaced file
// keeps its mode (and its owner where the process may set it).
// Returns false and leaves the old file untouched on any failure.
bool WriteFileAtomic(const QString &hostPath, const QByteArray &bytes, QString *errorText = nullptr);

// The same, asking stillCurrent just before the temporary file replaces the file:
// false there removes the temporary file and gives Stale, the file untouched.
enum class AtomicWrite { Written, Failed, Stale };
AtomicWrite ReplaceFileAtomic(const QString &hostPath, const QByteArray &bytes,
                              const std::function<bool()> &stillCurrent, QString *errorText = nullptr);
