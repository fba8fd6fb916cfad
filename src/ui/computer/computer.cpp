#include "ui/computer/computer.h"

// The module's own flag, complete as it is.
namespace {
int32_t Computer_isEnabled = 1;

void SetEnabled(int32_t flag) { Computer_isEnabled = flag; }

// STAND-IN: the map computer replaces this: it is never up.
QTask* GetComputerQTask() { return nullptr; }

// STAND-IN: the map computer replaces these: a dedicated server opens none.
void SetStartupMode(int32_t /*page*/) {}
void New(QTask* /*player*/) {}
void Delete() {}

constexpr ComputerTable Computer_tTable = {SetEnabled, GetComputerQTask, SetStartupMode, New, Delete};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the module.
void Computer_Open() { Computer_SetTable(&Computer_tTable); }
void Computer_Close() { Computer_SetTable(nullptr); }

int32_t Computer_GetEnabled() { return Computer_isEnabled; }
