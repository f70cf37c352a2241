#pragma once

// Threads do not survive fork(): a child process must not wait for one of its
// parent's threads. prepare runs before every fork, parent after it in the parent,
// child after it in the child.
void CallAroundFork(void (*prepare)(), void (*parent)(), void (*child)());
