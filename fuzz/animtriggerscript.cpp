// Runs arbitrary text as an animation-trigger script inside the sample game,
// then fires every trigger it defined as an animation would: on the level's
// soldier, on a remote player's body and its view, on a placed bone model, on
// a task that is no model and on no object at all. Each input starts from the
// table the game loaded; a table filled past its size, fatal by design, is
// refused by the harness so that the rest of the input still runs.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "fuzz_game.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/humanview.h"
#include "models/animtrigger.h"
#include "script/symbol.h"

namespace {

ScriptFn g_define = nullptr;
int32_t g_loaded = 0;  // entries the game's own scripts defined
QTask* g_remote = nullptr;

ScriptValue DefineWhileRoom(ScriptContext context, ScriptArgs* args) {
    if (AnimTrigger_nTrigger >= ANIMTRIGGER_MAX_TRIGGERS) return {0, 0.0, ""};
    return g_define(context, args);
}

void WrapDefine() {
    Symbol* symbol = nullptr;
    Symbol_Find("DefineAnimTrigger", &symbol);
    if (!symbol) std::abort();
    g_define = symbol->pfCallable;
    Script_RemoveSymbol("DefineAnimTrigger");
    Script_RegisterFunction("DefineAnimTrigger", DefineWhileRoom, 0, -1);
}

void Open() {
    fuzzgame::OpenSampleGame();
    // The fuzzed text is compiled, as a data script is before it is shipped.
    AppContext_SetUseQVMState(1);
    AppContext_SetUseQVMOnly(0);
    WrapDefine();
    g_loaded = AnimTrigger_nTrigger;
    g_remote = QTask_NewFn(Level_GetDynamicQTask(), HumanRemote_GetQTaskType(), nullptr);
    Human_Get(g_remote)->ptHumanView = HumanView_New(g_remote, nullptr);
}

// The entries the input added go, with their parameter blocks.
void DropAdded() {
    for (int32_t i = g_loaded; i < AnimTrigger_nTrigger; ++i) {
        if (AnimTrigger_atTrigger[i].pParameters) Mem_DeAlloc(AnimTrigger_atTrigger[i].pParameters);
        AnimTrigger_atTrigger[i].pParameters = nullptr;
    }
    AnimTrigger_nTrigger = g_loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        Open();
        opened = true;
    }
    if (!fuzzsupport::RunScriptText(data, size, "animtriggers.qsc")) return 0;
    QTask* objects[] = {nullptr,
                        Level_GetQTaskFromLevelQTaskID(211),  // the soldier
                        g_remote,
                        Human_Get(g_remote)->ptHumanView,
                        Level_GetQTaskFromLevelQTaskID(8),  // the placed bone model
                        Level_GetDynamicQTask()};
    const Real64x3 at{0, 0, 0};
    std::vector<int32_t> ids;
    for (int32_t i = g_loaded; i < AnimTrigger_nTrigger; ++i) ids.push_back(AnimTrigger_atTrigger[i].nID);
    for (int32_t id : ids)
        for (QTask* object : objects) AnimTrigger_Trigger(id, object, object ? &at : nullptr);
    DropAdded();
    return 0;
}
