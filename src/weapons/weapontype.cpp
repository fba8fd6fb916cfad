/*
 * Defines weapon types as tasks loaded from a config script under a container task, plus a
 * parameter-container task that holds one fire slot's parameters. WeaponType_Open creates the
 * three task types and their events, links the handlers, builds the editable parameter and enum
 * lists, and registers script constants; WeaponType_Close undoes each of these. Each weapon type
 * gets a sequential id at creation, and that id indexes a lookup cache filled lazily by
 * WeaponType_GetWeaponTypeFromID. Each type has two fire slots whose fire task type supplies a
 * parameter object and answers the ammo-info, animation and sprite events for the type. A shared,
 * counted sprite list lets several users load one sprite once.
 */
#include "weapons/weapontype.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/node.h"
#include "foundation/resource.h"
#include "level/flowclock.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "models/hierarchy.h"
#include "models/mtp.h"
#include "models/mtpmodel.h"
#include "presentation/display.h"
#include "script/script.h"
#include "weapons/ammotype.h"
#include "weapons/gun.h"
#include "weapons/weapontypeanim.h"

namespace {

// The config that WeaponType_LoadConfig loads; it is also named in the too-many-types error.
constexpr const char* WEAPONTYPE_CONFIG_PATH = "weapons/weapon.qsc";
// Loaded at Open only when it exists, and flushed at Close.
constexpr const char* WEAPONTYPE_RESOURCE_PACK = "LOCAL:weapons/weapons.res";
// Flags given to every entry that ListBuilder adds.
constexpr uint8_t WEAPONTYPE_PARAMETER_FLAGS = 7;
// Starting size for ParameterList_New; each add returns the list to continue with.
constexpr int32_t WEAPONTYPE_PARAMETER_CAPACITY = 62;
// Animation ticks a second.
constexpr float WEAPONTYPE_ANIM_TICKS = 4800.0f;

// Script constants registered at open.
struct WeaponTypeConstant {
    const char* zName;
    int32_t nValue;
};
// Registered with Script_RegisterConst at Open and removed by name at Close; several entries share
// the value 0.
constexpr WeaponTypeConstant kConstants[] = {
    {"WEAPON_ID_UNDEFINED", WEAPON_ID_UNDEFINED},
    {"TASKTYPE_NONE", TASKTYPE_NONE},
    {"WEAPONCATEGORY_NONE", WEAPONCATEGORY_NONE},
    {"WEAPONCATEGORY_KNIFE", WEAPONCATEGORY_KNIFE},
    {"WEAPONCATEGORY_SIDEARM", WEAPONCATEGORY_SIDEARM},
    {"WEAPONCATEGORY_PRIMARY", WEAPONCATEGORY_PRIMARY},
    {"WEAPONCATEGORY_GRENADE", WEAPONCATEGORY_GRENADE},
    {"WEAPONCATEGORY_PROXIMITYMINE", WEAPONCATEGORY_PROXIMITYMINE},
    {"WEAPONCATEGORY_FLASHBANG", WEAPONCATEGORY_FLASHBANG},
    {"WEAPONCATEGORY_SMOKEGRENADE", WEAPONCATEGORY_SMOKEGRENADE},
    {"WEAPONCATEGORY_MEDIPACK", WEAPONCATEGORY_MEDIPACK},
    {"WEAPONCATEGORY_C4", WEAPONCATEGORY_C4},
    {"WEAPONCATEGORY_LASERDESIGNATOR", WEAPONCATEGORY_LASERDESIGNATOR},
    {"WEAPONCATEGORY_THERMOCHEMICAL", WEAPONCATEGORY_THERMOCHEMICAL},
    {"WEAPONCATEGORY_BINOCULARS", WEAPONCATEGORY_BINOCULARS},
    {"WEAPONCATEGORY_EXPLOSIVE", 0},
    {"WEAPONCATEGORY_RPG", 0},
    {"WEAPONCATEGORY_OTHER", 0},
    {"WEAPONTYPE_GUN", WEAPONTYPE_GUN},
    {"WEAPONTYPE_PISTOL", WEAPONTYPE_PISTOL},
    {"WEAPONTYPE_SHOTGUN", WEAPONTYPE_SHOTGUN},
    {"WEAPONTYPE_KNIFE", WEAPONTYPE_KNIFE},
    {"WEAPONTYPE_GRENADE", WEAPONTYPE_GRENADE},
    {"WEAPONTYPE_BINOCULAR", WEAPONTYPE_BINOCULAR},
    {"WEAPONTYPE_MEDIPACK", WEAPONTYPE_MEDIPACK},
    {"WEAPONTYPE_PROXIMITYMINE", WEAPONTYPE_PROXIMITYMINE},
    {"WEAPONTYPE_C4BOMB", WEAPONTYPE_C4BOMB},
    {"WEAPONTYPE_SPECIAL", WEAPONTYPE_SPECIAL},
    {"SIGHTDISPLAYTYPE_NONE", 0},
    {"SIGHTDISPLAYTYPE_PISTOL", 1},
    {"SIGHTDISPLAYTYPE_SHOTGUN", 2},
    {"SIGHTDISPLAYTYPE_SMG", 3},
    {"SIGHTDISPLAYTYPE_ASSAULTRIFLE", 4},
    {"SIGHTDISPLAYTYPE_MINIMI", 5},
    {"SIGHTDISPLAYTYPE_RPG", 6},
    {"SIGHTDISPLAYTYPE_GRENADE", 7},
    {"SIGHTDISPLAYTYPE_SNIPERRIFLE", 8},
    {"SIGHTDISPLAYTYPE_CROSSHAIR", 0},
    {"SIGHTDISPLAYTYPE_CIRCLE", 0},
    {"AMMODISPLAYTYPE_NONE", 0},
    {"AMMODISPLAYTYPE_NORMAL", 1},
    {"AMMODISPLAYTYPE_CLIP", 2},
    {"AMMODISPLAYTYPE_BARREL", 3},
    {"AMMODISPLAYTYPE_SHELL", 4},
    {"AMMODISPLAYTYPE_GRENADE", 5},
};

// The enumeration lists, by the pattern of the constants each offers.
enum WeaponTypeEnum : int32_t {
    WEAPONTYPE_ENUM_CATEGORY,
    WEAPONTYPE_ENUM_KIND,
    WEAPONTYPE_ENUM_SIGHT,
    WEAPONTYPE_ENUM_AMMODISPLAY,
    WEAPONTYPE_ENUM_WEAPONID,
    WEAPONTYPE_ENUM_TASKTYPE,
    WEAPONTYPE_ENUM_AIDETECTION,
    WEAPONTYPE_ENUMS
};
// Indexed by WeaponTypeEnum; each pattern is the single item added to its enum list at Open.
constexpr const char* kEnumPattern[WEAPONTYPE_ENUMS] = {
    "WEAPONCATEGORY_.*", "WEAPONTYPE_.*", "SIGHTDISPLAYTYPE_.*",
    "AMMODISPLAYTYPE_.*", "WEAPON_ID_.*", "TASKTYPE_.*",
    "HUMANAI_DETECTIONEVENT_.*_RANGE",
};

// Context of "WeaponType-Get".
struct GetQuery {
    // The id to match; WEAPON_ID_UNDEFINED turns id matching off.
    int32_t iID;
    // The first match; once it is set, later types skip the test.
    WeaponType* ptResult;
    // Null turns model-name matching off.
    const char* zModelName;
};

// A weapon type's status display record and the parameter container's record.
struct ParameterContainer {
    QTask tQTask;
    // Set by UpdateSlot; read by ParameterContainerFindChildren and WeaponType_RegisterChild to
    // find the fire slot this container serves.
    int32_t iParameterID;  // the slot, or -1
};
struct Container {
    QTask tQTask;
    int32_t nSave;  // push button
};

}  // namespace

// A sprite shared by path: WeaponType_RegisterSprite loads it once and counts its users. tNode
// must come first, because list nodes are cast back to this struct.
struct WeaponTypeSprite {
    Node tNode;
    char zPath[FILE_MAX_PATH];
    QSprite tSprite;
    // Users still registered; the sprite is freed when this reaches 0.
    int32_t nCount;
};

namespace {

struct WeaponTypeModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eContainerType = QTASK_TYPE_UNDEFINED;
    QTaskType eParameterContainerType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eCreateParameters = QTASK_EVENT_NULL;
    QTaskEvent eDeleteParameters = QTASK_EVENT_NULL;
    QTaskEvent eGet = QTASK_EVENT_NULL;
    QTaskEvent eCheckForDuplicate = QTASK_EVENT_NULL;
    QTaskEvent eEnumTypes = QTASK_EVENT_NULL;
    QTaskEvent eLoadSprite = QTASK_EVENT_NULL;
    QTaskEvent eUnLoadSprite = QTASK_EVENT_NULL;
    QTaskEvent eDrawIcon = QTASK_EVENT_NULL;
    QTaskEvent eFindChildren = QTASK_EVENT_NULL;  // no context
    QTaskEvent eGetAnim = QTASK_EVENT_NULL;
    QTaskEvent eGetAmmoInfo = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptContainerList = nullptr;
    ParameterList* ptParameterContainerList = nullptr;
    ParameterEnumList atEnum[WEAPONTYPE_ENUMS] = {};
    // Set once Open has allocated the enum lists, so Close frees them only in that case.
    int32_t isEnumAllocated = 0;
    // The next id Create hands out; ids are not reused until Open resets the module.
    int32_t nNextID = 0;
    // An entry counts only where aisCached is set, and a cached null records a miss.
    WeaponType* aptCache[WEAPONTYPE_MAX_TYPES] = {};
    // Nonzero when aptCache holds the lookup result for that id, even when that result is null.
    uint8_t aisCached[WEAPONTYPE_MAX_TYPES] = {};
    List tSprites{};
    void* pResourcePack = nullptr;
    int32_t isAliasRegistered = 0;
    // The container made most recently by ContainerCreate; lookups, enumeration and sprite events
    // all go through its children.
    QTask* ptContainer = nullptr;
};
WeaponTypeModule WeaponType_t;

// The task is the start of the WeaponType record (Create zeroes everything after the QTask), so
// the cast reads the type's own fields.
WeaponType* AsWeapon(QTask* task) { return reinterpret_cast<WeaponType*>(task); }

// Negative ids, and ids at or past WEAPONTYPE_MAX_TYPES, fail.
bool InCache(int32_t id) { return id >= 0 && id < WEAPONTYPE_MAX_TYPES; }

// False for null, before Open (eType undefined), and for tasks not derived from the weapon type.
bool IsWeaponType(const QTask* task) {
    return task && WeaponType_t.eType != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(task->nType, WeaponType_t.eType);
}

// The handler of a slot's fire type for the event, or null for an empty slot
// or a type without one.
QTaskEventFn SlotHandler(const WeaponTypeFireSlot& slot, QTaskEvent event) {
    // Checks validity before the handler lookup, so an unknown type number never reaches
    // QTask_GetHandler.
    if (slot.eFireType == TASKTYPE_NONE || !QTask_IsQTaskTypeValid(slot.eFireType)) return nullptr;
    return QTask_GetHandler(event, QTaskType(slot.eFireType)).pfContext;
}

// Removes only a symbol this type registered, so a type that never had a constant leaves script
// symbols alone.
void RemoveConstant(WeaponType* w) {
    if (!w->isConstantRegistered) return;
    w->isConstantRegistered = 0;
    Script_RemoveSymbol(w->zScriptConstant);
    w->zScriptConstant[0] = 0;
}

void FreeSprites(WeaponType* w) {
    // Each sprite is freed only if its flag says it was loaded, and the flags then clear, so a
    // second call frees nothing.
    if (w->isWeaponSpriteLoaded) QSprite_DeAlloc(&w->tWeaponSprite);
    if (w->isPickupSpriteLoaded) QSprite_DeAlloc(&w->tPickupSprite);
    w->isWeaponSpriteLoaded = 0;
    w->isPickupSpriteLoaded = 0;
}

// A fresh parameter object when the slot's fire type changed since the last one.
void UpdateSlot(WeaponType* w, int32_t index) {
    WeaponTypeFireSlot& slot = w->atSlot[index];
    // Nothing to do while the fire type matches the one the current parameters were made for.
    if (slot.eFireType == slot.eAppliedType) return;
    WeaponType_DeleteParameters(&slot.ptParameters);
    // The container is made once per slot and reused when the fire type changes again; its note
    // names the slot.
    if (!slot.ptContainer) {
        QTask* c = QTask_NewFn(&w->tQTask, WeaponType_t.eParameterContainerType, nullptr);
        // Stores the slot index, so after a reload the container can find its slot again through
        // ParameterContainerFindChildren.
        reinterpret_cast<ParameterContainer*>(c)->iParameterID = index;
        Level_SetQTaskNote(c, index == 0 ? "Primary Parameters" : "Secondary Parameters");
        slot.ptContainer = c;
    }
    // TASKTYPE_NONE leaves the slot without parameters. A fire type without a create handler also
    // leaves none, because WeaponType_CreateParameters then returns null.
    slot.ptParameters = slot.eFireType == TASKTYPE_NONE
                            ? nullptr
                            : WeaponType_CreateParameters(QTaskType(slot.eFireType), slot.ptContainer);
    // Recorded even when creation failed, so nothing is retried until the fire type changes again.
    slot.eAppliedType = slot.eFireType;
}

// ---- WeaponType handlers ----

void* Create(QTask* task, void*) {
    // Create handler: assigns the next id, zeroes everything after the QTask header and fills in
    // the defaults. It also gives the type one animation-table task, as a child, for each entry of
    // aptAnimTable.
    WeaponTypeModule& m = WeaponType_t;
    // Ids index the cache and travel in one byte: one more is a broken install.
    if (m.nNextID >= WEAPONTYPE_MAX_TYPES)
        LDebug_Fatal("More than %d weapon types in %s.", WEAPONTYPE_MAX_TYPES, WEAPONTYPE_CONFIG_PATH);
    WeaponType* w = AsWeapon(task);
    // Zeroes only the fields after the QTask header, leaving the task's own data as it was.
    std::memset(reinterpret_cast<char*>(w) + sizeof(QTask), 0, sizeof(WeaponType) - sizeof(QTask));
    w->iWeaponID = m.nNextID++;
    // Without this reset, WeaponType_GetWeaponTypeFromID would keep answering its earlier null for
    // this id.
    m.aisCached[w->iWeaponID] = 0;  // a miss looked up before it existed
    w->fTracerVelocity = 75.0f;
    std::snprintf(w->zWeaponID, sizeof w->zWeaponID, "%s", "WEAPON_ID_UNDEFINED");
    w->eWeaponType = 0;
    w->eWeaponCategory = 1;
    w->eSightDisplayType = 1;
    // Each fire mode starts with one round in succession.
    for (int32_t i = 0; i < WEAPONTYPE_FIRE_MODES; ++i) w->anFiremodeRoundsInSuccession[i] = 1;
    w->nAvailableFireModes = 1;
    w->fActivateTime = 0.5f;
    for (WeaponTypeFireSlot& slot : w->atSlot) {
        slot.eFireType = TASKTYPE_NONE;
        slot.eAppliedType = TASKTYPE_NONE;
        slot.isForceReload = 1;
        slot.isReloadIndividually = 0;
        slot.ptParameters = nullptr;
        slot.ptContainer = nullptr;
    }
    w->nNetshopPrice = 90;
    w->nNetshopCategory = -1;
    w->nNetshopSlotPosition = -1;
    w->fSmokeParticleSize = 0.04f;
    w->isDroppableIn1P = 1;
    // One animation table per hierarchy; WeaponType_MakeWeaponTypeAnimTables fills tables 0 and 1.
    for (WeaponTypeAnim*& table : w->aptAnimTable)
        table = reinterpret_cast<WeaponTypeAnim*>(QTask_NewFn(task, WeaponTypeAnim_GetQTaskType(), nullptr));
    return nullptr;
}

// Delete handler: clears the type's cache entry so lookups cannot return this type after it is
// gone, then releases the slot parameters, the sprites and the script constant.
void* Delete(QTask* task) {
    WeaponType* w = AsWeapon(task);
    if (InCache(w->iWeaponID)) {
        WeaponType_t.aptCache[w->iWeaponID] = nullptr;
        WeaponType_t.aisCached[w->iWeaponID] = 0;
    }
    for (WeaponTypeFireSlot& slot : w->atSlot) WeaponType_DeleteParameters(&slot.ptParameters);
    FreeSprites(w);
    RemoveConstant(w);
    return nullptr;
}

// Runs after parameter edits: it registers the script constant again under the current Weapon ID
// and retitles the task. Once the after-load pass has run, it also rebuilds slot parameters whose
// fire type changed.
void* UpdateInternalData(QTask* task, void*) {
    WeaponType* w = AsWeapon(task);
    RemoveConstant(w);
    // Forces termination in case the edited text filled the buffer.
    w->zWeaponID[sizeof w->zWeaponID - 1] = 0;
    // An empty id, or the default text, registers no constant; e.g. a new type keeps
    // "WEAPON_ID_UNDEFINED" and gets none.
    if (w->zWeaponID[0] && std::strcmp(w->zWeaponID, "WEAPON_ID_UNDEFINED") != 0) {
        Script_RegisterConst(w->zWeaponID, w->iWeaponID);
        // The registered name is kept, so RemoveConstant can still remove it after the id text
        // changes.
        std::memcpy(w->zScriptConstant, w->zWeaponID, sizeof w->zScriptConstant);
        w->isConstantRegistered = 1;
    }
    Level_SetQTaskNote(task, w->zWeaponID);
    // Until the after-load pass has linked the loaded parameter containers, UpdateSlot would make
    // new ones, so the slots wait.
    if (w->isLinkedAfterLoad)
        for (int32_t i = 0; i < WEAPONTYPE_FIRE_SLOTS; ++i) UpdateSlot(w, i);
    return nullptr;
}

// Runs after the whole level has loaded. Each parameter container below writes itself into its
// slot, then the slots are brought up to date and the tracer texture is registered.
void* UpdateInternalDataAfterLoad(QTask* task) {
    WeaponType* w = AsWeapon(task);
    // Must run before UpdateSlot, which would otherwise find no container and make a new one.
    QTask_TriggerQTaskEventChildrenRecursivelyNoContext(task, WeaponType_t.eFindChildren);
    // Slots that WeaponType_RegisterChild filled during loading already match their applied type,
    // so they are skipped.
    for (int32_t i = 0; i < WEAPONTYPE_FIRE_SLOTS; ++i) UpdateSlot(w, i);
    w->isLinkedAfterLoad = 1;
    w->zTracerTexture[sizeof w->zTracerTexture - 1] = 0;
    if (w->zTracerTexture[0]) {
        char name[sizeof w->zTracerTexture + 4];
        // The texture file is the field plus ".tex", e.g. "tracer" becomes "tracer.tex"; name
        // holds the field's longest text plus those four characters.
        std::snprintf(name, sizeof name, "%s.tex", w->zTracerTexture);
        w->ptTracerTexture = GameFunctions_RegisterGameTexture(name);
        // Set only when a game texture was returned.
        w->isTracerTextureRegistered = w->ptTracerTexture != nullptr;
    }
    return nullptr;
}

void* EnumTypes(QTask* task, void* context) {
    auto* c = static_cast<WeaponTypeEnumContext*>(context);
    // Called once for each weapon type child; a null callback does nothing.
    if (c->pfCallback) c->pfCallback(AsWeapon(task), c->pUser);
    return nullptr;
}

// Get handler, run on each child: keeps the first type that matches either the id or the fixed
// model name, compared over at most the field's size.
void* Get(QTask* task, void* context) {
    auto* q = static_cast<GetQuery*>(context);
    // Later children leave an earlier match in place.
    if (q->ptResult) return nullptr;
    WeaponType* w = AsWeapon(task);
    if ((q->iID != WEAPON_ID_UNDEFINED && q->iID == w->iWeaponID) ||
        (q->zModelName && std::strncmp(q->zModelName, w->zFixedModel, sizeof w->zFixedModel) == 0))
        q->ptResult = w;
    return nullptr;
}

// Fills one entry per fire slot with that slot's parameter task and zeroed fields, then lets the
// slot's fire type complete it; a slot whose fire type has no handler keeps the zeroed entry.
void* GetAmmoInfo(QTask* task, void* context) {
    WeaponType* w = AsWeapon(task);
    auto* info = static_cast<WeaponTypeAmmoInfo*>(context);
    for (int32_t i = 0; i < WEAPONTYPE_FIRE_SLOTS; ++i) {
        WeaponTypeAmmoInfoEntry& e = info->atSlot[i];
        e = WeaponTypeAmmoInfoEntry{QReference_GetQTask(w->atSlot[i].ptParameters), nullptr, 0, 0, 0};
        // The fire type's handler receives no task, only the entry.
        if (QTaskEventFn fn = SlotHandler(w->atSlot[i], WeaponType_t.eGetAmmoInfo)) fn(nullptr, &e);
    }
    return nullptr;
}

// Activation speed: the animation's length over the (de)activate time.
float ActivateSpeed(const Anim* anim, float activateTime) {
    // Ticks become seconds, then are divided by the time; e.g. 9600 ticks is 2 s, and with
    // fActivateTime 0.5 the speed is 4.
    return (float(anim->nTotalTime) / WEAPONTYPE_ANIM_TICKS) / activateTime;
}

// Fills r with the animation for r->eKind and its play speed. Kinds 0-3 and 10-14 are found by
// name from the type's animation texts, and kinds 15, 16, 26 and 27 come from the prebuilt
// animation table. If neither gives an animation, the request passes to the selected slot's fire
// type.
void* GetAnim(QTask* task, void* context) {
    WeaponType* w = AsWeapon(task);
    auto* r = static_cast<WeaponAnimRequest*>(context);
    // Defaults: no animation, normal speed.
    r->ptResult = nullptr;
    r->fSpeed = 1.0f;
    int32_t text = -1;
    int32_t tableID = -1;
    switch (r->eKind) {
        case 0: text = WEAPONTYPE_ANIM_1P_STAND; break;
        case 1: text = WEAPONTYPE_ANIM_1P_MOVE; break;
        case 2: text = WEAPONTYPE_ANIM_1P_ACTIVATE; break;
        case 3: text = WEAPONTYPE_ANIM_1P_DEACTIVATE; break;
        case 10: text = WEAPONTYPE_ANIM_3P_STAND; break;
        case 11: text = WEAPONTYPE_ANIM_3P_WALK; break;
        case 12: text = WEAPONTYPE_ANIM_3P_RUN; break;
        case 13: text = WEAPONTYPE_ANIM_3P_CROUCH_STAND; break;
        case 14: text = WEAPONTYPE_ANIM_3P_CROUCH_WALK; break;
        case 15: tableID = 233; break;
        case 16: tableID = 234; break;
        case 26: tableID = 235; break;
        case 27: tableID = 236; break;
        default: break;
    }
    if (text >= 0) {
        char name[sizeof w->azAnim[0]];
        // Copied with an explicit limit, so an unterminated field still yields a terminated name.
        std::snprintf(name, sizeof name, "%.*s", int(sizeof name - 1), w->azAnim[text]);
        r->ptResult = Hierarchy_GetAnim(r->ptHierarchy, name);
        // A time of 0 plays the animation as it is, as for the raise kinds.
        if (r->ptResult && (r->eKind == 2 || r->eKind == 3) && w->fActivateTime != 0.0f)
            r->fSpeed = ActivateSpeed(r->ptResult, w->fActivateTime);
    } else if (tableID >= 0) {
        r->ptResult = WeaponType_GetAnimHeaderFromWeaponTypeAnim(w, r->ptHierarchy, tableID);
        // Every table kind is scaled by the activate time when that time is nonzero.
        if (r->ptResult && w->fActivateTime != 0.0f) r->fSpeed = ActivateSpeed(r->ptResult, w->fActivateTime);
    }
    // Ends here when an animation was found or the slot lies outside 0 to WEAPONTYPE_FIRE_SLOTS-1.
    if (r->ptResult || r->iSlot < 0 || r->iSlot >= WEAPONTYPE_FIRE_SLOTS) return nullptr;
    const WeaponTypeFireSlot& slot = w->atSlot[r->iSlot];
    if (QTaskEventFn fn = SlotHandler(slot, WeaponType_t.eGetAnim)) {
        // The fire type's handler gets the weapon type and the slot's parameters through the
        // request.
        r->ptWeaponType = w;
        r->ptParameters = QReference_GetQTask(slot.ptParameters);
        fn(nullptr, r);
    }
    return nullptr;
}

void LoadSprite(QSprite* sprite, const char* path, int32_t* isLoaded) {
    // An empty path or a missing resource leaves the flag as it was; LoadSprites has already
    // cleared it through FreeSprites.
    if (!path[0] || !Resource_Exists(path)) return;
    *isLoaded = QSprite_Load(sprite, path) != nullptr;
}

// Passes a sprite event on to each slot's fire type that answers it.
void PassToSlots(WeaponType* w, QTaskEvent event, void* context) {
    for (const WeaponTypeFireSlot& slot : w->atSlot)
        if (QTaskEventFn fn = SlotHandler(slot, event)) fn(nullptr, context);
}

// Loads both sprites again from the current paths, so edited paths take effect, then passes the
// event on to the slots.
void* LoadSprites(QTask* task, void* context) {
    WeaponType* w = AsWeapon(task);
    FreeSprites(w);
    // Forces termination before the paths are used.
    w->zWeaponSprite[sizeof w->zWeaponSprite - 1] = 0;
    w->zPickupSprite[sizeof w->zPickupSprite - 1] = 0;
    LoadSprite(&w->tWeaponSprite, w->zWeaponSprite, &w->isWeaponSpriteLoaded);
    LoadSprite(&w->tPickupSprite, w->zPickupSprite, &w->isPickupSpriteLoaded);
    PassToSlots(w, WeaponType_t.eLoadSprite, context);
    return nullptr;
}

void* UnLoadSprites(QTask* task, void* context) {
    WeaponType* w = AsWeapon(task);
    FreeSprites(w);
    PassToSlots(w, WeaponType_t.eUnLoadSprite, context);
    return nullptr;
}


void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = WeaponType_t.ptParameterList;
    return nullptr;
}

// ---- Container handlers ----

void* ContainerCreate(QTask* task, void*) {
    reinterpret_cast<Container*>(task)->nSave = 0;
    // The newest container becomes the one that lookups use.
    WeaponType_t.ptContainer = task;
    return nullptr;
}

void* ContainerDelete(QTask* task) {
    // The pointer is cleared only if this is the current container, but every cached lookup is
    // dropped, since the types under it go too.
    if (WeaponType_t.ptContainer == task) WeaponType_t.ptContainer = nullptr;
    for (int32_t i = 0; i < WEAPONTYPE_MAX_TYPES; ++i) {
        WeaponType_t.aptCache[i] = nullptr;
        WeaponType_t.aisCached[i] = 0;
    }
    return nullptr;
}

void* ContainerGetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = WeaponType_t.ptContainerList;
    return nullptr;
}

// ---- Parameter container handlers ----

void* ParameterContainerCreate(QTask* task, void*) {
    // Stays -1 until loading or UpdateSlot sets the slot; a container left at -1 attaches to no
    // slot.
    reinterpret_cast<ParameterContainer*>(task)->iParameterID = -1;
    return nullptr;
}

void* ParameterContainerGetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = WeaponType_t.ptParameterContainerList;
    return nullptr;
}

// Writes itself into its slot of the weapon type above it.
void* ParameterContainerFindChildren(QTask* task) {
    const int32_t index = reinterpret_cast<ParameterContainer*>(task)->iParameterID;
    // Only a container directly under a weapon type, with an index in range, is linked.
    if (!IsWeaponType(task->ptParent) || index < 0 || index >= WEAPONTYPE_FIRE_SLOTS) return nullptr;
    AsWeapon(task->ptParent)->atSlot[index].ptContainer = task;
    return nullptr;
}

// ---- Parameter list ----

struct ListBuilder {
    // The current list, replaced by the result of each add.
    ParameterList* ptList;
    void Add(size_t offset, int32_t type, const char* label, void* context = nullptr) {
        ptList = ParameterList_AddParameter(ptList, int32_t(offset), type, label, WEAPONTYPE_PARAMETER_FLAGS, context);
    }
    void AddRange(size_t offset, int32_t type, const char* label, double minimum, double maximum) {
        ptList = ParameterList_AddParameterMinMax(ptList, int32_t(offset), type, label, WEAPONTYPE_PARAMETER_FLAGS,
                                                  minimum, maximum);
    }
    void AddEnum(size_t offset, const char* label, WeaponTypeEnum list) {
        // Enum entries carry their enum list as context.
        Add(offset, ParameterEnumList_GetParameterTypeEnumListInt32(), label, &WeaponType_t.atEnum[list]);
    }
};

// Builds the editable fields of a weapon type in display order; each entry addresses a WeaponType
// field by its offset.
ParameterList* BuildParameterList() {
    const int32_t text32 = Level_GetParameterTypeString32();
    const int32_t text256 = Level_GetParameterTypeString256();
    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t flag = Level_GetParameterTypebool8();
    const int32_t whole = Level_GetParameterTypeint32();
    const int32_t degrees = Level_GetParameterTypeDegrees();
    ListBuilder b{ParameterList_New(WEAPONTYPE_PARAMETER_CAPACITY)};
    b.Add(offsetof(WeaponType, zWeaponID), text32, "Weapon ID");
    b.Add(offsetof(WeaponType, zName), text256, "Weapon Name");
    b.Add(offsetof(WeaponType, zAnimationName), text256, "Weapon Animation Name");
    b.Add(offsetof(WeaponType, zWeaponSprite), text256, "Weapon Sprite");
    b.AddEnum(offsetof(WeaponType, eWeaponType), "Weapon Type", WEAPONTYPE_ENUM_KIND);
    b.AddEnum(offsetof(WeaponType, eWeaponCategory), "Weapon Category", WEAPONTYPE_ENUM_CATEGORY);
    b.AddEnum(offsetof(WeaponType, eSightDisplayType), "Sight Display Type", WEAPONTYPE_ENUM_SIGHT);
    b.Add(offsetof(WeaponType, zFixedModel), text32, "Fixed Model (Used by GunPickup)");
    b.AddRange(offsetof(WeaponType, nAvailableFireModes), whole, "Available FireModes", 0.0, 3.0);
    // Arrays with WEAPONTYPE_FIRE_MODES entries each: round counts kept between 0 and 100000,
    // 32-byte names, and fire-sound stop times.
    b.ptList = ParameterList_AddParameterArrayMinMax(
        b.ptList, int32_t(offsetof(WeaponType, anFiremodeRoundsInSuccession)), whole, "Firemode Rounds In Succession",
        WEAPONTYPE_PARAMETER_FLAGS, 0.0, 100000.0, int32_t(sizeof(int32_t)), WEAPONTYPE_FIRE_MODES);
    b.ptList = ParameterList_AddParameterArray(b.ptList, int32_t(offsetof(WeaponType, azFiremodeName)), text32,
                                               "Firemode Name", WEAPONTYPE_PARAMETER_FLAGS, nullptr, 32,
                                               WEAPONTYPE_FIRE_MODES);
    b.ptList = ParameterList_AddParameterArray(b.ptList, int32_t(offsetof(WeaponType, afFiremodeFiresoundStopTime)),
                                               real, "Firemode Firesound Stop Time", WEAPONTYPE_PARAMETER_FLAGS,
                                               nullptr, int32_t(sizeof(float)), WEAPONTYPE_FIRE_MODES);
    static const char* const kPrecision[7] = {
        "Standing Precision (Degrees)",       "Running Precision (Degrees)",  "Walking Precision (Degrees)",
        "Crouching Precision (Degrees)",      "Crouch Walking Precision (Degrees)",
        "Lying Flat Precision (Degrees)",     "Crawling Precision (Degrees)"};
    // afPrecision is addressed as seven consecutive floats, one for each stance label.
    for (int32_t i = 0; i < 7; ++i)
        b.Add(offsetof(WeaponType, afPrecision) + sizeof(float) * size_t(i), degrees, kPrecision[i]);
    b.AddRange(offsetof(WeaponType, fJumpingPrecisionModifier), real, "Jumping Precision Modifier", 0.0, 5.0);
    b.AddRange(offsetof(WeaponType, fTurningPrecisionModifier), real, "Turning Precision Modifier", 0.0, 5.0);
    b.AddRange(offsetof(WeaponType, fMovementSpeedModifier), real, "Movement Speed Modifier", 0.0, 1.0);
    b.AddRange(offsetof(WeaponType, fActivateTime), real, "(De)Activate Time", 0.0, 30.0);
    static const char* const kAnim[WEAPONTYPE_ANIM_TEXTS] = {
        "1st Person Stand Anim",       "1st Person Move Anim",         "1st Person Activate Anim",
        "1st Person DeActivate Anim",  "3rd Person Stand Anim",        "3rd Person Walk Anim",
        "3rd Person Run Anim",         "3rd Person Crouch Stand Anim", "3rd Person Crouch Walk Anim",
        "3rd Person Activate Anim",    "3rd Person DeActivate Anim",   "Activate Sound",
        "DeActivate Sound"};
    for (int32_t i = 0; i < WEAPONTYPE_ANIM_TEXTS; ++i)
        b.Add(offsetof(WeaponType, azAnim) + 32 * size_t(i), text32, kAnim[i]);
    b.Add(offsetof(WeaponType, zTracerTexture), Level_GetParameterTypeString16(), "TracerTexture");
    b.Add(offsetof(WeaponType, fTracerVelocity), real, "TracerVelocity(m/s)");
    static const char* const kSlot[2][3] = {
        {"Primary Fire TaskType", "Primary Force Reload", "Primary Reload rounds individiually"},
        {"Secondary Fire TaskType", "Secondary Force Reload", "Secondary Reload rounds individiually"}};
    // Each slot's fields are addressed inside its WeaponTypeFireSlot within atSlot; e.g. slot 1's
    // fire type is at offsetof(atSlot) + sizeof(WeaponTypeFireSlot) + offsetof(eFireType).
    for (int32_t i = 0; i < WEAPONTYPE_FIRE_SLOTS; ++i) {
        const size_t slot = offsetof(WeaponType, atSlot) + sizeof(WeaponTypeFireSlot) * size_t(i);
        b.AddEnum(slot + offsetof(WeaponTypeFireSlot, eFireType), kSlot[i][0], WEAPONTYPE_ENUM_TASKTYPE);
        b.Add(slot + offsetof(WeaponTypeFireSlot, isForceReload), flag, kSlot[i][1]);
        b.Add(slot + offsetof(WeaponTypeFireSlot, isReloadIndividually), flag, kSlot[i][2]);
    }
    b.Add(offsetof(WeaponType, isSelectableWhenEmpty), flag, "Selectable When Empty");
    b.Add(offsetof(WeaponType, zPickupSprite), text256, "Pickup sprite");
    b.Add(offsetof(WeaponType, isLaserDot), flag, "Laser Dot");
    b.Add(offsetof(WeaponType, isLaserDotAlwaysOn), flag, "Laser Dot Always On");
    b.Add(offsetof(WeaponType, nNetshopPrice), whole, "Netshop price");
    b.Add(offsetof(WeaponType, isBadGuysCanBuy), flag, "Bad Guys can buy");
    b.Add(offsetof(WeaponType, isGoodGuysCanBuy), flag, "Good Guys can buy");
    b.Add(offsetof(WeaponType, nNetshopCategory), whole, "Netshop category");
    b.Add(offsetof(WeaponType, nNetshopSlotPosition), whole, "Netshop slot position");
    // The lower bound equals the default that Create sets.
    b.AddRange(offsetof(WeaponType, fSmokeParticleSize), real, "Smoke Particle Size", 0.04, 10.0);
    b.Add(offsetof(WeaponType, isDroppableIn1P), flag, "Can weapon be dropped in 1P game");
    return b.ptList;
}

// Finds the animation table built for the given hierarchy; the result is null for a null type or
// when no table matches.
WeaponTypeAnim* TableFor(WeaponType* type, Hierarchy* hierarchy) {
    if (!type) return nullptr;
    for (WeaponTypeAnim* table : type->aptAnimTable)
        if (table && WeaponTypeAnim_GetHierarchy(table) == hierarchy) return table;
    return nullptr;
}

// The skeleton of a level-of-detail model, or null without the model or bones.
Hierarchy* SkeletonOf(const char* name) {
    const LODVirModel* slot = MTP_GetLODVirModelExists(name);
    if (!slot || slot->nLevels < 1 || !slot->aptLevel[0] || !slot->aptLevel[0]->ptModel) return nullptr;
    return slot->aptLevel[0]->ptModel->tHeader.ptHierarchy;
}

void BuildTables(int32_t table, Hierarchy* hierarchy) {
    // Builds table number `table` of each weapon type under the current container; before a
    // container exists it does nothing.
    if (!WeaponType_t.ptContainer) return;
    for (QTask* c = QTask_GetFirstChild(WeaponType_t.ptContainer); c; c = QTask_GetNextSibling(c))
        if (IsWeaponType(c)) WeaponTypeAnim_MakeAnimTable(AsWeapon(c)->aptAnimTable[table], hierarchy);
}

void NewType(QTaskType* out, const char* name, uint32_t size) {
    *out = QTask_NewQTaskType(name, size, QTask_GetBaseQTaskType(), 0);
}

}  // namespace

void WeaponType_Open() {
    WeaponTypeModule& m = WeaponType_t;
    // Reset first, so every field starts empty before the types and events are made.
    m = WeaponTypeModule{};
    List_Init(&m.tSprites);
    NewType(&m.eType, "WeaponType", sizeof(WeaponType));
    NewType(&m.eContainerType, "WeaponTypeContainer", sizeof(Container));
    NewType(&m.eParameterContainerType, "WeaponTypeParameterContainer", sizeof(ParameterContainer));
    const QTaskType base = QTask_GetBaseQTaskType();
    // The parameter, sprite, draw-icon, find-children, anim and ammo-info events are made on the
    // base type, so fire types can answer them; Get, CheckForDuplicate and EnumTypes belong to the
    // weapon type.
    m.eCreateParameters = QTask_NewQTaskEventFn(base, "WeaponType-CreateParameters");
    m.eDeleteParameters = QTask_NewQTaskEventFn(base, "WeaponType-DeleteParameters");
    m.eGet = QTask_NewQTaskEventFn(m.eType, "WeaponType-Get");
    m.eCheckForDuplicate = QTask_NewQTaskEventFn(m.eType, "WeaponType-CheckForDuplicate");
    m.eEnumTypes = QTask_NewQTaskEventFn(m.eType, "WeaponType-EnumTypes");
    m.eLoadSprite = QTask_NewQTaskEventFn(base, "WeaponType-LoadSprite");
    m.eUnLoadSprite = QTask_NewQTaskEventFn(base, "WeaponType-UnLoadSprite");
    m.eDrawIcon = QTask_NewQTaskEventFn(base, "WeaponType-DrawIcon");
    m.eFindChildren = QTask_NewQTaskEventNoContextFn(base, "WeaponType-FindChildren");
    m.eGetAnim = QTask_NewQTaskEventFn(base, "WeaponType_GetAnim");
    m.eGetAmmoInfo = QTask_NewQTaskEventFn(base, "WeaponType_GetAmmoInfo");

    const QTaskEvent getList = ParameterList_GetGetParameterListQTaskEvent();
    const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerFn(m.eType, m.eEnumTypes, EnumTypes);
    QTask_LinkQTaskEventHandlerFn(m.eType, m.eGet, Get);
    QTask_LinkQTaskEventHandlerFn(m.eType, m.eGetAnim, GetAnim);
    QTask_LinkQTaskEventHandlerFn(m.eType, m.eGetAmmoInfo, GetAmmoInfo);
    QTask_LinkQTaskEventHandlerFn(m.eType, m.eLoadSprite, LoadSprites);
    QTask_LinkQTaskEventHandlerFn(m.eType, m.eUnLoadSprite, UnLoadSprites);
    QTask_LinkQTaskEventHandlerFn(m.eType, getList, GetList);
    QTask_LinkQTaskEventHandlerFn(m.eType, update, UpdateInternalData);
    // The after-load handler is linked only when the level provides that event.
    if (Level_GetUpdateInternalDataAfterLoadEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(m.eType, Level_GetUpdateInternalDataAfterLoadEvent(),
                                               UpdateInternalDataAfterLoad);
    // Nothing is drawn on a dedicated server.
    QTask_LinkQTaskEventHandlerFn(m.eType, m.eDrawIcon, QTask_NullHandler);
    // Weapon types and parameter containers are marked as saved; the container type is not marked
    // here.
    Level_SetQTaskTypeSaved(m.eType);

    QTask_LinkQTaskEventHandlerFn(m.eContainerType, QTASK_EVENT_CREATE, ContainerCreate);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eContainerType, QTASK_EVENT_DELETE, ContainerDelete);
    QTask_LinkQTaskEventHandlerFn(m.eContainerType, getList, ContainerGetList);
    // Edits to the container trigger no update work.
    QTask_LinkQTaskEventHandlerFn(m.eContainerType, update, QTask_NullHandler);

    QTask_LinkQTaskEventHandlerFn(m.eParameterContainerType, QTASK_EVENT_CREATE, ParameterContainerCreate);
    QTask_LinkQTaskEventHandlerFn(m.eParameterContainerType, getList, ParameterContainerGetList);
    QTask_LinkQTaskEventHandlerFn(m.eParameterContainerType, update, QTask_NullHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eParameterContainerType, m.eFindChildren,
                                           ParameterContainerFindChildren);
    Level_SetQTaskTypeSaved(m.eParameterContainerType);

    // Each enum list gets one pattern item from kEnumPattern.
    for (int32_t i = 0; i < WEAPONTYPE_ENUMS; ++i) {
        ParameterEnumList_Alloc(&m.atEnum[i]);
        ParameterEnumList_AddItem(&m.atEnum[i], kEnumPattern[i]);
    }
    m.isEnumAllocated = 1;
    m.ptParameterList = BuildParameterList();
    // The container's only field is the Save push button; the parameter container's only field is
    // its slot index.
    m.ptContainerList = ParameterList_AddParameter(ParameterList_New(1), int32_t(offsetof(Container, nSave)),
                                                   Level_GetParameterTypePushButton(), "Save", 6, nullptr);
    m.ptParameterContainerList =
        ParameterList_AddParameter(ParameterList_New(1), int32_t(offsetof(ParameterContainer, iParameterID)),
                                   Level_GetParameterTypeint32(), "Parameter ID", 5, nullptr);
    for (const WeaponTypeConstant& c : kConstants) Script_RegisterConst(c.zName, c.nValue);
    // Remembered, so that Close removes the alias only if it was registered.
    m.isAliasRegistered = File_RegisterAlias("WEAPONS:", "LOCAL:weapons/");
    // The pack is optional: loose files serve as well.
    if (Resource_Exists(WEAPONTYPE_RESOURCE_PACK)) m.pResourcePack = Resource_Load(WEAPONTYPE_RESOURCE_PACK, nullptr);
}

// Frees the pack, the alias, the shared sprites, the script constants, the enum lists, the
// parameter lists, the events and the task types, then resets the module; each step first checks
// that Open made it.
void WeaponType_Close() {
    WeaponTypeModule& m = WeaponType_t;
    if (m.pResourcePack) Resource_Flush(m.pResourcePack);
    if (m.isAliasRegistered) File_RemoveAlias("WEAPONS:");
    while (Node* n = List_First(&m.tSprites)) {
        auto* s = reinterpret_cast<WeaponTypeSprite*>(n);
        Node_Remove(n);
        QSprite_DeAlloc(&s->tSprite);
        Mem_DeAlloc(s);
    }
    Symbol* symbol = nullptr;
    for (const WeaponTypeConstant& c : kConstants)
        if (Symbol_Find(c.zName, &symbol)) Script_RemoveSymbol(c.zName);
    if (m.isEnumAllocated)
        for (ParameterEnumList& l : m.atEnum) ParameterEnumList_DeAlloc(&l);
    for (ParameterList* l : {m.ptParameterList, m.ptContainerList, m.ptParameterContainerList})
        if (l) ParameterList_Delete(l);
    for (QTaskEvent e : {m.eCreateParameters, m.eDeleteParameters, m.eGet, m.eCheckForDuplicate, m.eEnumTypes,
                         m.eLoadSprite, m.eUnLoadSprite, m.eDrawIcon, m.eGetAnim, m.eGetAmmoInfo})
        if (e != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(e);
    if (m.eFindChildren != QTASK_EVENT_NULL) QTask_DeleteQTaskEventNoContext(m.eFindChildren);
    // The task types are deleted last, after their events and lists.
    for (QTaskType t : {m.eParameterContainerType, m.eContainerType, m.eType})
        if (t != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t);
    m = WeaponTypeModule{};
}

QTask* WeaponType_LoadConfig() {
    // Returns null before Open; otherwise it makes a new container under the flow clock task and
    // loads the config into it.
    if (WeaponType_t.eContainerType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* container = QTask_NewFn(FlowClock_GetQTask(), WeaponType_t.eContainerType, nullptr);
    return Level_LoadQTask(container, WEAPONTYPE_CONFIG_PATH, 0);
}

// Cached lookup: the first call for an id asks every child of the current container, and the
// result, even null, stays cached until Create, Delete or the container's deletion clears it.
WeaponType* WeaponType_GetWeaponTypeFromID(int32_t id) {
    WeaponTypeModule& m = WeaponType_t;
    // Ids arrive in one byte from peers: outside the cache names nothing.
    if (!InCache(id)) return nullptr;
    if (m.aisCached[id]) return m.aptCache[id];
    GetQuery q{id, nullptr, nullptr};
    // Without a container the miss is cached as well; Create clears that entry when a type with
    // the id appears.
    if (m.ptContainer) QTask_TriggerQTaskEventChildren(m.ptContainer, m.eGet, &q);
    m.aptCache[id] = q.ptResult;
    m.aisCached[id] = 1;
    return q.ptResult;
}

// The same evaluation as ammunition ids: -1 is also "no weapon".
int32_t WeaponType_GetIDFromScriptID(const char* text) { return AmmoType_GetIDFromScriptID(text); }

WeaponType* WeaponType_GetWeaponTypeScriptID(const char* text) {
    return WeaponType_GetWeaponTypeFromID(WeaponType_GetIDFromScriptID(text));
}

void WeaponType_EnumerateWeaponTypes(WeaponType_EnumFn fn, void* user) {
    // Calls fn once for each weapon type child of the current container.
    if (!fn || !WeaponType_t.ptContainer) return;
    WeaponTypeEnumContext c{fn, user};
    QTask_TriggerQTaskEventChildren(WeaponType_t.ptContainer, WeaponType_t.eEnumTypes, &c);
}

void WeaponType_GetAmmoInfo(WeaponType* type, WeaponTypeAmmoInfo* info) {
    if (!info) return;
    *info = WeaponTypeAmmoInfo{};
    if (type) QTask_TriggerQTaskEvent(&type->tQTask, WeaponType_t.eGetAmmoInfo, info);
}

AmmoType* WeaponType_GetAmmoTypeForWeaponFire(WeaponType* type, int32_t slot) {
    // The ammo type of one slot; null for a bad slot, a null type, or a fire type that sets none.
    if (slot < 0 || slot >= WEAPONTYPE_FIRE_SLOTS) return nullptr;
    WeaponTypeAmmoInfo info;
    WeaponType_GetAmmoInfo(type, &info);
    return info.atSlot[slot].ptAmmoType;
}

// Returns the effective range only when the slot's parameters are a gun task; every other case
// gives 0.
float WeaponType_GetEffectiveRange(const WeaponType* type, int32_t slot) {
    if (!type || slot < 0 || slot >= WEAPONTYPE_FIRE_SLOTS) return 0.0f;
    const QTask* parameters = QReference_GetQTask(type->atSlot[slot].ptParameters);
    const QTaskType gun = Gun_GetQTaskType();
    if (!parameters || gun == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(parameters->nType, gun)) return 0.0f;
    return reinterpret_cast<const Gun*>(parameters)->fEffectiveRange;
}

// A pickup's ammunition.
void WeaponType_CalcGunPickupAmmo(int32_t* out, WeaponType* type, float factor) {
    WeaponTypeAmmoInfo info;
    WeaponType_GetAmmoInfo(type, &info);
    for (int32_t i = 0; i < WEAPONTYPE_FIRE_SLOTS; ++i) {
        // Rounds per clip scaled by factor; e.g. 30 rounds at 0.5 gives 15, and at 0.01 gives 0.3,
        // which truncates to 0 and is raised to 1.
        const float rounds = float(info.atSlot[i].nRoundsPerClip) * factor;
        // Truncation toward zero, saturated; never fewer than one round.
        int32_t n = rounds >= 2147483520.0f ? INT32_MAX : rounds > 0.0f ? int32_t(rounds) : 0;
        out[i] = n < 1 ? 1 : n;
    }
}

// Asks the fire type's create-parameters handler to make a parameter task under parent, and wraps
// the result in a reference. It returns null for an invalid type, when there is no handler, or
// when nothing was created.
QReference* WeaponType_CreateParameters(QTaskType type, QTask* parent) {
    if (!QTask_IsQTaskTypeValid(type)) return nullptr;
    QTaskEventFn fn = QTask_GetHandler(WeaponType_t.eCreateParameters, type).pfContext;
    if (!fn) return nullptr;
    // ptCreated starts null, so a handler that makes nothing yields no reference.
    WeaponTypeCreateParametersContext c{-1, parent, nullptr};
    fn(nullptr, &c);
    return c.ptCreated ? QTask_NewQTaskRef(c.ptCreated) : nullptr;
}

// Lets the parameter task's own type delete the task, then releases the reference and sets it to
// null; a null pointer or null reference does nothing.
void WeaponType_DeleteParameters(QReference** reference) {
    if (!reference || !*reference) return;
    if (QTask* task = QReference_GetQTask(*reference)) {
        QTaskEventFn fn = QTask_GetHandler(WeaponType_t.eDeleteParameters, task->nType).pfContext;
        QTask* pair[2] = {task, task};
        // The handler deletes the task, which invalidates the reference.
        if (fn) fn(task, pair);
    }
    QTask_DeleteQTaskRef(*reference);
    *reference = nullptr;
}

// Called for a parameter task loaded under a parameter container. It binds the task to that
// container's slot in the weapon type above, setting both fire-type fields to the task's type, so
// UpdateSlot keeps it.
void WeaponType_RegisterChild(QTask* parameters, QTask*) {
    if (!parameters) return;
    QTask* container = parameters->ptParent;
    if (!container || container->nType != WeaponType_t.eParameterContainerType) return;
    if (!IsWeaponType(container->ptParent)) return;
    const int32_t index = reinterpret_cast<ParameterContainer*>(container)->iParameterID;
    if (index < 0 || index >= WEAPONTYPE_FIRE_SLOTS) return;
    WeaponTypeFireSlot& slot = AsWeapon(container->ptParent)->atSlot[index];
    slot.eFireType = parameters->nType;
    slot.eAppliedType = parameters->nType;
    // Releases only the earlier reference, not the task it named.
    if (slot.ptParameters) QTask_DeleteQTaskRef(slot.ptParameters);
    slot.ptParameters = QTask_NewQTaskRef(parameters);
}

Anim* WeaponType_GetAnimHeaderFromWeaponTypeAnim(WeaponType* type, Hierarchy* hierarchy, int32_t index) {
    WeaponTypeAnim* table = TableFor(type, hierarchy);
    return table ? WeaponTypeAnim_GetAnim(table, index) : nullptr;
}

int32_t WeaponType_GetWeaponTypeAnimFromName(WeaponType* type, Hierarchy* hierarchy, const char* name) {
    WeaponTypeAnim* table = TableFor(type, hierarchy);
    // 0 when the type has no table for the hierarchy.
    return table ? WeaponTypeAnim_GetWeaponTypeAnimFromName(table, name) : 0;
}

void WeaponType_MakeWeaponTypeAnimTables() {
    // Table 0 is built only when its model exists; table 1 always needs the player model.
    if (Hierarchy* skeleton = SkeletonOf("000_01_1")) BuildTables(0, skeleton);
    // The player model is local data: without it no character can be animated.
    if (!MTP_GetLODVirModelExists("tolve_1")) LDebug_Fatal("No tolve_1 model found");
    BuildTables(1, SkeletonOf("tolve_1"));
}

void WeaponType_LoadSprites() {
    if (WeaponType_t.ptContainer)
        QTask_TriggerQTaskEventChildren(WeaponType_t.ptContainer, WeaponType_t.eLoadSprite, nullptr);
}

void WeaponType_UnLoadSprites() {
    if (WeaponType_t.ptContainer)
        QTask_TriggerQTaskEventChildren(WeaponType_t.ptContainer, WeaponType_t.eUnLoadSprite, nullptr);
}

// Paths match without regard to case; e.g. "A.spr" and "a.spr" share one entry, and the second
// call raises its count to 2.
WeaponTypeSprite* WeaponType_RegisterSprite(const char* path) {
    if (!path) return nullptr;
    for (Node* n = List_First(&WeaponType_t.tSprites); n; n = Node_Next(n)) {
        auto* s = reinterpret_cast<WeaponTypeSprite*>(n);
        if (strcasecmp(s->zPath, path) == 0) {
            ++s->nCount;
            return s;
        }
    }
    // A path too long for zPath is refused before anything is allocated.
    if (std::strlen(path) >= size_t(FILE_MAX_PATH)) return nullptr;
    auto* s = static_cast<WeaponTypeSprite*>(Mem_AllocFn(sizeof(WeaponTypeSprite), alignof(WeaponTypeSprite)));
    *s = WeaponTypeSprite{};
    // A failed load frees the entry and returns null, leaving the list unchanged.
    if (!QSprite_Load(&s->tSprite, path)) {
        Mem_DeAlloc(s);
        return nullptr;
    }
    std::snprintf(s->zPath, sizeof s->zPath, "%s", path);
    s->nCount = 1;
    List_AddTail(&WeaponType_t.tSprites, &s->tNode);
    return s;
}

// Drops one use of the first entry that matches the path; at zero the sprite is freed and the
// entry removed. An unknown path does nothing.
void WeaponType_UnRegisterSprite(const char* path) {
    if (!path) return;
    for (Node* n = List_First(&WeaponType_t.tSprites); n; n = Node_Next(n)) {
        auto* s = reinterpret_cast<WeaponTypeSprite*>(n);
        if (strcasecmp(s->zPath, path) != 0) continue;
        if (--s->nCount <= 0) {
            Node_Remove(n);
            QSprite_DeAlloc(&s->tSprite);
            Mem_DeAlloc(s);
        }
        return;
    }
}

QSprite* WeaponType_GetSprite(const char* path) {
    // Looks the sprite up without changing its count; null when the path is not registered.
    if (!path) return nullptr;
    for (Node* n = List_First(&WeaponType_t.tSprites); n; n = Node_Next(n)) {
        auto* s = reinterpret_cast<WeaponTypeSprite*>(n);
        if (strcasecmp(s->zPath, path) == 0) return &s->tSprite;
    }
    return nullptr;
}

// Places the fire-type indicators relative to the active display mode; e.g. 640x480 gives x 620
// and fBottomY 474. Without a mode, or for kinds other than 0 and 1, the request is left
// unchanged.
void WeaponType_GetFireTypeScreenPosition(WeaponTypeScreenPosition* request) {
    const DisplayMode* mode = Display_GetActiveMode();
    if (!request || !mode) return;
    const float x = float(mode->nWidth) * 0.984375f - 10.0f;
    const float y = float(mode->nHeight) * 0.9583333f + 4.0f;
    // Kind 0 shifts each X left by its own offset; kind 1 puts both at x.
    if (request->eKind == 0) {
        request->fFirstX = x - request->fFirstOffset;
        request->fSecondX = x - request->fSecondOffset;
    } else if (request->eKind == 1) {
        request->fFirstX = x;
        request->fSecondX = x;
    } else {
        return;
    }
    request->fBottomY = y + 10.0f;
}

QTaskType WeaponType_GetQTaskType() { return WeaponType_t.eType; }
QTaskEvent WeaponType_GetCreateParametersQTaskEvent() { return WeaponType_t.eCreateParameters; }
QTaskEvent WeaponType_GetDeleteParametersQTaskEvent() { return WeaponType_t.eDeleteParameters; }
QTaskEvent WeaponType_GetGetAnimQTaskEvent() { return WeaponType_t.eGetAnim; }
QTaskEvent WeaponType_GetGetAmmoInfoQTaskEvent() { return WeaponType_t.eGetAmmoInfo; }
QTaskEvent WeaponType_GetFindChildrenQTaskEvent() { return WeaponType_t.eFindChildren; }
QTaskEvent WeaponType_GetDrawIconEvent() { return WeaponType_t.eDrawIcon; }

// Each getter returns one of the enum lists filled at Open and freed at Close.
ParameterEnumList* WeaponType_GetWeaponTypeEnumList() { return &WeaponType_t.atEnum[WEAPONTYPE_ENUM_KIND]; }
ParameterEnumList* WeaponType_GetSightDisplayTypeEnumList() { return &WeaponType_t.atEnum[WEAPONTYPE_ENUM_SIGHT]; }
ParameterEnumList* WeaponType_GetAmmoDisplayTypeEnumList() {
    return &WeaponType_t.atEnum[WEAPONTYPE_ENUM_AMMODISPLAY];
}
ParameterEnumList* WeaponType_GetWeaponIDEnumList() { return &WeaponType_t.atEnum[WEAPONTYPE_ENUM_WEAPONID]; }
ParameterEnumList* WeaponType_GetTaskTypeEnumList() { return &WeaponType_t.atEnum[WEAPONTYPE_ENUM_TASKTYPE]; }
ParameterEnumList* WeaponType_GetAIDetectionRangeEnumList() {
    return &WeaponType_t.atEnum[WEAPONTYPE_ENUM_AIDETECTION];
}
