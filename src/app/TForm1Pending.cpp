#include "app/TForm1.h"

// Areas whose window side is not wired yet.

void TForm1::LoadComputerAndUserLists() {}

void TForm1::RefreshAllComputers(const QStringList &) {}

void TForm1::CheckForUpdate() {}
