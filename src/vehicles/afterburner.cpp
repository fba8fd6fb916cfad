/*
 * Registers an Afterburner task type derived from RigidMagicObj, along with a primitive type of
 * its own for drawing. Each run reads the owning vehicle's thrust and maps it to a target
 * intensity. The stored intensity eases toward that target, and the model's y scale is stretched
 * from it with a random flicker. On enter, a primitive is queued in depth order; it carries the
 * intensity as a grey colour plus the light and fog lists, and its draw handler only fades the
 * mesh illumination. Open must run before any afterburner is created, and Close resets the module
 * state.
 */
#include "vehicles/afterburner.h"

#include <algorithm>

#include "foundation/random.h"
#include "level/parameterenumlist.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "vehicles/planepart.h"
#include "vehicles/vehicle.h"
#include "presentation/hazinglayers.h"
#include "presentation/lightsource.h"
#include "presentation/primitive.h"
#include "presentation/screen.h"
#include "presentation/transcontext.h"
#include "presentation/viewport.h"
#include "script/symbol.h"
#include "world/qobj.h"

namespace {

// Script constant name. Open registers it and adds it to the magic object config's task type list,
// and Close passes it to PlanePart_CloseType.
constexpr char kTypeConstant[] = "TASKTYPE_AFTERBURNER";
// Thrust where the flame starts, and the span up to full intensity.
constexpr float kThrustStart = 0.81f;
// Dividing by this span maps thrust 1.25 to intensity 1. For example, thrust 1.03 gives (1.03 -
// 0.81) / 0.44 = 0.5. The result is not clamped, so thrust above 1.25 gives intensity above 1.
constexpr float kThrustSpan = 0.44f;

struct AfterburnerModule {
    // Stays undefined, with the primitive type at -1, until Open assigns both; Close puts them
    // back.
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    int32_t ePrimType = -1;
};
AfterburnerModule Afterburner_t;
// Re-seeded by every creation, so each new flame flickers the same way.
Random Afterburner_tRandomState{};

// What an afterburner draws with.
struct AfterburnerPrimitive {
    Primitive tHeader;
    QTask* ptAfterburner;
    float afColour[3];
    const int32_t* pnLights;
    int32_t nLights;
    Hazinglayer* const* pptFog;
    int32_t nFog;
};

// The owner's thrust when it is a vehicle.
bool ThrustOf(QTask* afterburner, float* thrust) {
    // Fails when the part has no owner or the owner's type does not derive from Vehicle. In that
    // case *thrust is left as it was.
    QTask* owner = PlanePart_GetOwner(afterburner);
    if (!owner || !QTask_IsQTaskTypeDerived(QTaskType(owner->nType), Vehicle_GetQTaskType())) return false;
    *thrust = Vehicle_Get(owner)->afControl[0];
    return true;
}

}  // namespace

QTaskType Afterburner_GetQTaskType() { return Afterburner_t.eQTaskType; }
int32_t Afterburner_GetPrimType() { return Afterburner_t.ePrimType; }

float Afterburner_GetTargetIntensity(float thrust) {
    // The test is strict, so a thrust of exactly 0.81 still gives 0.
    return thrust > kThrustStart ? (thrust - kThrustStart) / kThrustSpan : 0.0f;
}

void* Afterburner_CreateHandler(QTask* afterburner, void* context) {
    PlanePart_Create(afterburner, Afterburner_t.eQTaskType, context);
    Afterburner_Get(afterburner)->fIntensity = 0.0f;
    Random_InitState(&Afterburner_tRandomState);
    return nullptr;
}

void* Afterburner_RunHandler(QTask* afterburner) {
    Afterburner* a = Afterburner_Get(afterburner);
    // Without a vehicle owner, the intensity and scale keep their last values, but children still
    // get the run event below.
    if (float thrust = 0.0f; ThrustOf(afterburner, &thrust)) {
        const float target = Afterburner_GetTargetIntensity(thrust);
        // Each run moves about 2% of the way to the target. Starting from 0 with target 1, the
        // intensity is 0.02 after one run and about 0.18 after ten (1 - 0.98^10). The inequality
        // test skips the blend once the value has settled exactly.
        if (a->fIntensity != target) a->fIntensity = target * 0.01999998f + a->fIntensity * 0.98f;
        // The stretch never falls below 1. It becomes 1.4 times the intensity once that exceeds 1,
        // which happens above about 0.71. A flicker of 0.2 times a number from the single shared
        // random state is added, so every afterburner draws from one sequence in run order.
        ModelObj_Get(afterburner)->vScale.y =
            std::max(a->fIntensity * 1.4f, 1.0f) + 0.2f * Random_GetRandomNumberReal32(&Afterburner_tRandomState);
    }
    // Children run after the part's own update, so they see this tick's scale.
    QTask_TriggerQTaskEventChildrenNoContext(afterburner, QTASK_EVENT_RUN);
    return nullptr;
}

void* Afterburner_DeleteHandler(QTask* afterburner) {
    PlanePart_Delete(afterburner);
    return nullptr;
}

void* Afterburner_EnterHandler(QTask* afterburner, void* context) {
    auto* p = static_cast<AfterburnerPrimitive*>(
        Primitive_GetNextFreePrimitive(static_cast<int32_t>(sizeof(AfterburnerPrimitive))));
    // When the primitive pool has no room, nothing is queued this frame, but children still get
    // the enter event.
    if (p) {
        // Intensity 0..1 becomes a grey level 0..255 on all three channels; for example, 0.5 gives
        // 127.5.
        const float shade = Afterburner_Get(afterburner)->fIntensity * 255.0f;
        p->tHeader.eType = Afterburner_t.ePrimType;
        p->ptAfterburner = afterburner;
        p->afColour[0] = p->afColour[1] = p->afColour[2] = shade;
        p->pnLights = Lightsource_CreateIndexList(&p->nLights);
        Hazinglayers_CreateHazingList(&p->pptFog, &p->nFog);
        const TransContext& view = TransContext_tActiveTransContext;
        const Real64x3& at = QObj_Get(afterburner)->vPosition;
        // Dotting the camera matrix's third row with the offset from the camera gives the depth
        // along the view direction. The offset is subtracted in double before each part is
        // narrowed to float.
        const float depth = view.mCamera.m20 * static_cast<float>(at.x - view.vCamera.x) +
                            view.mCamera.m21 * static_cast<float>(at.y - view.vCamera.y) +
                            view.mCamera.m22 * static_cast<float>(at.z - view.vCamera.z);
        // The depth becomes a log-Z bucket, which is held at 1 or above before the primitive is
        // sorted into the list.
        Primitive_AddToList(std::max(Viewport_GetLogZ(depth), 1), &p->tHeader);
    }
    QTask_TriggerQTaskEventChildren(afterburner, MagicObj_GetMagicObjEnterEvent(), context);
    return nullptr;
}

void* Afterburner_ParseMagicObjParametersHandler(QTask*, void*) { return nullptr; }
void* Afterburner_GetMagicObjParameterSizeHandler(QTask*, void*) { return nullptr; }

// Nothing is drawn on the server: the lit, fogged model fades to nothing.
void* Afterburner_DrawHandler(void* primitive) {
    const auto* p = static_cast<const AfterburnerPrimitive*>(primitive);
    // A null primitive or one without a task draws nothing.
    if (p && p->ptAfterburner) Mesh3D_StaticMeshIlluminationFade(p->ptAfterburner);
    return nullptr;
}

void Afterburner_Open() {
    AfterburnerModule& m = Afterburner_t;
    // The task size is that of Afterburner, so the intensity field is stored after the inherited
    // RigidMagicObj block.
    const QTaskType type = m.eQTaskType =
        QTask_NewQTaskType("Afterburner", sizeof(Afterburner), RigidMagicObj_GetQTaskType(), 0);
    m.ePrimType = Primitive_NewPrimType("AfterburnerPrimitive");
    Primitive_SetGeneralPrimitiveDraw(m.ePrimType, Afterburner_DrawHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, Afterburner_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, Afterburner_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, Afterburner_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER, Afterburner_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(type, Screen_GetDrawQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetMagicObjEnterEvent(), nullptr);
    Script_RegisterConst(kTypeConstant, type);
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
}

void Afterburner_Close() {
    AfterburnerModule& m = Afterburner_t;
    // The primitive type is deleted before the task type is closed. The module state is then reset
    // so both getters report closed values again.
    Primitive_DeletePrimType(m.ePrimType);
    PlanePart_CloseType(&m.eQTaskType, kTypeConstant);
    m = AfterburnerModule{};
}
