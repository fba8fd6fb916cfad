/*
 * A fire type that, instead of shooting, toggles the owner's view zoom and can attach an overlay
 * task to the weapon. Each weapon slot gets its own Zoom parameter object from CreateParameters,
 * and that object holds a further parameter reference built for eOverlayType; eOverlayInUse
 * records the type it was actually built for. UpdateInternalData turns the FOV limits in degrees
 * into tangents of the half-angle, and the view's field-of-view values are compared and set in
 * these tangent units. The fire event switches zoom on or off and sets the weapon's overlay status
 * to 0, 1 or 2. The zoom event changes the target by the step factor within the limits, and reload
 * switches zoom off.
 */
#include "weapons/zoom.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/qreference.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "level/tagitem.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "level/netgame.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

constexpr uint8_t kFlags = 5;
// Multiplies degrees into radians.
constexpr float kDegrees = REAL32_PI / 180.0f;

struct ZoomModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptList = nullptr;
};
ZoomModule Zoom_t;

// Valid because Zoom begins with its QTask.
Zoom* AsZoom(QTask* task) { return reinterpret_cast<Zoom*>(task); }

// Yields null unless the owner derives from Human; every handler stops when there is no view.
QTask* ViewOf(QTask* owner) {
    const QTaskType human = Human_GetQTaskType();
    if (!owner || human == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(owner->nType, human)) return nullptr;
    return Human_Get(owner)->ptHumanView;
}

// TASKTYPE_NONE marks "no overlay", and any type the task system does not know is treated the same
// way.
bool IsOverlayType(int32_t type) { return type != TASKTYPE_NONE && QTask_IsQTaskTypeValid(QTaskType(type)); }

// Deletes the parameter task before its reference and nulls the field, so calling this twice is
// harmless.
void DeleteOverlayParameters(Zoom* z) {
    if (!z->ptOverlayParameters) return;
    if (QTask* p = QReference_GetQTask(z->ptOverlayParameters)) QTask_Delete(p);
    QTask_DeleteQTaskRef(z->ptOverlayParameters);
    z->ptOverlayParameters = nullptr;
}

// The old parameters are always dropped first, and eOverlayInUse is updated even when the new type
// is "none", so the fire handler sees no overlay.
void CreateOverlayParameters(Zoom* z) {
    DeleteOverlayParameters(z);
    z->eOverlayInUse = z->eOverlayType;
    if (IsOverlayType(z->eOverlayType))
        z->ptOverlayParameters = WeaponType_CreateParameters(QTaskType(z->eOverlayType), &z->tQTask);
}

// Whether this machine shows the owner's sight: only its own player's.
bool IsOwnView(QTask* owner) {
    // Any mode other than 1 counts as showing the sight here. In mode 1, an owner with no client
    // (a negative index) is never shown.
    if (GameState_GetGameMode() != 1) return true;
    const int32_t c = NetGame_FindClientFromHuman(owner);
    return c >= 0 && c == NetGame_GetLocalNetworkID();
}

void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Zoom_t.ptList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    Zoom* z = AsZoom(task);
    // With the defaults of 5 and 90 degrees, the limits become tan(2.5°) ≈ 0.0437 and tan(45°) =
    // 1.
    z->fMinimumTan = std::tan(z->fMinimumFOV * kDegrees * 0.5f);
    z->fMaximumTan = std::tan(z->fMaximumFOV * kDegrees * 0.5f);
    return nullptr;
}

// Rebuilds the overlay parameters after loading, because eOverlayType may now differ from the type
// they were built for.
void* UpdateAfterLoad(QTask* task) {
    CreateOverlayParameters(AsZoom(task));
    return nullptr;
}

// A new Zoom still has the default eOverlayType of TASKTYPE_NONE, so this first build creates no
// overlay parameters; UpdateAfterLoad builds them later.
void* CreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, Zoom_t.eType, nullptr);
    if (c->ptCreated) CreateOverlayParameters(AsZoom(c->ptCreated));
    return nullptr;
}

// Frees the overlay parameters before the Zoom itself, because the Zoom holds the only reference
// to them.
void* DeleteParameters(QTask* task, void*) {
    DeleteOverlayParameters(AsZoom(task));
    QTask_Delete(task);
    return nullptr;
}

void* Reload(QTask*, void* context) {
    auto* c = static_cast<WeaponZoomContext*>(context);
    if (QTask* view = c ? ViewOf(c->ptOwner) : nullptr) HumanView_DisableZoomMode(view);
    return nullptr;
}

void* ZoomStep(QTask*, void* context) {
    auto* c = static_cast<WeaponZoomContext*>(context);
    QTask* view = c ? ViewOf(c->ptOwner) : nullptr;
    // Only acts while the weapon's overlay status is non-zero, which means zoom was switched on by
    // the fire handler.
    if (!view || !c->ptParameters || Weapon_GetOverlayStatus(c->ptHandler) == 0) return nullptr;
    const Zoom* z = AsZoom(c->ptParameters);
    HumanView* v = HumanView_Get(view);
    // With factor 2 and a target of 1, a non-zero fZoom gives 0.5 and a zero fZoom gives 2.
    const float target = c->fZoom != 0.0f ? v->vTargetFOV / z->fZoomStepFactor : v->vTargetFOV * z->fZoomStepFactor;
    // Targets outside the limits are dropped, with no change and no sound. From 0.0625, a step
    // down to 0.03125 falls below 0.0437 and is ignored. The negated form also rejects NaN.
    if (!(target >= z->fMinimumTan && target <= z->fMaximumTan)) return nullptr;
    v->vTargetFOV = target;
    // A third of the distance per step, so the view reaches the target in three ticks.
    v->vStepFOV = std::fabs(v->vFOV - target) / 3.0f;
    if (z->zSound[0]) {
        // One byte larger than zSound, so a sound name that fills all 32 bytes is still
        // terminated.
        char name[sizeof z->zSound + 1]{};
        std::memcpy(name, z->zSound, sizeof z->zSound);
        if (QTask* sound = SoundSys_NewSoundFn(view, name)) SoundSys_SetSoundPosition(sound, &v->tPos);
    }
    return nullptr;
}

ParameterList* BuildList() {
    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t degrees = Level_GetParameterTypeDegrees();
    ParameterList* list = ParameterList_New(9);
    list = ParameterList_AddParameterMinMax(list, int32_t(offsetof(Zoom, fMinimumFOV)), degrees, "Minimum FOV", kFlags,
                                            1.0, 90.0);
    list = ParameterList_AddParameterMinMax(list, int32_t(offsetof(Zoom, fMaximumFOV)), degrees, "Maximum FOV", kFlags,
                                            1.0, 90.0);
    list = ParameterList_AddParameterMinMax(list, int32_t(offsetof(Zoom, fZoomStepFactor)), real, "Zoom Step Factor",
                                            kFlags, 0.0, 10.0);
    list = ParameterList_AddParameter(list, int32_t(offsetof(Zoom, eOverlayType)),
                                      ParameterEnumList_GetParameterTypeEnumListInt32(), "Overlay QTaskType", kFlags,
                                      WeaponType_GetTaskTypeEnumList());
    list = ParameterList_AddParameter(list, int32_t(offsetof(Zoom, isLoopSound)), Level_GetParameterTypebool8(),
                                      "Loop Sound", kFlags, nullptr);
    list = ParameterList_AddParameter(list, int32_t(offsetof(Zoom, zSound)), Level_GetParameterTypeString32(), "Sound",
                                      kFlags, nullptr);
    list = ParameterList_AddParameterMinMax(list, int32_t(offsetof(Zoom, fStandBreathOffset)), real,
                                            "Stand Breath Offset (degrees)", kFlags, 0.0, 10.0);
    list = ParameterList_AddParameterMinMax(list, int32_t(offsetof(Zoom, fCrouchBreathOffset)), real,
                                            "Crouch Breath Offset (degrees)", kFlags, 0.0, 10.0);
    list = ParameterList_AddParameterMinMax(list, int32_t(offsetof(Zoom, fFlatBreathOffset)), real,
                                            "Flat Breath Offset (degrees)", kFlags, 0.0, 10.0);
    return list;
}

}  // namespace

void* Zoom_CreateHandler(QTask* task, void*) {
    Zoom* z = AsZoom(task);
    // Zeroes everything after the QTask header, leaving the task's own bookkeeping untouched,
    // before applying the defaults.
    std::memset(reinterpret_cast<char*>(z) + sizeof(QTask), 0, sizeof(Zoom) - sizeof(QTask));
    z->fMinimumFOV = 5.0f;
    z->fMaximumFOV = 90.0f;
    z->fZoomStepFactor = 2.0f;
    z->eOverlayType = TASKTYPE_NONE;
    z->eOverlayInUse = TASKTYPE_NONE;
    // Computes the tangent limits for the defaults at once, so a Zoom is usable before any
    // parameter update.
    UpdateInternalData(task, nullptr);
    return nullptr;
}

// Releases only the overlay parameters; the task itself is deleted by the caller of the delete
// event.
void* Zoom_DeleteHandler(QTask* task) {
    DeleteOverlayParameters(AsZoom(task));
    return nullptr;
}

// The trigger toggles the zoom; the view moves to the new field of view in three ticks.
void* Zoom_FireHandler(QTask*, void* context) {
    auto* c = static_cast<WeaponFireContext*>(context);
    QTask* view = c ? ViewOf(c->ptOwner) : nullptr;
    if (!view || !c->ptParameters) return nullptr;
    Zoom* z = AsZoom(c->ptParameters);
    WeaponHandler* h = c->ptHandler;
    HumanView* v = HumanView_Get(view);
    // A toggle reports zero rounds used and no delay.
    c->nRoundsUsed = 0;
    c->nDelayTicks = 0;
    if (v->isZoomMode) {
        HumanView_DisableZoomMode(view);
        // The overlay task is removed only if the parameters in use name an overlay type and the
        // weapon has one.
        if (IsOverlayType(z->eOverlayInUse) && Weapon_GetOverlayQTask(h)) {
            QTask_Delete(Weapon_GetOverlayQTask(h));
            Weapon_SetOverlayQTask(h, nullptr);
        }
        Weapon_SetOverlayStatus(h, 0);
        return nullptr;
    }
    // Status 1 means zoom without an overlay task. Status 2 is set only when an overlay task was
    // requested for this machine's own view.
    int32_t status = 1;
    if (IsOverlayType(z->eOverlayInUse)) {
        HumanView_EnableZoomMode(view);
        if (IsOwnView(c->ptOwner)) {
            // The overlay task is created as a child of the weapon handler, with the Zoom's
            // overlay parameters as its creation context.
            QTask* parameters = QReference_GetQTask(z->ptOverlayParameters);
            Weapon_SetOverlayQTask(h, QTask_NewFn(&h->tQTask, QTaskType(z->eOverlayInUse), parameters));
            status = 2;
        }
    }
    Weapon_SetOverlayStatus(h, status);
    // Zoom starts at the widest angle (the maximum FOV tangent) and, as in ZoomStep, takes three
    // ticks to get there.
    v->vTargetFOV = z->fMaximumTan;
    v->vStepFOV = std::fabs(v->vFOV - v->vTargetFOV) / 3.0f;
    return nullptr;
}

void Zoom_Open() {
    ZoomModule& m = Zoom_t;
    // Derives from the fire type, so a Zoom can occupy a weapon's fire slot.
    m.eType = QTask_NewQTaskType("Zoom", sizeof(Zoom), FireType_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Zoom_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, Zoom_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, Level_GetUpdateInternalDataAfterLoadEvent(), UpdateAfterLoad);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetGetParameterListQTaskEvent(), GetList);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetUpdateInternalDataQTaskEvent(), UpdateInternalData);
    QTask_LinkQTaskEventHandlerFn(m.eType, WeaponType_GetCreateParametersQTaskEvent(), CreateParameters);
    QTask_LinkQTaskEventHandlerFn(m.eType, WeaponType_GetDeleteParametersQTaskEvent(), DeleteParameters);
    QTask_LinkQTaskEventHandlerFn(m.eType, Weapon_GetFireQTaskEvent(), Zoom_FireHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, Weapon_GetReloadQTaskEvent(), Reload);
    QTask_LinkQTaskEventHandlerFn(m.eType, Weapon_GetZoomQTaskEvent(), ZoomStep);
    // The tag-item event may not exist; it is linked to a do-nothing handler only when it does.
    if (const QTaskEvent e = TagItem_GetUpdateTagItemQTaskEvent(); e != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(m.eType, e, QTask_NullHandler);
    // The type's tasks are marked as saved, and the type is made known to scripts as
    // TASKTYPE_ZOOM.
    Level_SetQTaskTypeSaved(m.eType);
    Script_RegisterConst("TASKTYPE_ZOOM", m.eType);
    m.ptList = BuildList();
}

void Zoom_Close() {
    ZoomModule& m = Zoom_t;
    Symbol* symbol = nullptr;
    // Removes the script constant only if it is still registered, then releases the list and the
    // type, and resets the module.
    if (Symbol_Find("TASKTYPE_ZOOM", &symbol)) Script_RemoveSymbol("TASKTYPE_ZOOM");
    if (m.ptList) ParameterList_Delete(m.ptList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = ZoomModule{};
}

QTaskType Zoom_GetQTaskType() { return Zoom_t.eType; }
