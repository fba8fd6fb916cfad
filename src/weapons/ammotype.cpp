/*
 * Keeps the table of ammunition kinds. Each AmmoType task takes its numeric id from a creation
 * counter when it is created. Its "Ammo ID" text becomes a script constant with that value when
 * internal data is updated. The types are children of the one container task that
 * AmmoType_LoadConfig creates and loads the config file into; lookups by id send a query event to
 * those children and cache the answer, misses included, in a fixed table. AmmoType_Open must run
 * before loading, since it makes both task types, the three query events and the parameter lists,
 * and AmmoType_Close undoes all of it and resets the module.
 */
#include "weapons/ammotype.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/ldebug.h"
#include "level/flowclock.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "script/expression.h"
#include "script/script.h"

namespace {

constexpr const char* AMMOTYPE_CONFIG_PATH = "LOCAL:weapons/ammo.qsc";
constexpr uint8_t AMMOTYPE_PARAMETER_FLAGS = 7;

struct GetFromIDQuery {
    int32_t iID;
    AmmoType* ptResult;
};

struct EnumerateQuery {
    AmmoType_EnumFn pfCallback;
    void* pUser;
};

// Module state, reset as a whole by Open and Close; ptContainer is set by the container's create
// handler and cleared by its delete handler, which also empties the lookup table.
struct AmmoTypeModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eContainerType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eGetFromID = QTASK_EVENT_NULL;
    QTaskEvent eCheckForDuplicate = QTASK_EVENT_NULL;
    QTaskEvent eEnumerate = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptContainerList = nullptr;
    ParameterEnumList tEnumList{};
    int32_t isEnumListAllocated = 0;
    QTask* ptContainer = nullptr;
    // Ids follow creation order: the first type created gets 0, the next 1, and so on; only Open
    // and Close reset the counter.
    int32_t nNextID = 0;
    // Entries looked up so far; a looked-up id without a type is remembered as such.
    AmmoType* aptTable[AMMOTYPE_MAX_TYPES] = {};
    // Nonzero when the aptTable entry at the same index is a settled answer, null included, so a
    // miss is not searched for again.
    uint8_t aisLookedUp[AMMOTYPE_MAX_TYPES] = {};
};
AmmoTypeModule AmmoType_t;

AmmoType* AsAmmo(QTask* task) { return reinterpret_cast<AmmoType*>(task); }

bool InTable(int32_t id) { return id >= 0 && id < AMMOTYPE_MAX_TYPES; }

// Runs when the container goes: every cached answer, misses included, is forgotten so later
// lookups search the children again.
void ClearTable() {
    for (int32_t i = 0; i < AMMOTYPE_MAX_TYPES; ++i) {
        AmmoType_t.aptTable[i] = nullptr;
        AmmoType_t.aisLookedUp[i] = 0;
    }
}

// The flag makes removal happen at most once, and zScriptConstant keeps the name used at
// registration, so a later edit of zAmmoID does not change which name is removed.
void RemoveConstant(AmmoType* a) {
    if (!a->isConstantRegistered) return;
    a->isConstantRegistered = 0;
    Script_RemoveSymbol(a->zScriptConstant);
    a->zScriptConstant[0] = 0;
}

void* Create(QTask* task, void*) {
    AmmoType* a = AsAmmo(task);
    // Ids travel in one byte and index the table: one more is a broken install.
    if (AmmoType_t.nNextID >= AMMOTYPE_MAX_TYPES)
        LDebug_Fatal("More than %d ammunition types in %s.", AMMOTYPE_MAX_TYPES, AMMOTYPE_CONFIG_PATH);
    // Example: with three types already created, nNextID is 3; this type gets id 3 and the counter
    // moves to 4.
    a->iAmmoID = AmmoType_t.nNextID++;
    AmmoType_t.aisLookedUp[a->iAmmoID] = 0;  // a miss looked up before it existed
    // UpdateInternalData treats this placeholder text as no name, so a type the file never names
    // registers no constant.
    std::snprintf(a->zAmmoID, sizeof a->zAmmoID, "%s", "AMMO_ID_UNDEFINED");
    a->zScriptConstant[0] = 0;
    a->isConstantRegistered = 0;
    a->zCasingModel[0] = 0;
    a->zPickupModel[0] = 0;
    a->isTracerEnabled = 0;
    a->isUsedForAccuracy = 1;
    a->nShopPrice = 40;
    a->nShopAmount = 10;
    a->anTracerStart[0] = 255;
    a->anTracerStart[1] = 128;
    a->anTracerStart[2] = 0;
    a->anTracerEnd[0] = 255;
    a->anTracerEnd[1] = 255;
    a->anTracerEnd[2] = 0;
    a->zShopNameResource[0] = 0;
    return nullptr;
}

void* Delete(QTask* task) {
    AmmoType* a = AsAmmo(task);
    // Freeing the slot makes a later lookup of this id search the children again instead of
    // returning the deleted task.
    if (InTable(a->iAmmoID)) {
        AmmoType_t.aptTable[a->iAmmoID] = nullptr;
        AmmoType_t.aisLookedUp[a->iAmmoID] = 0;
    }
    RemoveConstant(a);
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    AmmoType* a = AsAmmo(task);
    // The old constant goes first, so a renamed type leaves no stale name behind and a repeated
    // update does not register the same name twice.
    RemoveConstant(a);
    // Forces a terminator, so a name that fills all 32 bytes still reads as a string.
    a->zAmmoID[sizeof a->zAmmoID - 1] = 0;
    // Example: a type with id 3 named "AMMO_ID_9MM" registers AMMO_ID_9MM = 3; an empty name or
    // the placeholder registers nothing and leaves isConstantRegistered at 0.
    if (std::strcmp(a->zAmmoID, "AMMO_ID_UNDEFINED") != 0 && a->zAmmoID[0]) {
        Script_RegisterConst(a->zAmmoID, a->iAmmoID);
        std::memcpy(a->zScriptConstant, a->zAmmoID, sizeof a->zScriptConstant);
        a->isConstantRegistered = 1;
    }
    return nullptr;
}

void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AmmoType_t.ptParameterList;
    return nullptr;
}

void* GetContainerList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AmmoType_t.ptContainerList;
    return nullptr;
}

void* GetFromID(QTask* task, void* context) {
    auto* q = static_cast<GetFromIDQuery*>(context);
    // The query goes to every child; once one has claimed the result, later children with the same
    // id are ignored, so the first in child order wins.
    if (!q->ptResult && AsAmmo(task)->iAmmoID == q->iID) q->ptResult = AsAmmo(task);
    return nullptr;
}

void* Enumerate(QTask* task, void* context) {
    auto* q = static_cast<EnumerateQuery*>(context);
    q->pfCallback(AsAmmo(task), q->pUser);
    return nullptr;
}

void* ContainerCreate(QTask* task, void*) {
    // There is one module-wide container pointer; a second container would replace it.
    AmmoType_t.ptContainer = task;
    return nullptr;
}

void* ContainerDelete(QTask* task) {
    // Only the current container clears the pointer, but any container delete empties the table.
    if (AmmoType_t.ptContainer == task) AmmoType_t.ptContainer = nullptr;
    ClearTable();
    return nullptr;
}

ParameterList* AddInt(ParameterList* list, size_t offset, const char* label) {
    return ParameterList_AddParameter(list, int32_t(offset), Level_GetParameterTypeint32(), label,
                                      AMMOTYPE_PARAMETER_FLAGS, nullptr);
}

ParameterList* AddText32(ParameterList* list, size_t offset, const char* label) {
    return ParameterList_AddParameter(list, int32_t(offset), Level_GetParameterTypeString32(), label,
                                      AMMOTYPE_PARAMETER_FLAGS, nullptr);
}

ParameterList* AddFlag(ParameterList* list, size_t offset, const char* label) {
    return ParameterList_AddParameter(list, int32_t(offset), Level_GetParameterTypebool8(), label,
                                      AMMOTYPE_PARAMETER_FLAGS, nullptr);
}

ParameterList* BuildParameterList() {
    // Fourteen entries are reserved and fourteen are added: three names, two flags, six colour
    // channels, two shop numbers and the shop name resource.
    ParameterList* l = ParameterList_New(14);
    l = AddText32(l, offsetof(AmmoType, zAmmoID), "Ammo ID");
    l = AddText32(l, offsetof(AmmoType, zCasingModel), "Casing Model");
    l = AddText32(l, offsetof(AmmoType, zPickupModel), "Model (Used for ammopickup)");
    l = AddFlag(l, offsetof(AmmoType, isTracerEnabled), "Enable Tracer");
    l = AddFlag(l, offsetof(AmmoType, isUsedForAccuracy), "Used for Accuracy-Score");
    static const char* const kColour[6] = {"Tracer Start R", "Tracer Start G", "Tracer Start B",
                                           "Tracer End R",   "Tracer End G",   "Tracer End B"};
    for (int32_t i = 0; i < 6; ++i) {
        // Example: i = 4 gives anTracerEnd plus 4 bytes, the green end channel labelled "Tracer
        // End G".
        const size_t offset = i < 3 ? offsetof(AmmoType, anTracerStart) + sizeof(int32_t) * size_t(i)
                                    : offsetof(AmmoType, anTracerEnd) + sizeof(int32_t) * size_t(i - 3);
        l = ParameterList_AddParameterMinMax(l, int32_t(offset), Level_GetParameterTypeint32(), kColour[i],
                                             AMMOTYPE_PARAMETER_FLAGS, 0.0, 255.0);
    }
    l = AddInt(l, offsetof(AmmoType, nShopPrice), "Shop price");
    l = AddInt(l, offsetof(AmmoType, nShopAmount), "Shop amount");
    return AddText32(l, offsetof(AmmoType, zShopNameResource), "Shop Name Resource");
}

}  // namespace

void AmmoType_Open() {
    AmmoTypeModule& m = AmmoType_t;
    m = AmmoTypeModule{};
    m.eType = QTask_NewQTaskType("AmmoType", sizeof(AmmoType), QTask_GetBaseQTaskType(), 0);
    // The container leaves room for four int32 values after its QTask; the "Save" push button
    // built below sits at offset sizeof(QTask), the first of them.
    m.eContainerType = QTask_NewQTaskType("AmmoTypeContainer", sizeof(QTask) + sizeof(int32_t) * 4,
                                          QTask_GetBaseQTaskType(), 0);
    m.eGetFromID = QTask_NewQTaskEventFn(m.eType, "GetAmmoTypeFromID");
    m.eCheckForDuplicate = QTask_NewQTaskEventFn(m.eType, "CheckForDuplicate");
    m.eEnumerate = QTask_NewQTaskEventFn(m.eType, "EnumerateAmmoTypes");

    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetUpdateInternalDataQTaskEvent(), UpdateInternalData);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetGetParameterListQTaskEvent(), GetList);
    QTask_LinkQTaskEventHandlerFn(m.eType, m.eGetFromID, GetFromID);
    // Ammunition types answer the duplicate check with a handler that does nothing.
    QTask_LinkQTaskEventHandlerFn(m.eType, m.eCheckForDuplicate, QTask_NullHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, m.eEnumerate, Enumerate);
    Level_SetQTaskTypeSavedNoChildren(m.eType);

    QTask_LinkQTaskEventHandlerFn(m.eContainerType, QTASK_EVENT_CREATE, ContainerCreate);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eContainerType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eContainerType, QTASK_EVENT_DELETE, ContainerDelete);
    QTask_LinkQTaskEventHandlerFn(m.eContainerType, ParameterList_GetUpdateInternalDataQTaskEvent(), QTask_NullHandler);
    QTask_LinkQTaskEventHandlerFn(m.eContainerType, ParameterList_GetGetParameterListQTaskEvent(), GetContainerList);

    m.ptParameterList = BuildParameterList();
    m.ptContainerList = ParameterList_AddParameter(ParameterList_New(1), int32_t(sizeof(QTask)),
                                                   Level_GetParameterTypePushButton(), "Save", 6, nullptr);
    // The enum list offers the script constants matching "AMMO_ID_.*", which other modules use to
    // present ammunition choices.
    ParameterEnumList_Alloc(&m.tEnumList);
    ParameterEnumList_AddItem(&m.tEnumList, "AMMO_ID_.*");
    m.isEnumListAllocated = 1;
    // Registers -1 under the placeholder name, so a level may write it and
    // AmmoType_GetIDFromScriptID turns it into no id.
    Script_RegisterConst("AMMO_ID_UNDEFINED", AMMO_ID_UNDEFINED);
}

void AmmoType_Close() {
    AmmoTypeModule& m = AmmoType_t;
    Symbol* symbol = nullptr;
    // Removes the symbol only when it is found, so a second Close, after the reset at its end,
    // touches nothing.
    if (Symbol_Find("AMMO_ID_UNDEFINED", &symbol)) Script_RemoveSymbol("AMMO_ID_UNDEFINED");
    if (m.isEnumListAllocated) ParameterEnumList_DeAlloc(&m.tEnumList);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.ptContainerList) ParameterList_Delete(m.ptContainerList);
    // Events are deleted before the types they were made on, and the container type before the
    // ammunition type.
    for (QTaskEvent e : {m.eGetFromID, m.eCheckForDuplicate, m.eEnumerate})
        if (e != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(e);
    if (m.eContainerType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eContainerType);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = AmmoTypeModule{};
}

QTask* AmmoType_LoadConfig() {
    AmmoTypeModule& m = AmmoType_t;
    // Before Open there is no container type to create, so nothing is loaded.
    if (m.eContainerType == QTASK_TYPE_UNDEFINED) return nullptr;
    // Creating the container runs ContainerCreate, which makes it the module's container before
    // the file loads types under it.
    QTask* container = QTask_NewFn(FlowClock_GetQTask(), m.eContainerType, nullptr);
    return Level_LoadQTask(container, AMMOTYPE_CONFIG_PATH, 0);
}

AmmoType* AmmoType_GetAmmoTypeFromID(int32_t id) {
    AmmoTypeModule& m = AmmoType_t;
    // Fire types name "no ammunition" with -1; the table holds 0..254 only.
    if (!InTable(id)) return nullptr;
    // A cached answer, null included, is returned without a search, so each id costs one walk over
    // the children until the table is cleared.
    if (m.aisLookedUp[id]) return m.aptTable[id];
    GetFromIDQuery q{id, nullptr};
    // With no container the search is skipped and the miss is still cached; Create clears that
    // entry for the id it hands out.
    if (m.ptContainer) QTask_TriggerQTaskEventChildren(m.ptContainer, m.eGetFromID, &q);
    m.aptTable[id] = q.ptResult;
    m.aisLookedUp[id] = 1;
    return q.ptResult;
}

int32_t AmmoType_GetIDFromScriptID(const char* text) {
    Expression* tree = Script_ParseLine(text);
    // Text that does not parse or names an unknown constant is no id rather
    // than id 0.
    if (!tree) return AMMO_ID_UNDEFINED;
    // Clearing first keeps an error left by earlier script work from counting as this text's
    // failure; clearing afterwards keeps this failure from reaching the next caller.
    Script_isError = 0;
    const int32_t value = Expression_EvalInt(tree);
    const bool isKnown = !Script_isError;
    Script_isError = 0;
    Expression_Delete(tree);
    return isKnown ? value : AMMO_ID_UNDEFINED;
}

AmmoType* AmmoType_GetAmmoTypeFromScriptID(const char* text) {
    // Text that is no id gives -1, which fails InTable, so the result is null.
    return AmmoType_GetAmmoTypeFromID(AmmoType_GetIDFromScriptID(text));
}

void AmmoType_EnumerateAmmoTypes(AmmoType_EnumFn fn, void* user) {
    // Nothing is called without a callback or before a container exists.
    if (!fn || !AmmoType_t.ptContainer) return;
    EnumerateQuery q{fn, user};
    QTask_TriggerQTaskEventChildren(AmmoType_t.ptContainer, AmmoType_t.eEnumerate, &q);
}

ParameterEnumList* AmmoType_GetAmmoEnumList() { return &AmmoType_t.tEnumList; }
QTaskType AmmoType_GetQTaskType() { return AmmoType_t.eType; }
