#pragma once
#include <QtGlobal>

// Id of the calling process.
qint64 CurrentProcessId();
