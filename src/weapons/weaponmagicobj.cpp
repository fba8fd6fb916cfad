/*
 * Registers five task types derived from the rigid magic object type and links the handlers that
 * decide what each part shows. The hand weapon and the back-carried primary take their model name
 * at creation from the weapon handler of the nearest human above them. The grenade pin, the
 * launcher rocket and the C4 backpack skip the base enter handler when their condition fails. The
 * hand-weapon lookup also fills a shared list of disabled attach-object names, which its callers
 * clear afterwards. WeaponMagicObj_Open must run before the getters return defined types, and
 * WeaponMagicObj_Close unregisters them in reverse order.
 */
#include "weapons/weaponmagicobj.h"

#include <cstring>

#include "objects/editboneobj.h"
#include "level/parameterenumlist.h"
#include "humans/human.h"
#include "models/animcontroller.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/magicobjcontainer.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/mtpmodel.h"
#include "models/rigiddyncubeobj.h"
#include "models/rigidmagicobj.h"
#include "objects/gunpickup.h"
#include "presentation/shadowvolume.h"
#include "script/script.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

// Returned as the model name whenever no weapon model applies.
constexpr const char* kNone = "none";

// Indexes kNames, kConsts and the module's type array in step; KINDS is their length.
enum Kind { WEAPON, PRIMARY, PIN, ROCKET, BACKPACK, KINDS };
constexpr const char* kNames[KINDS] = {"WeaponMagicObj", "PrimaryMagicObj", "GrenadePin", "RPGRocket", "BombBackpack"};
constexpr const char* kConsts[KINDS] = {"TASKTYPE_WEAPONMAGICOBJ", "TASKTYPE_PRIMARYMAGICOBJ", "TASKTYPE_GRENADEPIN",
                                        "TASKTYPE_RPGROCKET", "TASKTYPE_BOMBBACKPACK"};

struct WeaponMagicObjModule {
    // The registered types stay undefined until Open and again after Close.
    QTaskType aeType[KINDS] = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED,
                               QTASK_TYPE_UNDEFINED};
    // The disabled-name list keeps pointers: slot i holds the cut name of entry i.
    char azDisabled[MODELOBJ_MAX_DISABLED_ATTACH_OBJECTS][MODELOBJ_NAME_LENGTH + 1] = {};
};
// The single module instance, reset to its defaults by Close.
WeaponMagicObjModule WeaponMagicObj_t;

bool IsOfType(const QTask* task, QTaskType type) {
    // An undefined type matches nothing, so checks made before Open fail rather than match.
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

bool IsHuman(const QTask* task) { return IsOfType(task, Human_GetQTaskType()); }

// Every caller passes a task already found to be human.
WeaponHandler* HandlerOf(QTask* human) { return Human_Get(human)->ptWeapon; }

// A missing type or one with an empty fixed model yields "none".
const char* FixedModel(const WeaponType* type) { return type && type->zFixedModel[0] ? type->zFixedModel : kNone; }

// Only while the list has room: it never reaches the list's fatal limit.
void DisableAttachObjectsOf(const QTask* model) {
    if (!IsOfType(model, ModelObj_GetQTaskType())) return;
    const LODVirModel* slot = ModelObj_Get(model)->ptLODVirModel;
    // Only the first LOD level's attach points are used.
    if (!slot || slot->nLevels < 1 || !slot->aptLevel[0]) return;
    const VirModel* first = slot->aptLevel[0];
    const int32_t count = Mesh3D_GetNumberOfAttachObject(first);
    // The loop stops once the shared count reaches the list size, so later attach points are not
    // disabled.
    for (int32_t i = 0; i < count && ModelObj_nDisabledAttachObjects < MODELOBJ_MAX_DISABLED_ATTACH_OBJECTS; ++i) {
        const AttachObject* point = Mesh3D_GetAttachObject(first, i);
        if (!point) continue;
        // The slot index is the list's current count. The name is copied there, truncated to the
        // name length and zero-padded, so the pointer handed on points into module storage rather
        // than into the mesh.
        char* name = WeaponMagicObj_t.azDisabled[ModelObj_nDisabledAttachObjects];
        std::memset(name, 0, MODELOBJ_NAME_LENGTH + 1);
        std::memcpy(name, point->zName, strnlen(point->zName, MODELOBJ_NAME_LENGTH));
        ModelObj_DisableAttachObject(name);
    }
}

// The part's model comes in the create record; a record-less create stays so.
void* CreateWithModel(QTask* task, void* context, QTaskType type, const char* model) {
    // Without a record, the base create runs with none, so no model name is supplied.
    if (!context) return QTask_TriggerBaseHandler(task, type, QTASK_EVENT_CREATE, nullptr);
    // The record is copied, so only the copy carries the new model name.
    ModelObjCreateRecord record = *static_cast<const ModelObjCreateRecord*>(context);
    record.zModelName = model;
    return QTask_TriggerBaseHandler(task, type, QTASK_EVENT_CREATE, &record);
}

void* WeaponCreate(QTask* task, void* context) {
    // The model lookup fills the disabled list before the base create runs. The list is cleared
    // afterwards, and the base handler's result is dropped.
    CreateWithModel(task, context, WeaponMagicObj_t.aeType[WEAPON], WeaponMagicObj_GetModelName(task));
    ModelObj_ClearDisabledAttachObjects();
    return nullptr;
}

void* PrimaryCreate(QTask* task, void* context) {
    // The primary lookup disables nothing, so nothing is cleared here, and the base result is
    // returned.
    return CreateWithModel(task, context, WeaponMagicObj_t.aeType[PRIMARY], PrimaryMagicObj_GetModelName(task));
}

QTask* NearestHuman(QTask* task) {
    // Follows plain parents only, not container owners as Up does.
    for (QTask* t = task->ptParent; t; t = t->ptParent)
        if (IsHuman(t)) return t;
    return nullptr;
}

void* PinEnter(QTask* task, void* context) {
    if (IsOfType(task->ptParent, RigidMagicObj_GetQTaskType())) {
        QTask* human = NearestHuman(task);
        const WeaponHandler* h = human ? HandlerOf(human) : nullptr;
        // When the pin sits under a rigid magic object and the nearest human is cooking a grenade,
        // the base enter handler is skipped.
        if (h && h->isCookGrenade) return nullptr;  // the pin is pulled
    }
    return QTask_TriggerBaseHandler(task, WeaponMagicObj_t.aeType[PIN], MagicObj_GetMagicObjEnterEvent(), context);
}

// Up from the parent; a container is left for the model it belongs to.
QTask* Up(QTask* t) {
    // For a container, the walk goes on from the model that owns it instead of from its parent.
    if (IsOfType(t, MagicObjContainer_GetQTaskType())) return reinterpret_cast<MagicObjContainer*>(t)->ptOwner;
    return t->ptParent;
}

}  // namespace

int32_t RPGRocket_IsShown(QTask* task) {
    const QTaskType pickup = GunPickup_GetQTaskType();
    // Walking up through containers, the first human decides by its current item's first clip, and
    // a gun pickup decides by whether it is loaded. When neither is found, the rocket counts as
    // shown.
    for (QTask* t = task->ptParent; t; t = Up(t)) {
        if (IsHuman(t)) {
            const WeaponHandler* h = HandlerOf(t);
            const WeaponItem* item = h ? h->ptCurrent : nullptr;
            // A human with no handler or no current item hides the rocket.
            return item && item->anClip[0] > 0 ? 1 : 0;
        }
        if (IsOfType(t, pickup)) return GunPickup_IsLoaded(t) != 0 ? 1 : 0;
    }
    return 1;
}

namespace {

void* RocketEnter(QTask* task, void* context) {
    if (!RPGRocket_IsShown(task)) return nullptr;
    return QTask_TriggerBaseHandler(task, WeaponMagicObj_t.aeType[ROCKET], MagicObj_GetMagicObjEnterEvent(), context);
}

bool IsBombInHand(QTask* human) {
    const QTaskEvent e = Weapon_GetGetWeaponObjectQTaskEvent();
    // The human is asked only if the event exists and the handler looked up for the human's type
    // has a non-null pfContext.
    if (e == QTASK_EVENT_NULL || !QTask_GetHandler(e, human->nType).pfContext) return false;
    WeaponObjectRequest request{};
    QTask_TriggerQTaskEvent(human, e, &request);
    const QTask* object = request.ptObject;
    if (!IsOfType(object, ModelObj_GetQTaskType())) return false;
    const LODVirModel* slot = ModelObj_Get(object)->ptLODVirModel;
    // The bomb is in hand when the returned object is a model object whose LOD model name matches
    // the bomb model.
    return slot && std::strncmp(slot->zName, WEAPONMAGICOBJ_BOMB_MODEL, sizeof slot->zName) == 0;
}

}  // namespace

// A human without a handler hides it.
int32_t BombBackpack_IsShown(QTask* task) {
    // Only the first human up the chain decides: the backpack is shown when the C4 bomb is
    // selectable and is not the object in hand. Without any human it is hidden, unlike the rocket.
    for (QTask* t = task->ptParent; t; t = Up(t)) {
        if (!IsHuman(t)) continue;
        WeaponHandler* h = HandlerOf(t);
        return h && Weapon_IsWeaponSelectable(h, "WEAPON_ID_C4BOMB") && !IsBombInHand(t) ? 1 : 0;
    }
    return 0;
}

namespace {

void* BackpackEnter(QTask* task, void* context) {
    // A hidden backpack skips the base enter handler.
    if (!BombBackpack_IsShown(task)) return nullptr;
    return QTask_TriggerBaseHandler(task, WeaponMagicObj_t.aeType[BACKPACK], MagicObj_GetMagicObjEnterEvent(),
                                    context);
}

void* BackpackShadow(QTask* task, void* context) {
    if (BombBackpack_IsShown(task)) {
        // A shown backpack passes the shadow request on to its parent, while a hidden one sets
        // isCast to 0 in the given shadow info.
        if (task->ptParent) QTask_TriggerQTaskEvent(task->ptParent, ShadowVolume_GetGetShadowInfoQTaskEvent(), context);
    } else if (context) {
        static_cast<ShadowInfo*>(context)->isCast = 0;
    }
    return nullptr;
}

}  // namespace

const char* PrimaryMagicObj_GetModelName(QTask* object) {
    QTask* human = object ? object->ptParent : nullptr;
    while (human && !IsHuman(human)) human = human->ptParent;
    const WeaponHandler* h = human ? HandlerOf(human) : nullptr;
    // Takes the first carried primary in item order, whether or not it is the current item.
    for (int32_t i = 0; h && i < h->nWeaponItems; ++i) {
        const WeaponItem& item = h->patWeapon[i];
        if (item.isActive && item.ptWeaponType && item.ptWeaponType->eWeaponCategory == WEAPONCATEGORY_PRIMARY)
            return FixedModel(item.ptWeaponType);
    }
    return kNone;
}

const char* WeaponMagicObj_GetModelName(QTask* object) {
    const QTaskType controller = AnimController_GetQTaskType();
    const QTaskType bone = EditBoneObj_GetQTaskType();
    // Each ancestor is checked in order. An animation controller disables its source's attach
    // objects and the walk goes on, and the first human or edited bone object then gives the name.
    for (QTask* t = object ? object->ptParent : nullptr; t; t = t->ptParent) {
        if (IsOfType(t, controller)) DisableAttachObjectsOf(AnimController_Get(t)->tSource.ptObject);
        if (IsHuman(t)) {
            WeaponHandler* h = HandlerOf(t);
            // A human with no handler or no current item gives "none".
            return h && h->ptCurrent ? FixedModel(h->ptCurrent->ptWeaponType) : kNone;
        }
        if (IsOfType(t, bone)) {
            const char* model = EditBoneObj_GetWeaponModel(t);
            return model && model[0] ? model : kNone;
        }
    }
    return kNone;
}

void WeaponMagicObj_Refresh(QTask* task) {
    QTask* object = task ? QTask_GetFirstChildOfType(task, WeaponMagicObj_t.aeType[WEAPON]) : nullptr;
    if (!object) return;
    // Only the first child of the hand-weapon type is refreshed. Its LOD model is set to what
    // MTP_GetLODVirModelExists returns for the looked-up name, and the list that lookup filled is
    // then cleared.
    RigidDynCubeObj_SetLODVirModel(object, MTP_GetLODVirModelExists(WeaponMagicObj_GetModelName(object)));
    ModelObj_ClearDisabledAttachObjects();
}

void WeaponMagicObj_Open() {
    WeaponMagicObjModule& m = WeaponMagicObj_t;
    const QTaskType parent = RigidMagicObj_GetQTaskType();
    for (int32_t k = 0; k < KINDS; ++k) {
        // Each kind gets a RigidMagicObj-sized type under the rigid magic object type, exported as
        // a script constant and added to the magic object config's task-type list.
        m.aeType[k] = QTask_NewQTaskType(kNames[k], sizeof(RigidMagicObj), parent, 0);
        Script_RegisterConst(kConsts[k], m.aeType[k]);
        ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kConsts[k]);
    }
    const QTaskEvent enter = MagicObj_GetMagicObjEnterEvent();
    // The weapon and primary act at creation; the pin, rocket and backpack act on the enter event,
    // and the backpack also answers the shadow-info event.
    QTask_LinkQTaskEventHandlerFn(m.aeType[WEAPON], QTASK_EVENT_CREATE, WeaponCreate);
    QTask_LinkQTaskEventHandlerFn(m.aeType[PRIMARY], QTASK_EVENT_CREATE, PrimaryCreate);
    QTask_LinkQTaskEventHandlerFn(m.aeType[PIN], enter, PinEnter);
    QTask_LinkQTaskEventHandlerFn(m.aeType[ROCKET], enter, RocketEnter);
    QTask_LinkQTaskEventHandlerFn(m.aeType[BACKPACK], enter, BackpackEnter);
    QTask_LinkQTaskEventHandlerFn(m.aeType[BACKPACK], ShadowVolume_GetGetShadowInfoQTaskEvent(), BackpackShadow);
}

void WeaponMagicObj_Close() {
    WeaponMagicObjModule& m = WeaponMagicObj_t;
    // Works in reverse order of registration. A script constant is removed only if its symbol is
    // found, and a type is deleted only if it was made, so a Close after a partial Open skips what
    // was never registered.
    for (int32_t k = KINDS - 1; k >= 0; --k) {
        Symbol* symbol = nullptr;
        if (Symbol_Find(kConsts[k], &symbol)) Script_RemoveSymbol(kConsts[k]);
        if (m.aeType[k] != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.aeType[k]);
    }
    // Resetting the module makes every type getter return undefined again.
    m = WeaponMagicObjModule{};
}

QTaskType WeaponMagicObj_GetQTaskType() { return WeaponMagicObj_t.aeType[WEAPON]; }
QTaskType PrimaryMagicObj_GetQTaskType() { return WeaponMagicObj_t.aeType[PRIMARY]; }
QTaskType GrenadePin_GetQTaskType() { return WeaponMagicObj_t.aeType[PIN]; }
QTaskType RPGRocket_GetQTaskType() { return WeaponMagicObj_t.aeType[ROCKET]; }
QTaskType BombBackpack_GetQTaskType() { return WeaponMagicObj_t.aeType[BACKPACK]; }
