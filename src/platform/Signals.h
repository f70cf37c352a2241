#pragma once
#include <functional>

// Calls onTerminate on the GUI thread when the process receives SIGTERM or SIGINT,
// so that the window closes as if the user closed it (and saves its settings).
void InstallTerminationHandler(std::function<void()> onTerminate);
