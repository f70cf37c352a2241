#pragma once
#include "platform/HostFonts.h"

#include <QFont>
#include <QString>

class QApplication;

// The window's font, Tahoma 8 pt, which every child widget shows.
QFont WindowFont();

// Registers the Tahoma faces of folder when no Tahoma is installed. Only regular
// files of a font's size are read. True when Tahoma is available afterwards.
bool ProvideTahoma(const QString &folder = TahomaFallbackFolder);

// Makes the window font the application's default, so that widgets the style
// sheet polishes before they reach the window get it as well.
void UseWindowFont(QApplication &app);
