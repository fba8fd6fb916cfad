#include "ui/computer/computer.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Computer_Open() {}
void Computer_Close() {}

// The module's own flag, complete as it is.
namespace {
int32_t Computer_isEnabled = 1;
}  // namespace

void Computer_SetEnabled(int32_t flag) { Computer_isEnabled = flag; }
int32_t Computer_GetEnabled() { return Computer_isEnabled; }

// STAND-IN: the map computer replaces this: it is never up.
QTask* Computer_GetComputerQTask() { return nullptr; }

// STAND-IN: the map computer replaces these: a dedicated server opens none.
void Computer_SetStartupMode(int32_t /*page*/) {}
void Computer_New(QTask* /*player*/) {}
void Computer_Delete() {}
