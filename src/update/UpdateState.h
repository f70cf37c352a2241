#pragma once
#include <QString>

// Update server and the state shared by the check run, the update run and the
// window. The state is written by the check run before the panel is shown and
// read by the update run afterwards; that order is all the locking it needs.

// Compiled-in server; LABMANAGER_UPDATE_HOST / LABMANAGER_UPDATE_PORT override it.
inline const QString DefaultUpdateServerHost = QStringLiteral("update.labmanager.lan");
inline constexpr int DefaultUpdateServerPort = 21;
QString UpdateServerHost();
int UpdateServerPort();
inline const QString UpdateServerUser = QStringLiteral("kezupdate");
inline const QString UpdateServerPassword = QStringLiteral("velmorank");
inline const QString UpdateFolder = QStringLiteral("/SWUpdate/Reg_Sticks/Debug/Tavolex/SW");

// major.minor.release of this build's file version
inline const QString OwnVersion = QStringLiteral("2024.17.18");

inline const QString UpdateModeCheck = QStringLiteral("CheckForUpdate");
inline const QString UpdateModeUpdate = QStringLiteral("Update");

inline const QString DAVStarterPrefix = QStringLiteral("DEZEVUROVE");
inline const QString DAVNetStarterPrefix = QStringLiteral("DEZEVUROVENetDB");
inline const QString NoVersionSuffix = QStringLiteral("00000000.exe");

extern QString UpdateMode;
extern QString OwnVersionFileName;
extern QString NewestOwnFileName;
extern QString NewestDAVStarterFileName;
extern QString NewestDAVNetStarterFileName;
extern bool OwnUpdateAvailable;
extern bool DAVStarterUpdateAvailable;
extern bool DAVNetStarterUpdateAvailable;
extern int UpdateCount;

// Start values; the newest own name is built from the current ExeBaseName.
void ResetUpdateState();
