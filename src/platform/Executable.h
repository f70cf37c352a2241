#pragma once
#include <QString>

// Lets a downloaded program file be started: on this host a file needs the
// executable bit, which a download does not give it. False when it cannot be set.
bool MakeExecutable(const QString &windowsPath);
