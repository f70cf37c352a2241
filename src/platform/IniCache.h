#pragma once
#include "platform/IniDocument.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Parsed INI files, shared between all IniFile objects and threads. An entry is
// used again only while the file's size, modification and change times (in
// nanoseconds), inode and device are unchanged.

// The document of a host file; nullptr when it does not exist or cannot be read.
std::shared_ptr<const IniDocument> LoadIniDocument(const QString &hostPath);
// Records what was just written to the file, so that the next read need not parse.
void RememberIniDocument(const QString &hostPath, const QByteArray &bytes);
