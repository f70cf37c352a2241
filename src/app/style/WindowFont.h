#pragma once
#include "platform/HostFonts.h"

#include <QFont>
#include <QString>

class QApplication;

// The window's font, Tahoma 8 pt, which every child widget shows.
QFont WindowFont();

// Registers the font files of folder when family is not installed. Only regular
// files of a font's size are read. True when family is available afterwards.
bool ProvideFontFace(const QString &family, const QString &folder, const QStringList &files);
// Tahoma from this host's fallback folder when none is installed.
bool ProvideTahoma();

// Makes the window font the application's default, so that widgets the style
// sheet polishes before they reach the window get it as well.
void UseWindowFont(QApplication &app);
