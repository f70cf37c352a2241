// The computer tests run loops as an unprivileged user too (a share that the
// running user may not search); they share the platform tests' helper.
#include "../platform/support_unprivileged.cpp"
