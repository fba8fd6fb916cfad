#include "foundation/pc_appcontext.h"

// STAND-IN: the full settings record comes with the application shell.
namespace {
const char* AppContext_zCmdLine = "";
}

const char* AppContext_GetCmdLine() { return AppContext_zCmdLine; }
void AppContext_SetCmdLine(const char* line) { AppContext_zCmdLine = line ? line : ""; }
