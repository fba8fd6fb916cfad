// Render modes and method slots: every back-end operation and every primitive
// type is a method id, a slot in each render mode's table.
#pragma once
#include <cstdint>

void RenderMode_Open();
// Clears the tables, so a chain that opens again hands out the same ids.
void RenderMode_Close();

// One method of a render mode; an empty slot means the mode lacks the method.
// A null argument to a primitive type's slot ends a run of that type.
using RenderModeMethodFn = void* (*)(void* argument);
constexpr int32_t RENDERMODE_MAX_METHODS = 128;
constexpr int32_t RENDERMODE_MAX_MODES = 8;
constexpr int32_t RENDERMODE_STACK_SIZE = 8;
// The active render mode's method table, one slot per method id: a copy of the
// mode activated last, taken at activation.
extern RenderModeMethodFn RenderMode_tActiveRenderMode[RENDERMODE_MAX_METHODS];

// A method id: the first free entry of the method name table (fatal when all
// RENDERMODE_MAX_METHODS are taken). The name is kept, not copied.
int32_t RenderMode_NewMethod(const char* name);
// Frees the id for a later RenderMode_NewMethod; the slots keep their contents.
void RenderMode_DeleteMethod(int32_t id);
// The name of a method id in use, or null.
const char* RenderMode_GetMethodName(int32_t id);
// A module's ids, created in the order of the names and deleted in reverse
// (each entry set back to -1).
void RenderMode_NewMethods(const char* const* names, int32_t n, int32_t* ids);
void RenderMode_DeleteMethods(int32_t* ids, int32_t n);
template <int32_t N>
void RenderMode_NewMethods(const char* const (&names)[N], int32_t (&ids)[N]) {
    RenderMode_NewMethods(names, N, ids);
}
template <int32_t N>
void RenderMode_DeleteMethods(int32_t (&ids)[N]) {
    RenderMode_DeleteMethods(ids, N);
}

// A mode id: the first free entry of the mode table (fatal when all
// RENDERMODE_MAX_MODES are taken). The name is kept, not copied; the slots keep
// what an earlier mode of that id left.
int32_t RenderMode_New(const char* name);
void RenderMode_Delete(int32_t mode);
// The name of a mode in use, or null.
const char* RenderMode_GetName(int32_t mode);
// Stores fn in slot id of the mode; the active table sees it at the mode's next
// activation. Ids or modes out of range (a module that never created its id)
// change nothing.
void RenderMode_SetMethod(int32_t mode, int32_t id, RenderModeMethodFn fn);
// Slot id of the mode's own table; null when empty or out of range.
RenderModeMethodFn RenderMode_GetMethod(int32_t mode, int32_t id);

struct RenderModeEntry {
    int32_t eMode;
    const char* zName;
};
using RenderMode_EnumerateFn = void (*)(const RenderModeEntry* entry, void* user);
// Calls fn for every mode in use, in id order.
void RenderMode_EnumerateRenderModes(RenderMode_EnumerateFn fn, void* user);

// Copies the mode's slots into the active table unless it is already active.
// Fatal for a mode id out of range.
void RenderMode_SetActiveRenderMode(int32_t mode);
// No mode active; the active table keeps the slots of the last one.
void RenderMode_InvalidateActiveRenderMode();
// -1: none.
int32_t RenderMode_GetActiveRenderMode();
// The mode whose slots the active table holds: the one activated last, still
// after an invalidation or a pop to none; -1 before any activation.
int32_t RenderMode_GetCopiedRenderMode();
// Saves the active mode id and activates mode; fatal when
// RENDERMODE_STACK_SIZE pushes are outstanding.
void RenderMode_PushRenderMode(int32_t mode);
// Restores the mode saved by the matching push (-1: none active, table kept)
// and returns it; fatal on an empty stack.
int32_t RenderMode_PopRenderMode();
// Pushes outstanding.
int32_t RenderMode_GetStackDepth();

// Calls slot id of the mode's own table. An empty slot is skipped and answers
// null, as does an id or mode out of range.
void* RenderMode_RenderModeCall(int32_t mode, int32_t id, void* argument);
void* RenderMode_RenderModeCallIfDefined(int32_t mode, int32_t id, void* argument);
// Calls slot id of the active table; an empty slot is skipped and answers null.
void* RenderMode_CallActive(int32_t id, void* argument);
// Whether the active table fills slot id (callers that keep their own default
// result when it does not).
bool RenderMode_IsActiveMethodSet(int32_t id);

// Render-state blocks: this header, then nStates state words.
constexpr uint32_t RENDERSTATE_GUARD_HEAD = 0xABCDABCDu;
constexpr uint32_t RENDERSTATE_GUARD_TAIL = 0xDCBADCBAu;
struct RenderStateBlock {
    uint32_t nGuardHead;
    int32_t nHandle;  // -1
    int32_t nFlags;   // 0
    int32_t nStates;
    uint32_t nGuardTail;
};
void RenderState_Open();
void RenderState_Close();
// A negative count makes an empty block.
RenderStateBlock* RenderState_NewBlock(int32_t states);
int32_t* RenderState_GetStates(RenderStateBlock* block);
void RenderState_DeleteBlock(RenderStateBlock* block);
// Every state id is 0 here.
int32_t RenderState_NewState();
// Sets state word id to 0; no block, or an id outside it, changes nothing.
void RenderState_DeleteState(RenderStateBlock* block, int32_t id);

// No hardware device in this build: draw code written for it registers its
// slots under mode 0, the software back end, and every query answers "none".
int32_t Direct3D_GetRenderMode();
const char* Direct3D_GetErrorString();
int32_t Direct3D_GetDepth();
int32_t Direct3D_GetColorLayout();
int32_t Direct3D_IsSoftwareVertexShadersByDefault();
int32_t Direct3D_GetAntialiasingCaps();
void Direct3D_SetActiveTransContext(const void* context);
void Direct3D_SetNearClippingPlane(const void* plane);
