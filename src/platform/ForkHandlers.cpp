/*
 * Hands the three callbacks to pthread_atfork, which runs them around each fork.
 */
#include "platform/ForkHandlers.h"

#include <pthread.h>

void CallAroundFork(void (*prepare)(), void (*parent)(), void (*child)())
{
    ::pthread_atfork(prepare, parent, child);
}
