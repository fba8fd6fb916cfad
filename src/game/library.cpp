#include "game/library.h"

#include "foundation/debug.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/mempool.h"
#include "foundation/pc_appcontext.h"
#include "foundation/timer.h"
#include "foundation/warninglog.h"

// STAND-IN: the full chain replaces B_Open/B_Close with every foundation module
// and J_Open/J_Close with libraries C to J. Until then only the foundation
// modules that exist are opened, in the chain's order.
void B_Open() {
    Debug_Open();
    LDebug_EnableLogging();
    AppContext_Open();
    Mem_Open();
    WarningLog_Open();
    MemPool_Open();
    File_Open();
    Timer_Open();
}

void B_Close() {
    Timer_Close();
    // The warning log is written through the file layer, so it closes while the
    // devices still exist.
    WarningLog_Close();
    File_Close();
    MemPool_Close();
    Mem_Close();
    AppContext_Close();
    Debug_Close();
}

void J_Open() {
    B_Open();
    File_RegisterAlias("SESSION:", AppContext_GetSessionDir());
}

void J_Close() { B_Close(); }
