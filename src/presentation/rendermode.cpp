#include "presentation/rendermode.h"

#include "foundation/ldebug.h"

namespace {

struct RenderModeMethod {
    const char* zName;
    uint8_t isUsed;
};

struct RenderModeState {
    RenderModeMethod atMethod[RENDERMODE_MAX_METHODS];
};
RenderModeState RenderMode_t;

}  // namespace

RenderModeMethodFn RenderMode_tActiveRenderMode[RENDERMODE_MAX_METHODS];

// Clears the method name table. STAND-IN: the mode table, the active table
// and the mode stack are not kept yet; the full module replaces this body.
void RenderMode_Open() { RenderMode_t = RenderModeState{}; }

// STAND-IN: the module's registrations replace this empty body.
void RenderMode_Close() {}

int32_t RenderMode_NewMethod(const char* name) {
    for (int32_t id = 0; id < RENDERMODE_MAX_METHODS; ++id) {
        RenderModeMethod& m = RenderMode_t.atMethod[id];
        if (m.isUsed) continue;
        m.zName = name;
        m.isUsed = 1;
        return id;
    }
    LDebug_Fatal("RenderMode: Failed to create new method '%s'", name ? name : "");
}

void RenderMode_DeleteMethod(int32_t id) {
    if (id >= 0 && id < RENDERMODE_MAX_METHODS) RenderMode_t.atMethod[id].isUsed = 0;
}

const char* RenderMode_GetMethodName(int32_t id) {
    if (id < 0 || id >= RENDERMODE_MAX_METHODS || !RenderMode_t.atMethod[id].isUsed) return nullptr;
    return RenderMode_t.atMethod[id].zName;
}

// STAND-IN: the module's own behaviour replaces these neutral answers.
int32_t Direct3D_GetRenderMode() { return 0; }
int32_t Direct3D_IsSoftwareVertexShadersByDefault() { return 0; }
void RenderMode_PushRenderMode(int32_t /*mode*/) {}
int32_t RenderMode_PopRenderMode() { return -1; }
