/*
 * Registers the Rudder task type as a plane part, with four kind constants for scripts and an
 * enumeration list of the same names for the tag item editor. Each rudder's RudderParameters block
 * is filled either from script arguments (kind, then maximum angle) or from its owner's tag items,
 * and PlanePart_Create hands the block to the rudder when it is created. Open must run before any
 * rudder exists, and Close undoes its steps and resets the module, so a later Open starts from the
 * defaults.
 */
#include "vehicles/rudder.h"

#include "foundation/memory.h"
#include "level/parameterenumlist.h"
#include "level/tagitem.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "vehicles/planepart.h"
#include "script/symbol.h"

namespace {

// Passed to PlanePart_OpenType and again to PlanePart_CloseType, so both calls must see the same
// name.
constexpr char kTypeConstant[] = "TASKTYPE_RUDDER";
// The kinds in the order of the enumeration.
struct Kind {
    const char* zName;
    int32_t nValue;
};
// Each name is registered as a script constant with its value, and the enum list receives the
// names in this array order.
constexpr Kind kKinds[] = {{"RUDDER_TAILERON_LEFT", RUDDER_TAILERON_LEFT},
                           {"RUDDER_TAILERON_RIGHT", RUDDER_TAILERON_RIGHT},
                           {"RUDDER_AILERON", RUDDER_AILERON},
                           {"RUDDER_GAMMA", RUDDER_GAMMA}};

struct RudderModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    // Set only once Open has built the enum list, so Close frees the list only in that case.
    bool isEnumList = false;
};
RudderModule Rudder_t;
ParameterEnumList Rudder_tRudderTypeEnumList{};

}  // namespace

QTaskType Rudder_GetQTaskType() { return Rudder_t.eQTaskType; }
ParameterEnumList* Rudder_GetRudderTypeEnumList() { return &Rudder_tRudderTypeEnumList; }

// PlanePart_Create returns this rudder's parameter block, which then stays reachable through
// ptParameters.
void* Rudder_CreateHandler(QTask* rudder, void* context) {
    Rudder_Get(rudder)->ptParameters =
        static_cast<RudderParameters*>(PlanePart_Create(rudder, Rudder_t.eQTaskType, context));
    return nullptr;
}

void* Rudder_RunHandler(QTask* rudder) {
    QTask_TriggerQTaskEventChildrenNoContext(rudder, QTASK_EVENT_RUN);
    return nullptr;
}

void* Rudder_DeleteHandler(QTask* rudder) {
    PlanePart_Delete(rudder);
    return nullptr;
}

// Reads the kind from the first script argument and the maximum angle from the one after it.
// Without a parameter block, nothing is parsed.
void* Rudder_ParseMagicObjParametersHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjParseRequest*>(context);
    auto* block = static_cast<RudderParameters*>(request->pParameters);
    if (!block) return nullptr;
    block->eType = Script_EvalArgInt(request->ptArgs, request->nFirstArg);
    block->fMaxAngle = static_cast<float>(Script_EvalArgFloat(request->ptArgs, request->nFirstArg + 1));
    return nullptr;
}

// Tells the caller how many bytes to reserve for one RudderParameters block.
void* Rudder_GetMagicObjParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(RudderParameters));
    return nullptr;
}

// Frees any earlier block and replaces it with a new one filled from the owner's tag items. The
// maximum angle defaults to 10 and is bounded to 0 to 360. The kind is picked from the enum list,
// with RUDDER_AILERON as the default.
void* Rudder_UpdateTagItemsHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjUpdateTagItemsRequest*>(context);
    MagicObjConfig* config = request->ptConfig;
    if (config->pParameters) Mem_DeAlloc(config->pParameters);
    QTask* owner = request->ptTagItemOwner;
    auto* block = static_cast<RudderParameters*>(Mem_Alloc(sizeof(RudderParameters)));
    block->fMaxAngle = TagItem_FindReal32Value(owner, "RUDDER - Max angle", 1, 10.0f, 1, 0.0f, 360.0f);
    block->eType =
        TagItem_FindInt32EnumListValue(owner, "RUDDER - Rudder type", 1, RUDDER_AILERON, &Rudder_tRudderTypeEnumList);
    config->pParameters = block;
    return nullptr;
}

void Rudder_Open() {
    RudderModule& m = Rudder_t;
    m.eQTaskType = PlanePart_OpenType("Rudder", sizeof(Rudder), kTypeConstant,
                                      {Rudder_CreateHandler, Rudder_RunHandler, Rudder_DeleteHandler,
                                       Rudder_ParseMagicObjParametersHandler, Rudder_GetMagicObjParameterSizeHandler,
                                       Rudder_UpdateTagItemsHandler});
    // The constants are registered first, then the tag item list is built; both take their names
    // from kKinds.
    for (const Kind& k : kKinds) Script_RegisterConst(k.zName, k.nValue);
    ParameterEnumList_Alloc(&Rudder_tRudderTypeEnumList);
    for (const Kind& k : kKinds) ParameterEnumList_AddItem(&Rudder_tRudderTypeEnumList, k.zName);
    m.isEnumList = true;
}

void Rudder_Close() {
    RudderModule& m = Rudder_t;
    Symbol* symbol = nullptr;
    // Only names that are still present as symbols are removed.
    for (const Kind& k : kKinds)
        if (Symbol_Find(k.zName, &symbol)) Script_RemoveSymbol(k.zName);
    if (m.isEnumList) ParameterEnumList_DeAlloc(&Rudder_tRudderTypeEnumList);
    PlanePart_CloseType(&m.eQTaskType, kTypeConstant);
    m = RudderModule{};
}
