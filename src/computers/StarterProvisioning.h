#pragma once
#include <QString>

// Hands the newest starter programs of ClientUpdatesDir on to a computer's client
// folder. Every copy overwrites; a copy that fails is skipped silently.

// Strict comparison of two version texts character by character (by character
// code; a proper prefix is the smaller). Deliberately not numeric: "5.9.0.0" is
// not below "5.10.0.0".
bool VersionBelow(const QString &version, const QString &than);

// A computer that holds WORK\OK.TXT was set up before: only starters older than
// DAVStarterVersion / DAVNetStarterVersion are replaced. Otherwise (first contact)
// everything is copied and the WORK folder with OK.TXT is made.
void ProvisionStarters(const QString &clientFolder);
