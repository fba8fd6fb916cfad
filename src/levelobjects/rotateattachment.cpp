/*
 * Runs a level task that finds, under the container of its nearest rigid-model ancestor, the
 * nInstance-th magic object whose model name equals zModel. Each tick it multiplies that object's
 * relative orientation by a turn built from three per-axis speeds. Each internal-data update sets
 * the speeds to the edited targets. The script function registered at open sets a new target for
 * one axis, with a step that ramps afCurrent toward it over a given number of ticks. The
 * module-wide ptRunning names the task whose children run now, and that is the only task the
 * script function changes.
 */
#include "levelobjects/rotateattachment.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "foundation/real.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "models/rigidmagicobj.h"
#include "script/script.h"

namespace {

// The same name is used to register the script function and to remove it at close.
constexpr char kSetTargetSpeed[] = "RotateAttachment_SetTargetSpeed";
constexpr int32_t kSetTargetSpeedArguments = 3;

struct RotateAttachmentModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QTask* ptRunning = nullptr;  // whose children are being run
};
RotateAttachmentModule RotateAttachment_t;

RotateAttachment* AsRotate(QTask* task) { return reinterpret_cast<RotateAttachment*>(task); }

// The slot always ends null, so the update handler followed by the delete handler frees each
// reference only once.
void Release(QReference** reference) {
    if (*reference) QTask_DeleteQTaskRef(*reference);
    *reference = nullptr;
}

// A base that is still undefined counts as no match, instead of being asked about.
bool IsDerived(QTaskType type, QTaskType base) {
    return base != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(type, base);
}

// The attached object of the model name, the instance-th of that name.
QTask* FindAttachment(QTask* container, const char* name, int32_t instance) {
    const QTaskType magic = RigidMagicObj_GetQTaskType();
    for (QTask* t = QTask_GetFirstChild(container); t; t = QTask_GetNextSibling(t)) {
        if (!IsDerived(t->nType, magic)) continue;
        const LODVirModel* slot = ModelObj_Get(t)->ptLODVirModel;
        if (!slot || std::strcmp(slot->zName, name) != 0) continue;
        if (instance > 0) {
            --instance;
            continue;
        }
        return t;
    }
    return nullptr;
}

const LevelObjectType RotateAttachment_tType = {
    "RotateAttachment", sizeof(RotateAttachment), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED,
    RotateAttachment_CreateHandler, RotateAttachment_RunHandler, RotateAttachment_DeleteHandler,
    RotateAttachment_UpdateInternalDataHandler, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

QTaskType RotateAttachment_GetQTaskType() { return RotateAttachment_t.eQTaskType; }

void* RotateAttachment_CreateHandler(QTask* task, void*) {
    RotateAttachment* r = AsRotate(task);
    r->ptAttachment = r->ptModel = nullptr;
    for (int32_t axis = 0; axis < ROTATEATTACHMENT_AXES; ++axis)
        r->afStep[axis] = r->afTarget[axis] = r->afCurrent[axis] = 0.0f;
    r->nInstance = 0;
    // Zero-filling the whole buffer keeps the name terminated within its sixteen bytes.
    std::memset(r->zModel, 0, sizeof r->zModel);
    return nullptr;
}

void* RotateAttachment_DeleteHandler(QTask* task) {
    RotateAttachment* r = AsRotate(task);
    Release(&r->ptAttachment);
    Release(&r->ptModel);
    // A task deleted while its children run is unpublished, so the script function does not write
    // into freed memory.
    if (RotateAttachment_t.ptRunning == task) RotateAttachment_t.ptRunning = nullptr;
    return nullptr;
}

void* RotateAttachment_UpdateInternalDataHandler(QTask* task, void*) {
    RotateAttachment* r = AsRotate(task);
    // Both references are searched again on every update, so a changed model name or instance
    // takes effect at once.
    Release(&r->ptAttachment);
    Release(&r->ptModel);
    // The configured speeds apply at once, without a ramp.
    for (int32_t axis = 0; axis < ROTATEATTACHMENT_AXES; ++axis) r->afCurrent[axis] = r->afTarget[axis];
    // Without a rigid-model ancestor or a container both references stay null, and Run then only
    // runs the children.
    QTask* model = QTask_GetFirstParentDerivedOfType(task, RigidDynCubeObj_GetQTaskType());
    if (!model) return nullptr;
    QTask* container = ModelObj_Get(model)->ptContainer;
    if (!container) return nullptr;
    // Both references are taken together, and only when the attachment is found.
    if (QTask* attachment = FindAttachment(container, r->zModel, r->nInstance)) {
        r->ptAttachment = QTask_NewQTaskRef(attachment);
        r->ptModel = QTask_NewQTaskRef(model);
    }
    return nullptr;
}

void* RotateAttachment_RunHandler(QTask* task) {
    RotateAttachmentModule& t = RotateAttachment_t;
    // A RotateAttachment under another one hands the outer one back after its children.
    QTask* outer = t.ptRunning;
    t.ptRunning = task;
    // Children run before the turn, so a speed target a child script sets this tick already shapes
    // this tick's step.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    t.ptRunning = outer;

    RotateAttachment* r = AsRotate(task);
    QTask* attachment = QReference_GetQTask(r->ptAttachment);
    // With no attachment the children have run, but nothing turns.
    if (!attachment) return nullptr;
    for (int32_t axis = 0; axis < ROTATEATTACHMENT_AXES; ++axis) {
        // The sign of the step picks the clamp, so the ramp stops at the target. Example: current
        // 0, target 0.3 and step 0.1 give 0.1, 0.2, 0.3, and min keeps 0.3 after that. With step
        // 0, as after an update, min holds current at the target.
        const float next = r->afCurrent[axis] + r->afStep[axis];
        r->afCurrent[axis] = r->afStep[axis] < 0.0f ? std::max(r->afTarget[axis], next)
                                                    : std::min(r->afTarget[axis], next);
    }
    Real32x9 turn;
    // The turn is built from the three current speeds, one angle per axis per tick.
    Real32x9_Create(&turn, r->afCurrent[0], r->afCurrent[1], r->afCurrent[2]);
    // A product whose counter passes the limit comes back re-orthonormalised
    // with counter 0: the turn is made exact every tick.
    ModelObj* o = ModelObj_Get(attachment);
    // Multiplying a copy means the product written into mRelativeOrientation never reads from its
    // own destination.
    Real32x9 old = o->mRelativeOrientation;
    old.nOperations = 0;
    turn.nOperations = REAL32X9_MAX_OPERATIONS;
    Real32x9_Multiply(&o->mRelativeOrientation, &old, &turn);
    // Once the orientation has changed, the attachment is told to update itself.
    QTask_TriggerQTaskEventNoContext(attachment, Attach_GetUpdateAttachmentEvent());
    return nullptr;
}

void* RotateAttachment_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = RotateAttachment_t.ptParameterList;
    return nullptr;
}

// Always returns the empty value and only changes state. Example: current 0.2, speed -0.1 and
// ticks 3 give step (-0.1 - 0.2) / 3 = -0.1, so the target is reached after three ticks.
ScriptValue RotateAttachment_SetRotationSpeedTarget(ScriptContext, ScriptArgs* args) {
    const ScriptValue none = {0, 0.0, ""};
    QTask* task = RotateAttachment_t.ptRunning;
    if (!task || Script_GetNumArguments(args) != kSetTargetSpeedArguments) return none;
    const int32_t axis = Script_EvalArgInt(args, 0);
    // An axis outside 0 to 2 is ignored.
    if (axis < 0 || axis >= ROTATEATTACHMENT_AXES) return none;
    // A tick count below 1 becomes 1, so the whole change of speed happens on the next tick.
    const int32_t ticks = std::max(Script_EvalArgInt(args, 1), 1);
    const float speed = static_cast<float>(Script_EvalArgFloat(args, 2));
    RotateAttachment* r = AsRotate(task);
    r->afTarget[axis] = speed;
    r->afStep[axis] = (speed - r->afCurrent[axis]) / static_cast<float>(ticks);
    return none;
}

void RotateAttachment_Open() {
    RotateAttachmentModule& t = RotateAttachment_t;
    const int32_t real = Level_GetParameterTypeReal32();
    const char* const labels[ROTATEATTACHMENT_AXES] = {"AlphaRotationSpeed", "BetaRotationSpeed",
                                                       "GammaRotationSpeed"};
    // Three speeds at consecutive floats of afTarget, each limited to plus or minus the maximum
    // speed. Then the model name, and the instance limited to 0 through 10.
    ParameterList* list = ParameterList_New(5);
    for (int32_t axis = 0; axis < ROTATEATTACHMENT_AXES; ++axis)
        list = ParameterList_AddParameterMinMax(
            list, static_cast<int32_t>(offsetof(RotateAttachment, afTarget) + sizeof(float) * axis), real,
            labels[axis], 7, -ROTATEATTACHMENT_MAX_SPEED, ROTATEATTACHMENT_MAX_SPEED);
    list = ParameterList_AddParameter(list, offsetof(RotateAttachment, zModel), Level_GetParameterTypeString16(),
                                      "Attachment model", 7, nullptr);
    t.ptParameterList = ParameterList_AddParameterMinMax(list, offsetof(RotateAttachment, nInstance),
                                                         Level_GetParameterTypeint32(), "Attachment model instance",
                                                         7, 0.0, ROTATEATTACHMENT_MAX_INSTANCE);
    // The type is made once the list exists, with the handler that hands that list out.
    t.eQTaskType = LevelObject_NewType(RotateAttachment_tType, RotateAttachment_GetParameterListHandler, nullptr);
    Script_RegisterFunction(kSetTargetSpeed, RotateAttachment_SetRotationSpeedTarget, 0, -1);
    t.ptRunning = nullptr;
}

void RotateAttachment_Close() {
    RotateAttachmentModule& t = RotateAttachment_t;
    // Passes the script function's name along with the type and the list.
    LevelObject_DeleteType(&t.eQTaskType, &t.ptParameterList, kSetTargetSpeed);
    t.ptRunning = nullptr;
}
