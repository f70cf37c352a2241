#pragma once
#include <QString>
#include <functional>

// Root may write into any folder, so a read-only folder shows nothing while the
// tests run as root. This runs action in a forked child with the rights of the
// user "nobody" when needed (directly otherwise) and returns the text it returned.
// Folders the action uses must be readable by everyone. *ran is false when the
// rights could not be dropped.
QString RunUnprivileged(const std::function<QString()> &action, bool *ran);
