#pragma once

// Where a helper thread runs. A thread that hands a short job to a helper and
// waits for it keeps the round trip on its own processor: waking an idle one
// costs more than the job.

// The calling thread's id, for the functions below.
int CurrentThreadId();
// Lets thread run only on the processor the calling thread runs on now.
void KeepNearCaller(int thread);
// Lets thread run on every processor the process may use again.
void LetRunAnywhere(int thread);
// Offers the processor to another thread that is ready to run.
void YieldProcessor();
