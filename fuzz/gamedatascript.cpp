// Runs arbitrary text as a game-data script (material and mission
// definitions, campaign lists) through the server's own road: compiled to
// bytecode and run on the machine, with every definition function of the
// surface materials and the mission catalogue registered and an effect type
// whose parser reads six arguments. A duplicate mission id, fatal by design,
// is skipped by the harness so that the rest of the input still runs, and so
// is text that the resource layer takes for a broken pack (also fatal).
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/resource.h"
#include "fuzz_support.h"
#include "level/gamematerial.h"
#include "level/mission.h"
#include "script/qvm.h"

namespace {

ScriptFn g_defineMission = nullptr;
QTaskType g_effectType = QTASK_TYPE_UNDEFINED;

ScriptValue DefineMissionOnce(ScriptContext context, ScriptArgs* args) {
    if (Mission_GetMissionFromID(Script_EvalArgInt(args, 0))) return {0, 0.0, ""};
    return g_defineMission(context, args);
}

void WrapDefineMission() {
    Symbol* symbol = nullptr;
    Symbol_Find("DefineMission", &symbol);
    if (!symbol) std::abort();
    g_defineMission = symbol->pfCallable;
    Script_RemoveSymbol("DefineMission");
    Script_RegisterFunction("DefineMission", DefineMissionOnce, 0, -1);
}

void* EffectSize(QTask*, void* context) {
    *static_cast<int32_t*>(context) = 6 * sizeof(int32_t);
    return nullptr;
}

void* EffectParse(QTask*, void* context) {
    auto* r = static_cast<EffectParseRequest*>(context);
    auto* record = static_cast<int32_t*>(r->pParameters);
    for (int32_t i = 0; i < 6; ++i) record[i] = Script_EvalArgInt(r->ptArgs, r->nFirstArgument + i);
    r->nArgumentsUsed = 6;
    return nullptr;
}

bool Open() {
    fuzzsupport::OpenScriptSystemInScratchDir();
    AppContext_SetUseQVMState(1);
    AppContext_SetUseQVMOnly(0);
    QTask_Open();
    GameMaterial_Open();
    Mission_Open();
    WrapDefineMission();
    g_effectType = QTask_NewQTaskType("FuzzEffect", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(g_effectType, GameMaterial_GetGetEffectParametersSizeQTaskEvent(), EffectSize);
    QTask_LinkQTaskEventHandlerFn(g_effectType, GameMaterial_GetParseEffectParametersQTaskEvent(), EffectParse);
    Script_RegisterConst("TASKTYPE_FUZZEFFECT", g_effectType);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Open();
    (void)ready;
    if (!fuzzsupport::RunScriptText(data, size, "data.qsc")) return 0;
    // Every input starts from empty tables.
    GameMaterial_RemoveAll();
    Mission_Close();
    Mission_Open();
    WrapDefineMission();
    return 0;
}
