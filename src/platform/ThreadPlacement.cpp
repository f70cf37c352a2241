#include "platform/ThreadPlacement.h"

#include <sched.h>
#include <unistd.h>

namespace {
// The processors the process was given at start-up.
const cpu_set_t &ProcessCpus()
{
    static const cpu_set_t cpus = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) != 0) {
            for (int c = 0; c < CPU_SETSIZE; ++c)
                CPU_SET(c, &set);
        }
        return set;
    }();
    return cpus;
}
} // namespace

int CurrentThreadId()
{
    return int(::gettid());
}

// Both are hints: a refusal leaves the thread where it may run already.
void KeepNearCaller(int thread)
{
    const int cpu = ::sched_getcpu();
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(thread, sizeof set, &set);
}

void LetRunAnywhere(int thread)
{
    ::sched_setaffinity(thread, sizeof(cpu_set_t), &ProcessCpus());
}

void YieldProcessor()
{
    ::sched_yield();
}
