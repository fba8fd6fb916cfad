/*
 * Hands out method ids and render-mode ids from fixed name tables, and stores for each mode one
 * function slot per method id. Activating a mode copies its slots into the global active table,
 * which calls through the active mode then use; RenderMode_RenderModeCall reads a mode's own table
 * instead. A stack of saved active ids, filled downward, lets a caller push a mode and pop back.
 * Render-state blocks are a header followed by their state words in one allocation, and the
 * Direct3D queries all answer zero or null.
 */
#include "presentation/rendermode.h"

#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"

namespace {

struct RenderModeMethod {
    const char* zName;
    uint8_t isUsed;
};

struct RenderModeTable {
    const char* zName;
    RenderModeMethodFn apMethod[RENDERMODE_MAX_METHODS];
    uint8_t isUsed;
};

struct RenderModeState {
    RenderModeMethod atMethod[RENDERMODE_MAX_METHODS];
    RenderModeTable atMode[RENDERMODE_MAX_MODES];
    const char* zActiveName;
    int32_t eActive;
    int32_t eCopied;  // whose slots the active table holds; -1: none yet
    int32_t aeStack[RENDERMODE_STACK_SIZE];
    // Push stores at aeStack[--nSP], so with 8 entries the first push fills index 7 and nSP 0
    // means full.
    int32_t nSP;  // counts down; RENDERMODE_STACK_SIZE = empty
};

RenderModeState RenderMode_t{{}, {}, nullptr, -1, -1, {}, RENDERMODE_STACK_SIZE};

bool IsMethodId(int32_t id) { return id >= 0 && id < RENDERMODE_MAX_METHODS; }
bool IsModeId(int32_t mode) { return mode >= 0 && mode < RENDERMODE_MAX_MODES; }

// The first entry not in use, now named and in use; -1 when all are.
template <typename Entry, int32_t N>
int32_t TakeFirstFree(Entry (&table)[N], const char* name) {
    // Freed entries are reused lowest first: with ids 0 to 2 taken and 1 released, the next call
    // returns 1.
    for (int32_t i = 0; i < N; ++i) {
        if (table[i].isUsed) continue;
        table[i].zName = name;
        table[i].isUsed = 1;
        return i;
    }
    return -1;
}

// Only the flag: the entry keeps its name and contents. Out of range: nothing.
template <typename Entry, int32_t N>
void Release(Entry (&table)[N], int32_t i) {
    if (i >= 0 && i < N) table[i].isUsed = 0;
}

template <typename Entry, int32_t N>
const char* NameInUse(const Entry (&table)[N], int32_t i) {
    return i >= 0 && i < N && table[i].isUsed ? table[i].zName : nullptr;
}

void ClearTables() {
    // The active table is zeroed too, so calls made through it after a reopen answer null until a
    // mode is activated.
    RenderMode_t = RenderModeState{{}, {}, nullptr, -1, -1, {}, RENDERMODE_STACK_SIZE};
    std::memset(RenderMode_tActiveRenderMode, 0, sizeof RenderMode_tActiveRenderMode);
}

}  // namespace

RenderModeMethodFn RenderMode_tActiveRenderMode[RENDERMODE_MAX_METHODS];

void RenderMode_Open() { ClearTables(); }
void RenderMode_Close() { ClearTables(); }

int32_t RenderMode_NewMethod(const char* name) {
    const int32_t id = TakeFirstFree(RenderMode_t.atMethod, name);
    if (id < 0) LDebug_Fatal("RenderMode: Failed to create new method '%s'", name ? name : "");
    return id;
}

void RenderMode_DeleteMethod(int32_t id) { Release(RenderMode_t.atMethod, id); }
const char* RenderMode_GetMethodName(int32_t id) { return NameInUse(RenderMode_t.atMethod, id); }

void RenderMode_NewMethods(const char* const* names, int32_t n, int32_t* ids) {
    for (int32_t i = 0; i < n; ++i) ids[i] = RenderMode_NewMethod(names[i]);
}

void RenderMode_DeleteMethods(int32_t* ids, int32_t n) {
    // Setting each entry to -1 makes a later RenderMode_SetMethod with it fall out of range and
    // change nothing.
    for (int32_t i = n; i-- > 0;) {
        RenderMode_DeleteMethod(ids[i]);
        ids[i] = -1;
    }
}

int32_t RenderMode_New(const char* name) {
    const int32_t mode = TakeFirstFree(RenderMode_t.atMode, name);
    if (mode < 0) LDebug_Fatal("RenderMode: Failed to create new rendermode '%s'", name ? name : "");
    return mode;
}

void RenderMode_Delete(int32_t mode) { Release(RenderMode_t.atMode, mode); }
const char* RenderMode_GetName(int32_t mode) { return NameInUse(RenderMode_t.atMode, mode); }

void RenderMode_SetMethod(int32_t mode, int32_t id, RenderModeMethodFn fn) {
    // A mode id that is in range but released still takes the slot.
    if (IsModeId(mode) && IsMethodId(id)) RenderMode_t.atMode[mode].apMethod[id] = fn;
}

RenderModeMethodFn RenderMode_GetMethod(int32_t mode, int32_t id) {
    return IsModeId(mode) && IsMethodId(id) ? RenderMode_t.atMode[mode].apMethod[id] : nullptr;
}

void RenderMode_EnumerateRenderModes(RenderMode_EnumerateFn fn, void* user) {
    for (int32_t mode = 0; mode < RENDERMODE_MAX_MODES; ++mode) {
        if (!RenderMode_t.atMode[mode].isUsed) continue;
        const RenderModeEntry entry{mode, RenderMode_t.atMode[mode].zName};
        fn(&entry, user);
    }
}

void RenderMode_SetActiveRenderMode(int32_t mode) {
    // Activating the active mode again copies nothing, so slots set since its activation reach the
    // active table only after an invalidation or a switch to another mode.
    if (mode == RenderMode_t.eActive) return;
    // -1 counts as out of range here; a mode in range but not in use is still activated.
    if (!IsModeId(mode)) LDebug_Fatal("RenderMode: Cannot activate rendermode %d.", mode);
    const RenderModeTable& m = RenderMode_t.atMode[mode];
    std::memcpy(RenderMode_tActiveRenderMode, m.apMethod, sizeof RenderMode_tActiveRenderMode);
    RenderMode_t.zActiveName = m.zName;
    RenderMode_t.eActive = mode;
    RenderMode_t.eCopied = mode;
}

void RenderMode_InvalidateActiveRenderMode() { RenderMode_t.eActive = -1; }

int32_t RenderMode_GetActiveRenderMode() { return RenderMode_t.eActive; }
int32_t RenderMode_GetCopiedRenderMode() { return RenderMode_t.eCopied; }

void RenderMode_PushRenderMode(int32_t mode) {
    if (RenderMode_t.nSP == 0)
        LDebug_Fatal("RenderMode: The rendermode stack is full (%d pushes) when pushing rendermode %d.",
                     RENDERMODE_STACK_SIZE, mode);
    // The saved id may be -1 when nothing was active.
    RenderMode_t.aeStack[--RenderMode_t.nSP] = RenderMode_t.eActive;
    RenderMode_SetActiveRenderMode(mode);
}

int32_t RenderMode_PopRenderMode() {
    if (RenderMode_t.nSP == RENDERMODE_STACK_SIZE) LDebug_Fatal("RenderMode: Pop from an empty rendermode stack.");
    const int32_t mode = RenderMode_t.aeStack[RenderMode_t.nSP++];
    // -1 is restored by hand because RenderMode_SetActiveRenderMode would treat it as a fatal id;
    // the active table keeps its slots.
    if (mode == -1)
        RenderMode_t.eActive = -1;
    else
        RenderMode_SetActiveRenderMode(mode);
    return mode;
}

int32_t RenderMode_GetStackDepth() { return RENDERMODE_STACK_SIZE - RenderMode_t.nSP; }

// Unconditional and if-defined calls behave alike: nothing is ever called
// through an empty slot.
void* RenderMode_RenderModeCall(int32_t mode, int32_t id, void* argument) {
    RenderModeMethodFn fn = RenderMode_GetMethod(mode, id);
    return fn ? fn(argument) : nullptr;
}

void* RenderMode_RenderModeCallIfDefined(int32_t mode, int32_t id, void* argument) {
    return RenderMode_RenderModeCall(mode, id, argument);
}

void* RenderMode_CallActive(int32_t id, void* argument) {
    // The active table may still hold an invalidated mode's slots, which are called as usual.
    RenderModeMethodFn fn = IsMethodId(id) ? RenderMode_tActiveRenderMode[id] : nullptr;
    return fn ? fn(argument) : nullptr;
}

bool RenderMode_IsActiveMethodSet(int32_t id) { return IsMethodId(id) && RenderMode_tActiveRenderMode[id]; }

void RenderState_Open() {}
void RenderState_Close() {}

RenderStateBlock* RenderState_NewBlock(int32_t states) {
    if (states < 0) states = 0;
    // The states follow the header directly, which is where RenderState_GetStates points: block +
    // 1.
    const size_t size = sizeof(RenderStateBlock) + sizeof(int32_t) * static_cast<size_t>(states);
    auto* block = static_cast<RenderStateBlock*>(Mem_AllocFn(size, alignof(RenderStateBlock)));
    *block = RenderStateBlock{RENDERSTATE_GUARD_HEAD, -1, 0, states, RENDERSTATE_GUARD_TAIL};
    std::memset(RenderState_GetStates(block), 0, sizeof(int32_t) * static_cast<size_t>(states));
    return block;
}

void RenderState_DeleteBlock(RenderStateBlock* block) { Mem_DeAlloc(block); }

int32_t* RenderState_GetStates(RenderStateBlock* block) { return reinterpret_cast<int32_t*>(block + 1); }

int32_t RenderState_NewState() { return 0; }

void RenderState_DeleteState(RenderStateBlock* block, int32_t id) {
    if (block && id >= 0 && id < block->nStates) RenderState_GetStates(block)[id] = 0;
}

int32_t Direct3D_GetRenderMode() { return 0; }
const char* Direct3D_GetErrorString() { return nullptr; }
int32_t Direct3D_GetDepth() { return 0; }
int32_t Direct3D_GetColorLayout() { return 0; }
int32_t Direct3D_IsSoftwareVertexShadersByDefault() { return 0; }
int32_t Direct3D_GetAntialiasingCaps() { return 0; }
void Direct3D_SetActiveTransContext(const void* /*context*/) {}
void Direct3D_SetNearClippingPlane(const void* /*plane*/) {}
