#pragma once
#include <QString>
#include <QStringList>

// Where this host keeps faces with Tahoma's metrics (the fonts-wine package): a
// folder the system's font configuration does not search.
inline const QString TahomaFallbackFolder = QStringLiteral("/usr/share/wine/fonts");
inline const QStringList TahomaFallbackFiles = {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")};
