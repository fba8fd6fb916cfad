#include "game/library.h"

#include "foundation/callqueue.h"
#include "foundation/compress.h"
#include "foundation/debug.h"
#include "foundation/file.h"
#include "foundation/keyboardbuffer.h"
#include "foundation/ldebug.h"
#include "foundation/lz77.h"
#include "foundation/memory.h"
#include "foundation/mempool.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/random.h"
#include "foundation/real.h"
#include "foundation/resource.h"
#include "foundation/tasklist.h"
#include "foundation/timer.h"
#include "foundation/warninglog.h"
#include "game/flow.h"
#include "script/script.h"

// STAND-IN: the full chain (every module of libraries B to J, each library
// opening the one beneath it) replaces this file. Until then the modules that
// exist are opened in the chain's order and closed in its close order.
void B_Open() {
    Debug_Open();
    LDebug_EnableLogging();
    AppContext_Open();
    Real_Open();
    Mem_Open();
    WarningLog_Open();
    MemPool_Open();
    File_Open();
    Resource_Open();
    KeyboardBuffer_Open();
    Timer_Open();
    Random_Open();
}

void B_Close() {
    Random_Close();
    Timer_Close();
    KeyboardBuffer_Close();
    Resource_Close();
    // The warning log is written through the file layer, so it closes while the
    // devices still exist.
    WarningLog_Close();
    File_Close();
    MemPool_Close();
    Mem_Close();
    Real_Close();
    AppContext_Close();
    Debug_Close();
}

void C_Open() {
    B_Open();
    Script_Open();
}

void C_Close() {
    Script_Close();
    B_Close();
}

// The task system.
void D_Open() {
    C_Open();
    QTask_Open();
    QTaskList_Open();
}

void D_Close() {
    QTaskList_Close();
    QTask_Close();
    C_Close();
}

// The world's deferred calls (the world itself is still missing).
void E1_Open() {
    D_Open();
    CallQueue_Open();
}

void E1_Close() {
    CallQueue_Close();
    D_Close();
}

void G_Open() {
    E1_Open();
    Compress_Open();
    LZ77_Open();
}

void G_Close() {
    LZ77_Close();
    Compress_Close();
    E1_Close();
}

void J_Open() {
    G_Open();
    File_RegisterAlias("SESSION:", AppContext_GetSessionDir());
    Flow_Open();
}

void J_Close() {
    Flow_Close();
    G_Close();
}
