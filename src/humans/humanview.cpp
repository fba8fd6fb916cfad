/*
 * Implements the first-person view that rides on a human: a bone model task holding the eye
 * position and orientation, look angles, shake and impact offsets, the field of view with zoom,
 * and a weapon model driven by a child animation controller. Open registers the task type with its
 * event handlers and builds the serialize list, and Close undoes both. HumanView_UpdateView turns
 * the human's look input into view angles, and HumanView_UpdateBody turns those angles into the
 * eye and the weapon's pose, keeping both short of walls. The run handler then samples where the
 * weapon ended up, and the enter handler draws the model only when the game camera looks through
 * this human's eyes.
 */
#include "humans/humanview.h"

#include <cmath>
#include <cstddef>
#include <iterator>

#include "ai/aidetection.h"
#include "foundation/random.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "models/animcontroller.h"
#include "models/attach.h"
#include "models/magicobj.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "presentation/rendermode.h"
#include "presentation/soundsys.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Small look inputs are damped up to this size.
constexpr float HUMANVIEW_DAMP_LIMIT = 0.06f;
// While a zoom channel is set, UpdateView multiplies (in) or divides (out) both fields of view by
// this each tick; ten ticks of zooming in leave 0.96^10 ≈ 0.665 of the starting field of view.
constexpr float HUMANVIEW_ZOOM_STEP = 0.96f;
constexpr float HUMANVIEW_IMPACT_STEP = 0.20943952f;  // 12° a tick
// The share of the impact bob's vertical offset that also moves the weapon, so the weapon bobs
// 7.5% as far as the eye.
constexpr float HUMANVIEW_IMPACT_WEAPON_SHARE = 0.075f;
// The eye stops this far short of whatever the peek trace hits.
constexpr double HUMANVIEW_PEEK_MARGIN = 204.8;  // 5 cm
// Length of the forward probe for the weapon; the part of it beyond the hit becomes the retract
// distance.
constexpr double HUMANVIEW_RETRACT_REACH = 2048.0;  // 0.5 m
// Per-tick step of vRetractReal toward a nonzero vRetractIdeal; the next constant is the step used
// when the ideal is back at 0.
constexpr float HUMANVIEW_RETRACT_SPEED = 113.77778f;
constexpr float HUMANVIEW_RETURN_SPEED = 75.85185f;
// Written into the view's draw call queue at creation.
constexpr int32_t HUMANVIEW_MODEL_CLASS = 9;
// Flags passed with every serialized field.
constexpr int32_t HUMANVIEW_SERIALIZE_FLAGS = 7;
// The camera mode that IsDrawnInFirstPerson requires.
constexpr int32_t HUMANVIEW_FIRST_PERSON_MODE = 1;
// Mask that lets the traces test every group.
constexpr uint32_t HUMANVIEW_ALL_GROUPS = 0xFFFFFFFFu;
// Identity orientation used to reset tOrientation, tOverrideOrientation and tWeaponOrientation.
const Real32x9 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

// Module state: the registered task type, undefined before Open and again after Close.
struct HumanViewModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
};
HumanViewModule HumanView_t;
// Owned by the module: built in Open, deleted in Close, handed out by the serialize handler.
ParameterList* HumanView_ptSerializeParameterList = nullptr;

// Expects lo <= hi; a NaN v fails both comparisons and comes back unchanged.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Moves value toward target by step, stopping at it.
float StepToward(float value, float target, float step) {
    // Never overshoots: value 0.9, target 1.0, step 0.25 gives 1.0, not 1.15; a step of 0 leaves
    // the value where it is.
    if (value < target) return value + step < target ? value + step : target;
    if (value > target) return value - step > target ? value - step : target;
    return value;
}

World* WorldOf(QTask* view) {
    // Falls back to the game state's world when the view's model has none.
    World* world = ModelObj_Get(view)->ptWorld;
    return world ? world : GameState_GetWorld();
}

// Builds the table of serialized fields as offset, type getter and label; fields not listed here,
// such as tWeaponPos, tOverrideOrientation or the weapon controller, are not serialized.
void BuildSerializeList() {
    struct Field {
        size_t nOffset;
        int32_t (*pfType)();
        const char* zLabel;
    };
    const Field fields[] = {
        {offsetof(HumanView, isObjectEnabled), Level_GetParameterTypebool8, "isObjectEnabled"},
        {offsetof(HumanView, isObjectRegistered), Level_GetParameterTypebool8, "isObjectRegistered"},
        {offsetof(HumanView, tPos), Level_GetParameterTypeReal64x3, "tPos"},
        {offsetof(HumanView, tOrientation), Level_GetParameterTypeReal32x9, "tOrientation"},
        {offsetof(HumanView, vViewAlpha), Level_GetParameterTypeReal32, "vViewAlpha"},
        {offsetof(HumanView, vIdealViewAlpha), Level_GetParameterTypeReal32, "vIdealViewAlpha"},
        {offsetof(HumanView, vOffsetViewAlpha), Level_GetParameterTypeReal32, "vOffsetViewAlpha"},
        {offsetof(HumanView, vViewGamma), Level_GetParameterTypeReal32, "vViewGamma"},
        {offsetof(HumanView, vIdealViewGamma), Level_GetParameterTypeReal32, "vIdealViewGamma"},
        {offsetof(HumanView, vOffsetViewGamma), Level_GetParameterTypeReal32, "vOffsetViewGamma"},
        {offsetof(HumanView, isLockOrientation), Level_GetParameterTypebool8, "isLockOrientation"},
        {offsetof(HumanView, isCropOffset), Level_GetParameterTypebool8, "isCropOffset"},
        {offsetof(HumanView, isOverride), Level_GetParameterTypebool8, "isOverride"},
        {offsetof(HumanView, tOverridePos), Level_GetParameterTypeReal64x3, "tOverridePos"},
        {offsetof(HumanView, tPeekOffset), Level_GetParameterTypeReal32x3, "tPeekOffset"},
        {offsetof(HumanView, tPeekSpeed), Level_GetParameterTypeReal32x3, "tPeekSpeed"},
        {offsetof(HumanView, vShakeFactor), Level_GetParameterTypeReal32, "vShakeFactor"},
        {offsetof(HumanView, vShakeRange), Level_GetParameterTypeReal32, "vShakeRange"},
        {offsetof(HumanView, vShakeAngle), Level_GetParameterTypeReal32, "vShakeAngle"},
        {offsetof(HumanView, vShakeTime), Level_GetParameterTypeReal32, "vShakeTime"},
        {offsetof(HumanView, vImpactOffset), Level_GetParameterTypeReal32, "vImpactOffset"},
        {offsetof(HumanView, vImpactAngle), Level_GetParameterTypeReal32, "vImpactAngle"},
        {offsetof(HumanView, vObjectAlpha), Level_GetParameterTypeReal32, "vObjectAlpha"},
        {offsetof(HumanView, vIdealObjectAlpha), Level_GetParameterTypeReal32, "vIdealObjectAlpha"},
        {offsetof(HumanView, vStepAlpha), Level_GetParameterTypeReal32, "vStepAlpha"},
        {offsetof(HumanView, vObjectGamma), Level_GetParameterTypeReal32, "vObjectGamma"},
        {offsetof(HumanView, vIdealObjectGamma), Level_GetParameterTypeReal32, "vIdealObjectGamma"},
        {offsetof(HumanView, vStepGamma), Level_GetParameterTypeReal32, "vStepGamma"},
        {offsetof(HumanView, vFOV), Level_GetParameterTypeReal32, "vFOV"},
        {offsetof(HumanView, vObjectFOV), Level_GetParameterTypeReal32, "vObjectFOV"},
        {offsetof(HumanView, isZoomMode), Level_GetParameterTypebool8, "isZoomMode"},
        {offsetof(HumanView, tTranslation), Level_GetParameterTypeReal32x3, "tTranslation"},
        {offsetof(HumanView, tDeltaTranslation), Level_GetParameterTypeReal32x3, "tDeltaTranslation"},
        {offsetof(HumanView, vRetractIdeal), Level_GetParameterTypeReal32, "vRetractIdeal"},
        {offsetof(HumanView, vRetractReal), Level_GetParameterTypeReal32, "vRetractReal"},
    };
    // The list is sized from the table, so adding a row keeps the count right.
    ParameterList* list = ParameterList_New(static_cast<int32_t>(std::size(fields)));
    // The list is reassigned from each add's return value, so a list the add replaces is never
    // kept.
    for (const Field& f : fields)
        list = ParameterList_AddParameter(list, static_cast<int32_t>(f.nOffset), f.pfType(), f.zLabel,
                                          HUMANVIEW_SERIALIZE_FLAGS, nullptr);
    HumanView_ptSerializeParameterList = list;
}

// The first weapon object under the weapon controller, or null.
QTask* WeaponObjectOf(const HumanView* v) {
    if (!v->ptWeaponController) return nullptr;
    // The weapon type is looked up by name once and cached in this static; while that type is
    // unregistered there is no weapon object.
    static QTaskType cache = QTASK_TYPE_UNDEFINED;
    const QTaskType weapon = QTask_GetQTaskTypeCached("WeaponMagicObj", &cache);
    if (weapon == QTASK_TYPE_UNDEFINED) return nullptr;
    // Other children of the controller are skipped; only the first one derived from the weapon
    // type is returned.
    for (QTask* c = QTask_GetFirstChild(v->ptWeaponController); c; c = QTask_GetNextSibling(c))
        if (QTask_IsQTaskTypeDerived(c->nType, weapon)) return c;
    return nullptr;
}

// Every condition must hold: a parent human and a camera exist, zoom mode is off, the human is not
// in third person, and the active camera follows this human in first-person mode.
bool IsDrawnInFirstPerson(QTask* view) {
    QTask* human = view->ptParent;
    QTask* camera = GameState_GetHumanCamera();
    if (!human || !camera || HumanView_Get(view)->isZoomMode) return false;
    const Human* h = Human_Get(human);
    if (h->isThirdPerson) return false;
    return HumanCamera_GetFollowedHuman(camera) == human && HumanCamera_IsActiveCamera(camera) &&
           HumanCamera_GetMode(camera) == HUMANVIEW_FIRST_PERSON_MODE;
}

}  // namespace

// ---- Module ----

void HumanView_Open() {
    HumanViewModule& m = HumanView_t;
    // Derived from the bone dyn cube object, so HumanView_AttachHandler can pass its event on to
    // the base type's handler.
    const QTaskType t = m.eQTaskType = QTask_NewQTaskType("HumanView", sizeof(HumanView), BoneDynCubeObj_GetQTaskType(), 0);
    // Built after the type exists; Close deletes it again.
    BuildSerializeList();
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, HumanView_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, HumanView_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, HumanView_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, HumanView_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), HumanView_RemoveDynCubeObjHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), HumanView_RegisterDynCubeObjHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_GET_CAMERA_TARGET, nullptr);
    // These three handlers clear isHit, so the view never counts in weapon, object or ground
    // queries.
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(),
                                  HumanView_WeaponCollisionEvaluateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(),
                                  HumanView_ObjectCollisionEvaluateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetNextZEvaluateQTaskEvent(), HumanView_GetNextZEvaluateHandler);
    // The detector has no line-of-sight event until it opens for real.
    if (const QTaskEvent sight = AIDetection_GetLineOfSightQTaskEvent(); sight != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, sight, HumanView_AILineOfSightHandler);
    // The sound system answers 0 for its events while it is closed.
    if (const QTaskEvent sound = SoundSys_GetUpdateParameterListQTaskEvent(); sound >= QTASK_FIRST_MODULE_EVENT)
        QTask_LinkQTaskEventHandlerFn(t, sound, HumanView_SoundUpdateParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, Attach_GetAttachEvent(), HumanView_AttachHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(), HumanView_GetSerializeParameterListHandler);
    // Views crowd the world's cells with their bodies.
    World_AddCellCrowdType(t);
}

// Undoes Open: the crowd type is removed first, the task type is deleted only if it was
// registered, and the serialize list is freed.
void HumanView_Close() {
    HumanViewModule& m = HumanView_t;
    World_RemoveCellCrowdType(m.eQTaskType);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    if (HumanView_ptSerializeParameterList) ParameterList_Delete(HumanView_ptSerializeParameterList);
    HumanView_ptSerializeParameterList = nullptr;
    // Resetting leaves eQTaskType undefined, so HumanView_New returns null until Open runs again.
    m = HumanViewModule{};
}

QTaskType HumanView_GetQTaskType() { return HumanView_t.eQTaskType; }
ParameterList* HumanView_GetSerializeParameterList() { return HumanView_ptSerializeParameterList; }

// ---- Handlers ----

void* HumanView_CreateHandler(QTask* view, void* context) {
    // The arguments may be null; the model name then falls back to the default view model.
    const auto* args = static_cast<const HumanViewCreateArgs*>(context);
    QTask* human = view->ptParent;
    // The view lives in its human's world, or the game state's world when there is no human or no
    // world.
    World* world = human ? ModelObj_Get(human)->ptWorld : nullptr;
    BoneDynCubeObj_Init(view, world ? world : GameState_GetWorld());
    const char* name = args && args->zModelName ? args->zModelName : HUMAN_DEFAULT_VIEW_MODEL;
    LODVirModel* model = MTP_GetBoneLODVirModel(name);
    // A missing named model is replaced by the default one.
    if (!model) model = MTP_GetBoneLODVirModel(HUMAN_DEFAULT_VIEW_MODEL);
    BoneDynCubeObj_SetLODVirModel(view, model);
    HumanView* v = HumanView_Get(view);
    v->tBoneDynCubeObj.tModelObj.tDynCubeObj.nDrawCallQueue = HUMANVIEW_MODEL_CLASS;

    // The weapon controller is a child animation controller on the view's own bone hierarchy; with
    // auto-step off it advances only when UpdateBody steps it, and it does not register its
    // attached objects itself.
    v->ptWeaponController = AnimController_New(view, v->tBoneDynCubeObj.ptHierarchy);
    AnimController_SetAutoStep(v->ptWeaponController, 0);
    AnimController_SetSQUAD(v->ptWeaponController, 1);
    AnimController_DisableAttachObjectRegistration(v->ptWeaponController, 1);

    // Disabled and unregistered until HumanView_EnableObject.
    v->isObjectEnabled = 0;
    v->isObjectRegistered = 0;
    HumanView_ClearOrientation(view);
    v->isLockOrientation = 0;
    v->isCropOffset = 1;
    v->isOverride = 0;
    v->tOverrideOrientation = kIdentity;
    v->tPeekOffset = Real32x3{0, 0, 0};
    v->tPeekSpeed = Real32x3{0, 0, 0};
    v->vShakeFactor = 0.0f;
    v->vImpactOffset = 0.0f;
    HumanView_ClearObjectOrientation(view);
    // Starts at the same defaults that DisableZoomMode and the zoom-reset channel restore.
    v->vFOV = HUMANVIEW_FOV;
    v->vObjectFOV = HUMANVIEW_OBJECT_FOV;
    v->isZoomMode = 0;
    v->vRetractIdeal = v->vRetractReal = 0.0f;
    v->vOffsetReturnFactor = 0.0f;
    v->vBreathOffset = 0.0f;
    v->tTranslation = v->tDeltaTranslation = Real32x3{0, 0, 0};
    v->tWeaponPos = Real64x3{0, 0, 0};
    v->tWeaponMovement = Real32x3{0, 0, 0};
    v->tWeaponOrientation = kIdentity;
    return nullptr;
}

// Only a registered view runs its base handler and samples the weapon: the weapon object's pose
// when one exists, else the view's own. tWeaponMovement is that sample minus the previous tick's,
// so a weapon moving from (100, 0, 0) to (130, 0, 0) gives (30, 0, 0).
void* HumanView_RunHandler(QTask* view) {
    HumanView* v = HumanView_Get(view);
    if (v->isObjectRegistered) {
        BoneDynCubeObj_RunHandler(view);
        const Real64x3 old = v->tWeaponPos;
        if (QTask* weapon = WeaponObjectOf(v)) {
            v->tWeaponPos = ModelObj_Get(weapon)->tDynCubeObj.tQObj.vPosition;
            v->tWeaponOrientation = ModelObj_Get(weapon)->mOrientation;
        } else {
            v->tWeaponPos = v->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition;
            v->tWeaponOrientation = v->tBoneDynCubeObj.tModelObj.mOrientation;
        }
        v->tWeaponMovement = Real32x3{static_cast<float>(v->tWeaponPos.x - old.x),
                                      static_cast<float>(v->tWeaponPos.y - old.y),
                                      static_cast<float>(v->tWeaponPos.z - old.z)};
    }
    // In zoom mode vFOV eases toward vTargetFOV by vStepFOV per tick without overshooting, whether
    // or not the view is registered.
    if (v->isZoomMode) v->vFOV = StepToward(v->vFOV, v->vTargetFOV, v->vStepFOV);
    return nullptr;
}

void* HumanView_DeleteHandler(QTask* view) {
    // Children go before their body, whose own removal does not reach them.
    if (DynCubeObj_IsRegistered(view)) World_RemoveDynCubeObj(DynCubeObj_Get(view)->ptCube->ptWorld, view);
    // The view leaves the world before its bone data is torn down, and the flag is cleared so
    // nothing still treats the weapon as live.
    BoneDynCubeObj_DeInit(view);
    HumanView_Get(view)->isObjectRegistered = 0;
    return nullptr;
}

// Nothing is drawn unless the game's camera shows this human through its eyes.
void* HumanView_EnterHandler(QTask* view, void* /*context*/) {
    // Returns early, so the view draws nothing in any other camera setup.
    if (!IsDrawnInFirstPerson(view)) return nullptr;
    BoneDynCubeObj* o = BoneDynCubeObj_Get(view);
    // Bones are brought up to date before the draw request reads them.
    if (o->ptHierarchy) BoneDynCubeObj_UpdateHierarchy(view);
    const Real64x3& p = o->tModelObj.tDynCubeObj.tQObj.vPosition;
    const Real32x3& d = Human_Get(view->ptParent)->tMoveDelta;
    // k converts the draw delta into ticks as delta × frequency / 1000, and the model is drawn
    // ahead along the human's per-tick move delta; with delta 8 and frequency 60, k = 0.48, and a
    // move delta of (10, 0, 0) draws it 4.8 units ahead.
    const double k = FlowClock_GetDrawDeltaTime() * static_cast<double>(FlowClock_GetFrequency()) / 1000.0;
    const Real64x3 at = {p.x + d.x * k, p.y + d.y * k, p.z + d.z * k};
    BoneDynCubeObjDrawRequest request{&at, view, nullptr, 0, nullptr, 0, 0};
    // The render method index is range-checked and its slot null-checked before the call.
    const int32_t method = Mesh3D_GetDrawBoneMeshRenderModeMethod();
    if (method >= 0 && method < RENDERMODE_MAX_METHODS)
        if (RenderModeMethodFn draw = RenderMode_tActiveRenderMode[method]) draw(&request);
    // The weapon controller then gets the magic-object enter event with 1 as its context.
    int32_t one = 1;
    if (QTask* controller = HumanView_Get(view)->ptWeaponController)
        QTask_TriggerQTaskEvent(controller, MagicObj_GetMagicObjEnterEvent(), &one);
    return nullptr;
}

// Clears the flag, leaves the world if registered, then passes the same removal on to every child.
void* HumanView_RemoveDynCubeObjHandler(QTask* view, void* context) {
    HumanView* v = HumanView_Get(view);
    v->isObjectRegistered = 0;
    if (DynCubeObj_IsRegistered(view)) World_RemoveDynCubeObj(DynCubeObj_Get(view)->ptCube->ptWorld, view);
    QTask_TriggerQTaskEventChildren(view, DynCubeObj_GetRemoveQTaskEvent(), context);
    return nullptr;
}

// Registers only when the object is enabled, a request is given and the view is not yet
// registered; it takes the request's world and class and its bone radius. Children get the event
// in every case.
void* HumanView_RegisterDynCubeObjHandler(QTask* view, void* context) {
    HumanView* v = HumanView_Get(view);
    auto* request = static_cast<DynCubeObjRegisterRequest*>(context);
    if (v->isObjectEnabled && request && !DynCubeObj_IsRegistered(view)) {
        v->tBoneDynCubeObj.tModelObj.ptWorld = request->ptWorld;
        World_RegisterDynCubeObjFirstTimeRadius(request->ptWorld, view, &v->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition,
                                                BoneDynCubeObj_GetRadius(view), request->nRegistrationClass);
        v->isObjectRegistered = 1;
    }
    QTask_TriggerQTaskEventChildren(view, DynCubeObj_GetRegisterQTaskEvent(), context);
    return nullptr;
}

// The view is never in the way of shots, bodies or ground probes.
void* HumanView_WeaponCollisionEvaluateHandler(QTask* /*view*/, void* context) {
    if (context) static_cast<WeaponCollisionFilter*>(context)->isHit = 0;
    return nullptr;
}
void* HumanView_ObjectCollisionEvaluateHandler(QTask* /*view*/, void* context) {
    if (context) static_cast<CollisionFilter*>(context)->isHit = 0;
    return nullptr;
}
void* HumanView_GetNextZEvaluateHandler(QTask* view, void* context) {
    return HumanView_ObjectCollisionEvaluateHandler(view, context);
}

// The view blocks a detector's sight unless it or its human is an end of it.
void* HumanView_AILineOfSightHandler(QTask* view, void* context) {
    // A null filter is ignored. The view does not block when the looker or the target is the view
    // or its parent human, and blocks in every other case.
    auto* filter = static_cast<AIDetectionLineOfSightFilter*>(context);
    if (!filter) return nullptr;
    const bool isEnd = filter->ptLooker == view || filter->ptTarget == view ||
                       (view->ptParent && (filter->ptLooker == view->ptParent || filter->ptTarget == view->ptParent));
    filter->isBlocking = isEnd ? 0 : 1;
    return nullptr;
}

// The request gets pointers into the view itself, so later reads see the current eye and
// orientation for as long as the view exists.
void* HumanView_SoundUpdateParameterListHandler(QTask* view, void* context) {
    auto* request = static_cast<SoundParameterRequest*>(context);
    if (!request) return nullptr;
    request->pvOrigin = &HumanView_Get(view)->tPos;
    request->ptOrientation = &HumanView_Get(view)->tOrientation;
    return nullptr;
}

void* HumanView_AttachHandler(QTask* view, void* context) {
    // The base type's handler runs first; the link then gets the human's move delta as its parent
    // velocity, and the base result is returned.
    void* result = QTask_TriggerBaseHandler(view, HumanView_t.eQTaskType, Attach_GetAttachEvent(), context);
    if (context && view->ptParent)
        static_cast<AttachLink*>(context)->ptParentVelocity = &Human_Get(view->ptParent)->tMoveDelta;
    return result;
}

void* HumanView_GetSerializeParameterListHandler(QTask* /*view*/, void* context) {
    if (context) *static_cast<ParameterList**>(context) = HumanView_ptSerializeParameterList;
    return nullptr;
}

// ---- Functions ----

QTask* HumanView_New(QTask* human, const char* viewModel) {
    // Before Open, or after Close, no view can be made.
    if (HumanView_t.eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    // The arguments live on this stack frame only for the QTask_NewFn call, during which the
    // create handler reads them.
    HumanViewCreateArgs args{viewModel};
    return QTask_NewFn(human, HumanView_t.eQTaskType, &args);
}

// Sets both flags directly without registering in a world, so the run handler and UpdateBody treat
// the weapon as live from now on; keyframes are dropped and the model is attached to its parent
// with no key.
void HumanView_EnableObject(QTask* view) {
    HumanView* v = HumanView_Get(view);
    v->isObjectEnabled = 1;
    v->isObjectRegistered = 1;
    v->tBoneDynCubeObj.tModelObj.tAttach.ptKeyframes = nullptr;
    ModelObj_AttachToParent(view, nullptr);
}

void HumanView_LockOrientation(QTask* view) { HumanView_Get(view)->isLockOrientation = 1; }
void HumanView_UnlockOrientation(QTask* view) { HumanView_Get(view)->isLockOrientation = 0; }

// Resets the look angles, offsets, breath and spine angle; ClearObjectOrientation resets the
// weapon angles.
void HumanView_ClearOrientation(QTask* view) {
    HumanView* v = HumanView_Get(view);
    v->vViewAlpha = v->vIdealViewAlpha = v->vOffsetViewAlpha = v->vBreathOffset = 0.0f;
    v->vViewGamma = v->vIdealViewGamma = v->vOffsetViewGamma = 0.0f;
    v->vSpineAngle = 0.0f;
}

void HumanView_ClearObjectOrientation(QTask* view) {
    HumanView* v = HumanView_Get(view);
    v->vObjectAlpha = v->vIdealObjectAlpha = 0.0f;
    v->vObjectGamma = v->vIdealObjectGamma = 0.0f;
    v->tOrientation = kIdentity;
}

// UpdateBody moves the weapon angles toward these ideals by the given steps each tick.
void HumanView_SetIdealObjectOrientation(QTask* view, float alpha, float gamma, float stepAlpha, float stepGamma) {
    HumanView* v = HumanView_Get(view);
    v->vIdealObjectAlpha = alpha;
    v->vIdealObjectGamma = gamma;
    v->vStepAlpha = stepAlpha;
    v->vStepGamma = stepGamma;
}

// Snaps real and ideal together, so no sway follows.
void HumanView_SetRealObjectOrientation(QTask* view, float alpha, float gamma) {
    HumanView* v = HumanView_Get(view);
    v->vObjectAlpha = v->vIdealObjectAlpha = alpha;
    v->vObjectGamma = v->vIdealObjectGamma = gamma;
}

// Exact equality is reached because StepToward lands exactly on its target.
int32_t HumanView_IsObjectRealObjectIdeal(const QTask* view) {
    const HumanView* v = HumanView_Get(view);
    return v->vObjectAlpha == v->vIdealObjectAlpha && v->vObjectGamma == v->vIdealObjectGamma ? 1 : 0;
}

void HumanView_UpdateView(QTask* view, QTask* human) {
    HumanView* v = HumanView_Get(view);
    const Human* h = Human_Get(human);
    // At the default field of view, channel 1 is averaged with last tick's value; when zoomed the
    // current value is used alone.
    float c = v->vFOV == HUMANVIEW_FOV ? (h->avChannel[1] + h->avLastChannel[1]) * 0.5f : h->avChannel[1];
    if (v->isLockOrientation) c = 0.0f;
    // Scaling by vFOV turns the view less per input at a narrower field of view.
    float d = c * REAL32_PI * v->vFOV;
    const float a = std::fabs(c);
    // Inputs below 0.06 are divided by 2 − |c|/0.06: c = 0.03 gives a divisor of 1.5, c near 0
    // about 2, and c = 0.06 exactly 1, so the damping meets undamped input without a jump.
    if (a < HUMANVIEW_DAMP_LIMIT) d /= 2.0f - a / HUMANVIEW_DAMP_LIMIT;
    v->vIdealViewAlpha = Clamp(v->vIdealViewAlpha + d, -HUMANVIEW_MAX_ALPHA, HUMANVIEW_MAX_ALPHA);
    // Offsets and breath are added on top of the clamped ideal, so the sum is clamped again at the
    // end.
    v->vViewAlpha = v->vIdealViewAlpha + v->vOffsetViewAlpha + v->vBreathOffset;
    v->vViewGamma = v->vIdealViewGamma + v->vOffsetViewGamma;
    // Zoom in and zoom out in the same tick cancel out (× 0.96 then ÷ 0.96); a reset after them
    // wins. These channels change vFOV whether or not zoom mode is on.
    if (h->avChannel[HUMANVIEW_CHANNEL_ZOOM_IN] != 0.0f) {
        v->vFOV *= HUMANVIEW_ZOOM_STEP;
        v->vObjectFOV *= HUMANVIEW_ZOOM_STEP;
    }
    if (h->avChannel[HUMANVIEW_CHANNEL_ZOOM_OUT] != 0.0f) {
        v->vFOV /= HUMANVIEW_ZOOM_STEP;
        v->vObjectFOV /= HUMANVIEW_ZOOM_STEP;
    }
    if (h->avChannel[HUMANVIEW_CHANNEL_ZOOM_RESET] != 0.0f) {
        v->vFOV = HUMANVIEW_FOV;
        v->vObjectFOV = HUMANVIEW_OBJECT_FOV;
    }
    v->vViewAlpha = Clamp(v->vViewAlpha, -HUMANVIEW_MAX_ALPHA, HUMANVIEW_MAX_ALPHA);
    v->vViewGamma = Clamp(v->vViewGamma, -REAL32_PI_HALF, REAL32_PI_HALF);
}

void HumanView_UpdateBody(QTask* view, QTask* human, int32_t isStepAnimation) {
    HumanView* v = HumanView_Get(view);
    const Human* h = Human_Get(human);
    Random* random = GameState_GetRandomState();
    // 1. Angles, shaken while a shake runs.
    float alpha = h->vAlpha + v->vViewAlpha, beta = 0.0f, gamma = h->vGamma + v->vViewGamma;
    const bool isShaking = v->vShakeFactor != 0.0f;
    if (isShaking) {
        // Each angle moves by (2r − 1)·s, so r between 0 and 1 gives up to ±s, using this tick's
        // factor before it decays.
        const float s = v->vShakeAngle * v->vShakeFactor;
        alpha += (2.0f * Random_GetRandomNumberReal32(random) - 1.0f) * s;
        beta += (2.0f * Random_GetRandomNumberReal32(random) - 1.0f) * s;
        gamma += (2.0f * Random_GetRandomNumberReal32(random) - 1.0f) * s;
    }
    Real32x9_Create(&v->tOrientation, alpha, beta, gamma);
    // 2. Offset in the view frame.
    Real32x3 offset = v->tPeekOffset;
    if (isShaking) {
        const float s = v->vShakeRange * v->vShakeFactor;
        offset.x += (2.0f * Random_GetRandomNumberReal32(random) - 1.0f) * s;
        offset.z += (2.0f * Random_GetRandomNumberReal32(random) - 1.0f) * s;
        // The factor drops by vShakeTime each tick: ApplyShake with duration 4 gives factors 1,
        // 0.75, 0.5 and 0.25, and then 0 ends the shake.
        v->vShakeFactor = v->vShakeFactor > v->vShakeTime ? v->vShakeFactor - v->vShakeTime : 0.0f;
    }
    // 3. Impact bob.
    Real32x3 shift{0, 0, 0};
    // sin rises and falls back to 0 as the angle goes from 0 to π, which at 12° a tick takes about
    // 15 ticks; clearing the offset ends the bob.
    if (v->vImpactOffset != 0.0f) {
        const float s = std::sin(v->vImpactAngle);
        offset.z += s * v->vImpactOffset;
        shift.z += s * v->vImpactOffset * HUMANVIEW_IMPACT_WEAPON_SHARE;
        v->vImpactAngle += HUMANVIEW_IMPACT_STEP;
        if (v->vImpactAngle >= REAL32_PI) v->vImpactOffset = 0.0f;
    }
    // 4. The eye, kept short of what the offset would push it into.
    Real64x3 eye = *Human_GetPos(human);
    HumanView_GetOriginalViewPosition(&eye, human);
    // Only the horizontal offset turns with the view; z is added unturned, so vertical shake and
    // bob stay vertical.
    if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f) {
        const Real32x3 flat{offset.x, offset.y, 0.0f};
        Real32x3 turned;
        Real32x9_MulReal32x3(&turned, &v->tOrientation, &flat);
        const Real64x3 target = {eye.x + turned.x, eye.y + turned.y, eye.z + turned.z + offset.z};
        double dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        World* world = WorldOf(view);
        TraceLinesResult hit{};
        if (world) {
            CollisionFilter filter{0, human};
            World_TraceLinesSpecificMesh(world, &hit, &eye, &target, 1, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(),
                                         &filter, HUMANVIEW_ALL_GROUPS, 1);
        }
        // A hit scales the offset so the eye stops the margin short: offset length 1000 with a hit
        // at 600 keeps 395.2 (k = 0.3952). A hit closer than the margin keeps the eye unshifted,
        // and with no world the full offset is used.
        if (hit.isHit && length > 0.0) {
            const double keep = hit.fDistance > HUMANVIEW_PEEK_MARGIN ? hit.fDistance - HUMANVIEW_PEEK_MARGIN : 0.0;
            const double k = keep / length;
            dx *= k;
            dy *= k;
            dz *= k;
        }
        eye = Real64x3{eye.x + dx, eye.y + dy, eye.z + dz};
    }
    v->tPos = eye;
    // 5. The weapon pulls back from a wall in front.
    if (v->isObjectRegistered) {
        // The view's forward is its orientation's second column, the same vector
        // HumanView_GetViewDirection returns.
        const Real32x3 forward{v->tOrientation.m01, v->tOrientation.m11, v->tOrientation.m21};
        const Real64x3 end = {eye.x + forward.x * HUMANVIEW_RETRACT_REACH, eye.y + forward.y * HUMANVIEW_RETRACT_REACH,
                              eye.z + forward.z * HUMANVIEW_RETRACT_REACH};
        TraceLinesResult hit{};
        if (World* world = WorldOf(view)) {
            CollisionFilter filter{0, human};
            World_TraceLines(world, &hit, &eye, &end, 1, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), &filter,
                             HUMANVIEW_ALL_GROUPS);
        }
        // A hit at 1500 of the 2048 reach gives an ideal of −548 along the view's forward axis,
        // pulling the weapon back; at 113.78 per tick the real value gets there in 5 ticks.
        v->vRetractIdeal = hit.isHit ? -static_cast<float>(HUMANVIEW_RETRACT_REACH - hit.fDistance) : 0.0f;
        const float speed = v->vRetractIdeal != 0.0f ? HUMANVIEW_RETRACT_SPEED : HUMANVIEW_RETURN_SPEED;
        v->vRetractReal = StepToward(v->vRetractReal, v->vRetractIdeal, speed);
        const Real32x3 back{0.0f, v->vRetractReal, 0.0f};
        Real32x3 turned;
        Real32x9_MulReal32x3(&turned, &v->tOrientation, &back);
        shift.x += turned.x;
        shift.y += turned.y;
        shift.z += turned.z;
    }
    // 6. Weapon sway.
    if (!HumanView_IsObjectRealObjectIdeal(view)) {
        v->vObjectAlpha = StepToward(v->vObjectAlpha, v->vIdealObjectAlpha, v->vStepAlpha);
        v->vObjectGamma = StepToward(v->vObjectGamma, v->vIdealObjectGamma, v->vStepGamma);
    }
    // 7.-10. The weapon body follows the eye.
    if (!v->isObjectRegistered) return;
    Real32x9 sway;
    Real32x9_Create(&sway, v->vObjectAlpha, 0.0f, v->vObjectGamma);
    // The weapon is oriented as the view, turned further by its own sway angles.
    Real32x9_Multiply(&v->tBoneDynCubeObj.tModelObj.mOrientation, &v->tOrientation, &sway);
    // Auto-step is off, so the controller advances only here, by one step past its current time.
    if (isStepAnimation && v->ptWeaponController) {
        const AnimController* c = AnimController_Get(v->ptWeaponController);
        AnimController_Step(v->ptWeaponController, c->nTime + c->nStep);
    }
    const Real64x3 at = {v->tPos.x + shift.x, v->tPos.y + shift.y, v->tPos.z + shift.z};
    // A view registered in a world is moved through it with its radius; otherwise only its
    // position is written.
    if (World* world = DynCubeObj_IsRegistered(view) ? DynCubeObj_Get(view)->ptCube->ptWorld : nullptr)
        World_MoveDynCubeObjRadius(world, view, &at, BoneDynCubeObj_GetRadius(view));
    else
        v->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = at;
    // Attachments follow after the move, so they see the new pose.
    ModelObj_UpdateAttachments(view);
}

// Puts the weapon body at the eye without shake, impact or retract shifts; a null or unregistered
// view is left alone.
void HumanView_PopPosition(QTask* view) {
    if (!view) return;
    HumanView* v = HumanView_Get(view);
    if (!v->isObjectRegistered) return;
    if (DynCubeObj_IsRegistered(view))
        World_MoveDynCubeObjRadius(DynCubeObj_Get(view)->ptCube->ptWorld, view, &v->tPos, BoneDynCubeObj_GetRadius(view));
    else
        v->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = v->tPos;
    ModelObj_UpdateAttachments(view);
}

void HumanView_PlaceAtBody(QTask* view, const QTask* human) {
    HumanView* v = HumanView_Get(view);
    const Human* h = Human_Get(human);
    // Like UpdateBody's first step without shake, so the view snaps straight to the body.
    Real32x9_Create(&v->tOrientation, h->vAlpha + v->vViewAlpha, 0.0f, h->vGamma + v->vViewGamma);
    Real64x3 eye = *Human_GetPos(human);
    HumanView_GetOriginalViewPosition(&eye, human);
    v->tPos = eye;
    HumanView_PopPosition(view);
}

void HumanView_GetViewPosition(Real64x3* out, const QTask* view) { *out = HumanView_Get(view)->tPos; }

void HumanView_GetOriginalViewPosition(Real64x3* out, const QTask* human) {
    // The eye height for each pose, indexed 0 to 2. For other poses out is not written, so callers
    // set it first, as UpdateBody and PlaceAtBody do with the human's position.
    static constexpr double kEye[] = {HUMANVIEW_EYE_STANDING, HUMANVIEW_EYE_CROUCHING, HUMANVIEW_EYE_PRONE};
    const int32_t pose = Human_Get(human)->ePose;
    if (pose < 0 || pose > 2) return;
    const Real64x3& p = *Human_GetPos(human);
    *out = Real64x3{p.x, p.y, p.z + kEye[pose]};
}

void HumanView_GetViewOrientation(Real32x9* out, const QTask* view) { *out = HumanView_Get(view)->tOrientation; }

void HumanView_GetViewDirection(Real32x3* out, const QTask* view) {
    const Real32x9& m = HumanView_Get(view)->tOrientation;
    *out = Real32x3{m.m01, m.m11, m.m21};
}

// Stores the pose and raises isOverride; ClearOverrideView only lowers the flag and keeps the
// stored pose.
void HumanView_OverrideView(QTask* view, const Real64x3* position, const Real32x9* orientation) {
    HumanView* v = HumanView_Get(view);
    v->isOverride = 1;
    v->tOverridePos = *position;
    v->tOverrideOrientation = *orientation;
}

void HumanView_ClearOverrideView(QTask* view) { HumanView_Get(view)->isOverride = 0; }

// Restarts at full strength; a duration of 0 or less is treated as 1, so the shake lasts one tick.
void HumanView_ApplyShake(QTask* view, float range, float angle, int32_t duration) {
    HumanView* v = HumanView_Get(view);
    v->vShakeFactor = 1.0f;
    v->vShakeRange = range;
    v->vShakeAngle = angle;
    // A shake shorter than a tick lasts one.
    v->vShakeTime = 1.0f / static_cast<float>(duration < 1 ? 1 : duration);
}

// Restarts the bob from angle 0 at the given height.
void HumanView_ApplyImpact(QTask* view, float offset) {
    HumanView* v = HumanView_Get(view);
    v->vImpactOffset = offset;
    v->vImpactAngle = 0.0f;
}

void HumanView_EnableZoomMode(QTask* view) { HumanView_Get(view)->isZoomMode = 1; }

// Leaving zoom also puts both fields of view back to their defaults.
void HumanView_DisableZoomMode(QTask* view) {
    HumanView* v = HumanView_Get(view);
    v->vFOV = HUMANVIEW_FOV;
    v->vObjectFOV = HUMANVIEW_OBJECT_FOV;
    v->isZoomMode = 0;
}

// With a view the eye comes from its current pose; without one it is the human's own position and
// orientation, the default field of view and zoom off.
void HumanView_GetEye(HumanViewEye* out, const QTask* human) {
    if (const QTask* view = Human_Get(human)->ptHumanView) {
        const HumanView* v = HumanView_Get(view);
        *out = HumanViewEye{v->tPos, v->tOrientation, v->vFOV, v->isZoomMode};
        return;
    }
    *out = HumanViewEye{*Human_GetPos(human), *Human_GetOrientation(human), HUMANVIEW_FOV, 0};
}
