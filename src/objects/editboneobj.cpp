/*
 * Runs a placed skinned model through a designer's list of animation names. A cursor reads the
 * list text in place, each name is started on an animation controller, and the run handler moves
 * the cursor on when the current controller reports its end. With a transition time above zero,
 * two controllers sit under a blender and trade places on every name, so each new animation is
 * blended in from the last. Controllers are rebuilt whenever the parameters or a restored game
 * change the model, because the cursor points into text those can replace. Each tick also steps a
 * random blink, drawn from one random state that all objects share.
 */
#include "objects/editboneobj.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "foundation/memory.h"
#include "foundation/random.h"
#include "level/level.h"
#include "levelobjects/container.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "models/animblender.h"
#include "models/animcontroller.h"
#include "models/attach.h"
#include "models/hierarchy.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "presentation/shadowvolume.h"
#include "script/script.h"
#include "world/qobj.h"
#include "world/world.h"

namespace {

constexpr int32_t kRegistrationClass = 2;
constexpr Real32x9 kIdentity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
// The eye weights of the three blink ticks are entries 1 to 3.
constexpr float kBlinkWeights[4] = {0.2f, 1.0f, 0.6f, 0.2f};
constexpr int32_t kBlinkTicks = 3;

struct EditBoneObjModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
EditBoneObjModule EditBoneObj_t;

}  // namespace

Random EditBoneObj_tBlinkRandomState;

namespace {

World* WorldOf(QTask* task) { return ModelObj_Get(task)->ptWorld; }

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A draw of 0 starts the blink on the very next tick, since Blink decrements before it tests.
int32_t DrawBlinkCountdown() {
    return static_cast<int32_t>(Random_GetRandomNumberBelowLimit(&EditBoneObj_tBlinkRandomState,
                                                                 EDITBONEOBJ_BLINK_INTERVAL));
}

// The list's first name; separators before it are passed over, so a list
// that begins with a blank still plays.
const char* ListStart(const EditBoneObj* e) {
    const char* p = e->zAnimationList;
    if (!p) return nullptr;
    while (IsSeparator(*p)) ++p;
    // A list of nothing but separators gives null, just as an absent list does, so nothing plays.
    return *p ? p : nullptr;
}

// B is deleted only when it is a separate controller, so the one controller that A and B share
// without a blender is deleted once. Every pointer is then cleared, so BuildControllers starts
// from nothing.
void DeleteControllers(EditBoneObj* e) {
    if (e->ptControllerB && e->ptControllerB != e->ptControllerA) QTask_Delete(e->ptControllerB);
    if (e->ptControllerA) QTask_Delete(e->ptControllerA);
    if (e->ptBlender) QTask_Delete(e->ptBlender);
    e->ptControllerA = e->ptControllerB = e->ptCurrentController = e->ptBlender = nullptr;
    // The cursor points into a text a parameter update may have replaced.
    e->pListCursor = nullptr;
}

// Each new controller puts the cursor back at the list's first name, so building two controllers
// leaves it in the same place.
QTask* NewController(QTask* task, Hierarchy* hierarchy) {
    EditBoneObj* e = EditBoneObj_Get(task);
    QTask* controller = AnimController_New(task, hierarchy);
    AnimController_SetSQUAD(controller, e->isSpline);
    e->pListCursor = ListStart(e);
    return controller;
}

// Starts the animation named at the cursor; with a blender the controllers
// change places and the blend runs toward the one that gets the animation.
void UpdateAnimation(QTask* task) {
    EditBoneObj* e = EditBoneObj_Get(task);
    if (!e->pListCursor) return;
    if (e->ptBlender) {
        // The swap makes the idle controller current. After BuildControllers leaves a current and
        // b as B, the first call blends from b toward a and starts the name on a; the next call
        // blends back toward b.
        std::swap(e->ptControllerA, e->ptControllerB);
        e->ptCurrentController = e->ptControllerB;
        // The blend length in ticks is the transition time times ANIM_TICKS_PER_SECOND, truncated
        // toward zero.
        AnimBlender_Blend(e->ptBlender, e->ptControllerA, e->ptControllerB,
                          static_cast<int32_t>(e->fTransitionTime * static_cast<float>(ANIM_TICKS_PER_SECOND)));
    }
    char name[EDITBONEOBJ_MAX_ANIMATION_NAME + 1];
    int32_t n = 0;
    // Copies up to the next separator or the end of the text; a longer name is cut at
    // EDITBONEOBJ_MAX_ANIMATION_NAME characters, and the buffer's extra byte holds the terminator.
    for (const char* p = e->pListCursor; *p && !IsSeparator(*p) && n < EDITBONEOBJ_MAX_ANIMATION_NAME; ++p)
        name[n++] = *p;
    name[n] = 0;
    // An unknown name leaves the controller on its previous animation, because SetAnimation
    // returns without changing it.
    EditBoneObj_SetAnimation(task, name);
}

// Controllers for the model's hierarchy, a blender when the transition time
// asks for one, and the list started from its first name.
void BuildControllers(QTask* task) {
    EditBoneObj* e = EditBoneObj_Get(task);
    Hierarchy* hierarchy = e->tBone.ptHierarchy;
    // Without a hierarchy no controller is made, and the object stays unanimated.
    if (!hierarchy) return;
    QTask* a = NewController(task, hierarchy);
    e->ptControllerA = e->ptControllerB = e->ptCurrentController = a;
    // Without a blender, all three pointers stay on the one controller.
    if (e->fTransitionTime > 0.0f) {
        QTask* b = NewController(task, hierarchy);
        e->ptBlender = AnimBlender_New(task, a, b);
        e->ptControllerB = b;
    }
    UpdateAnimation(task);
}

// Past the current name and the separators after it; at the end of the list
// the cursor is done, or back at the start with repeat on.
void AdvanceCursor(EditBoneObj* e) {
    // Expects a non-null cursor, which RunHandler checks. With "walk, run" and the cursor on
    // "walk", the first loop stops at the comma, the second passes ", ", and the cursor lands on
    // "run".
    const char* p = e->pListCursor;
    while (*p && !IsSeparator(*p)) ++p;
    while (IsSeparator(*p)) ++p;
    e->pListCursor = *p ? p : nullptr;
    // Without repeat the cursor stays null, so the run handler stops advancing and the last
    // animation is left on the controller.
    if (!e->pListCursor && e->isRepeat) e->pListCursor = ListStart(e);
}

void Blink(EditBoneObj* e) {
    // The countdown falls by one each tick, so a countdown of 5 reaches -1 after five ticks.
    if (--e->nBlinkCountdown >= 0) return;
    if (e->nBlinkCountdown >= -kBlinkTicks) {
        // Ticks -1, -2 and -3 give weights 1.0, 0.6 and 0.2; at -4 the weight drops to 0 and a new
        // countdown is drawn.
        e->tBone.fBlinkWeight = kBlinkWeights[-e->nBlinkCountdown];
        return;
    }
    e->tBone.fBlinkWeight = 0.0f;
    e->nBlinkCountdown = DrawBlinkCountdown();
}

// The defaults are spline on, blinking on, time factor 1 and transition 0, so the first build
// makes no blender. The object is registered in a world only when an active world exists.
void* EditBoneObj_CreateHandler(QTask* task, void*) {
    EditBoneObj* e = EditBoneObj_Get(task);
    World* world = World_ptActiveWorld;
    BoneDynCubeObj_Init(task, world);
    e->mOrientation = kIdentity;
    e->vPosition = Real64x3{0.0, 0.0, 0.0};
    e->fTimeFactor = 1.0f;
    e->zAnimationList = nullptr;
    e->pListCursor = nullptr;
    e->zWeaponModelExpression = nullptr;
    e->isRepeat = 0;
    e->isSpline = 1;
    e->fTransitionTime = 0.0f;
    std::memset(e->zModel, 0, sizeof e->zModel);
    std::memset(e->zWeaponModel, 0, sizeof e->zWeaponModel);
    e->ptControllerA = e->ptControllerB = e->ptCurrentController = e->ptBlender = nullptr;
    e->isBlinking = 1;
    e->nBlinkCountdown = DrawBlinkCountdown();
    if (world)
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &e->vPosition, BoneDynCubeObj_GetRadius(task),
                                                kRegistrationClass);
    ModelObj_AttachToParent(task, nullptr);
    return nullptr;
}

// Frees the two owned strings and clears the cursor that pointed into the list.
void* EditBoneObj_DeleteHandler(QTask* task) {
    EditBoneObj* e = EditBoneObj_Get(task);
    BoneDynCubeObj_SetLODVirModel(task, nullptr);
    if (World* world = WorldOf(task)) World_RemoveDynCubeObj(world, task);
    if (e->zAnimationList) Mem_DeAlloc(e->zAnimationList);
    if (e->zWeaponModelExpression) Mem_DeAlloc(e->zWeaponModelExpression);
    e->zAnimationList = e->zWeaponModelExpression = nullptr;
    e->pListCursor = nullptr;
    return nullptr;
}

void* EditBoneObj_UpdateInternalDataHandler(QTask* task, void*) {
    EditBoneObj* e = EditBoneObj_Get(task);
    ModelObj* o = &e->tBone.tModelObj;
    o->mOrientation = e->mOrientation;
    // Controllers go first because the parameter update may have replaced zAnimationList, which
    // the old cursor points into.
    DeleteControllers(e);
    // Forces a terminator on the model name before it is passed on and looked up.
    e->zModel[EDITBONEOBJ_MODEL_SIZE - 1] = 0;
    Human_MakeRandomFaceModel(e->zModel);
    LODVirModel* slot = MTP_GetBoneLODVirModel(e->zModel);
    BoneDynCubeObj_SetLODVirModel(task, slot);
    // Controllers are built only when the model was found, since they need its hierarchy.
    if (slot) BuildControllers(task);
    // With a world, the object is moved using the radius of the possibly new model; without one,
    // only the stored position is written.
    if (World* world = WorldOf(task))
        World_MoveDynCubeObjRadius(world, task, &e->vPosition, BoneDynCubeObj_GetRadius(task));
    else
        o->tDynCubeObj.tQObj.vPosition = e->vPosition;
    ModelObj_UpdateAttachments(task);
    ModelObj_AttachToParent(task, nullptr);
    return nullptr;
}

void* EditBoneObj_UpdateInternalDataAfterLoadHandler(QTask* task) {
    EditBoneObj* e = EditBoneObj_Get(task);
    // A non-empty expression overrides the weapon model, parsed into at most
    // EDITBONEOBJ_MODEL_SIZE bytes. The forced terminator covers a result or a loaded name that
    // filled the buffer.
    if (e->zWeaponModelExpression && e->zWeaponModelExpression[0])
        Script_ParseLineString(e->zWeaponModel, EDITBONEOBJ_MODEL_SIZE, e->zWeaponModelExpression);
    e->zWeaponModel[EDITBONEOBJ_MODEL_SIZE - 1] = 0;
    return nullptr;
}

// A restored game rebuilds the controllers over the model the object has.
void* EditBoneObj_DeSerializeDoneHandler(QTask* task, void*) {
    DeleteControllers(EditBoneObj_Get(task));
    if (ModelObj_Get(task)->ptLODVirModel) BuildControllers(task);
    return nullptr;
}

void* EditBoneObj_RunHandler(QTask* task) {
    EditBoneObj* e = EditBoneObj_Get(task);
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    // Children get their run event first, and then the current controller's end flag is read. A
    // null cursor means the list is done, and the flag is then ignored.
    if (e->ptCurrentController && e->pListCursor &&
        (AnimController_GetFlags(e->ptCurrentController) & ANIMCONTROLLER_END_REACHED)) {
        AdvanceCursor(e);
        UpdateAnimation(task);
    }
    // Blinking runs on every tick the flag is set, even with no animation.
    if (e->isBlinking) Blink(e);
    return nullptr;
}

// A parent model that moves carries the object, and the stored pose follows
// it, so the level file keeps where the object now stands.
void* EditBoneObj_UpdateAttachmentHandler(QTask* task) {
    EditBoneObj* e = EditBoneObj_Get(task);
    ModelObj* o = &e->tBone.tModelObj;
    // The object's own attachment is resolved before its pose is copied, and its children are
    // updated only afterwards, so they follow the new pose.
    ModelObj_UpdateAttachment(task);
    e->mOrientation = o->mOrientation;
    e->vPosition = o->tDynCubeObj.tQObj.vPosition;
    ModelObj_UpdateAttachments(task);
    return nullptr;
}

const LevelObjectType EditBoneObj_tType = {
    "EditBoneObj", sizeof(EditBoneObj), BoneDynCubeObj_GetQTaskType, LEVELOBJECT_SAVED,
    EditBoneObj_CreateHandler, EditBoneObj_RunHandler, EditBoneObj_DeleteHandler,
    EditBoneObj_UpdateInternalDataHandler, nullptr, nullptr, &EditBoneObj_t.ptParameterList, nullptr,
};

}  // namespace

QTaskType EditBoneObj_GetQTaskType() { return EditBoneObj_t.eQTaskType; }

void EditBoneObj_SetAnimation(QTask* object, const char* name) {
    EditBoneObj* e = EditBoneObj_Get(object);
    Hierarchy* hierarchy = e->tBone.ptHierarchy;
    QTask* controller = e->ptCurrentController;
    if (!hierarchy || !controller || !name) return;
    Anim* animation = Hierarchy_GetAnim(hierarchy, name);
    if (!animation) return;
    AnimController_SetSuppressTriggers(controller, 1);
    AnimController_SetAnimationAndTime(controller, animation, 0);
    AnimController_ScaleAnimationTimeStep(controller, e->fTimeFactor);
}

void* EditBoneObj_GetShadowInfoHandler(QTask* task, void* context) {
    auto* info = static_cast<ShadowInfo*>(context);
    // The extrusion is computed only on request, but the owner is set on every call.
    if (info->isRecompute)
        info->vExtrudeLength = ShadowVolume_CalcExtrudeLength(WorldOf(task), &QObj_Get(task)->vPosition,
                                                              EDITBONEOBJ_SHADOW_EXTRUDE) +
                               BoneDynCubeObj_GetRadius(task);
    info->ptOwner = task;
    return nullptr;
}

void EditBoneObj_EditorRunHandler(QTask* object) { QTask_TriggerQTaskEventNoContext(object, QTASK_EVENT_RUN); }

const char* EditBoneObj_GetWeaponModel(QTask* object) {
    EditBoneObj* e = EditBoneObj_Get(object);
    // The terminator is forced before the test, in case the stored name fills all 16 bytes.
    e->zWeaponModel[EDITBONEOBJ_MODEL_SIZE - 1] = 0;
    return e->zWeaponModel[0] ? e->zWeaponModel : "none";
}

void EditBoneObj_Open() {
    EditBoneObjModule& m = EditBoneObj_t;
    const int32_t b8 = Level_GetParameterTypebool8();
    const int32_t real = Level_GetParameterTypeReal32();
    // The list holds eleven parameters. Each add call returns the list to continue with, and the
    // result of the last call is kept.
    ParameterList* list = ParameterList_New(11);
    list = ParameterList_AddParameter(list, offsetof(EditBoneObj, vPosition), Level_GetParameterTypeObjectPos(),
                                      "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditBoneObj, mOrientation), Level_GetParameterTypeReal32x9(),
                                      "Orientation", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditBoneObj, isRepeat), b8, "Loop animation list", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditBoneObj, isSpline), b8, "Use spline interpolation", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditBoneObj, zModel), Level_GetParameterTypeString16(), "Model",
                                      7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditBoneObj, isBlinking), b8, "Blinking", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditBoneObj, zWeaponModel), Level_GetParameterTypeString16(),
                                      "WeaponModel", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditBoneObj, zWeaponModelExpression),
                                      Level_GetParameterTypeVarString(), "WeaponModel Expression", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditBoneObj, zAnimationList), Level_GetParameterTypeVarString(),
                                      "Animation list", 7, nullptr);
    // Time factor is limited to 0.1..2 and transition time to 0..1 seconds; any transition above 0
    // turns blending on.
    list = ParameterList_AddParameterMinMax(list, offsetof(EditBoneObj, fTimeFactor), real, "Time factor", 7, 0.1,
                                            2.0);
    m.ptParameterList = ParameterList_AddParameterMinMax(list, offsetof(EditBoneObj, fTransitionTime), real,
                                                         "Transition time", 7, 0.0, 1.0);

    // The type is created only once the list is complete, and the event handlers are linked after
    // the type exists.
    const QTaskType type = m.eQTaskType = LevelObject_NewType<EditBoneObj_tType>();
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           EditBoneObj_UpdateInternalDataAfterLoadHandler);
    Container_LinkIfEvent(type, Serialize_GetDeSerializeDoneQTaskEvent(), EditBoneObj_DeSerializeDoneHandler);
    Container_LinkIfEvent(type, ShadowVolume_GetGetShadowInfoQTaskEvent(), EditBoneObj_GetShadowInfoHandler);
    Container_LinkIfEventNoContext(type, Attach_GetUpdateAttachmentEvent(), EditBoneObj_UpdateAttachmentHandler);
    // The shared blink state is reseeded with the same seed on every open, so the sequence of
    // blink draws repeats from one open to the next.
    Random_RandomizeState(&EditBoneObj_tBlinkRandomState, EDITBONEOBJ_BLINK_SEED);
}

void EditBoneObj_Close() {
    EditBoneObjModule& m = EditBoneObj_t;
    // Deletes the type and the parameter list together.
    LevelObject_DeleteType(&m.eQTaskType, &m.ptParameterList, nullptr);
}
