/*
 * Reports the calling process's id, widened to qint64 for Qt callers.
 */
#include "platform/ProcessState.h"

#include <unistd.h>

qint64 CurrentProcessId()
{
    return static_cast<qint64>(::getpid());
}
