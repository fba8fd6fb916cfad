/*
 * An AnimBlender task is an animation source that cross-fades two child sources, A and B, onto a
 * bone-animated object over a number of ticks. The run event advances the elapsed time and marks
 * the object dirty until the blend ends. During the blend, the interpolate event has A and B write
 * into local buffers and slerps between them. Afterwards B writes directly, and A only for bones B
 * leaves alone. Create points the blender's AnimSource at the object's bones, root offset and
 * dirty flag, and counts it among the object's sources, which Delete undoes. Blend removes A from
 * the world and registers B; register and magic-object-enter events go to B only.
 */
#include "models/animblender.h"

#include <cmath>
#include <cstring>

#include "models/attach.h"
#include "models/bonedyncubeobj.h"
#include "models/hierarchy.h"
#include "models/magicobj.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

// Set by AnimBlender_Open and reset by AnimBlender_Close.
QTaskType AnimBlender_eQTaskType = QTASK_TYPE_UNDEFINED;

AnimBlender* Get(QTask* task) { return AnimBlender_Get(task); }

bool HasAnimation(QTask* source) {
    // A null source counts as having no animation.
    return source && !(AnimSource_Get(source)->nFlags & ANIMCONTROLLER_NO_ANIMATION);
}

// Clearing is the controller's operation; a blender as source A keeps its sources.
void ClearSource(QTask* source) {
    // Only AnimController tasks are cleared; other source types are left as they are.
    if (source && source->nType == AnimController_GetQTaskType()) AnimController_ClearAnimation(source);
}

// Interpolates a source into the given targets with the given mask, then puts
// its mask back; a source never keeps targets from an earlier call.
void Interpolate(QTask* source, const uint8_t* mask, BoneRecord* bones, Real32x3* root) {
    AnimSource* s = AnimSource_Get(source);
    const uint8_t* own = s->pMask;
    s->pMask = mask;
    s->ptBones = bones;
    s->ptRoot = root;
    // The source's own interpolate handler runs now and reads the mask, bones and root just set.
    QTask_TriggerQTaskEventNoContext(source, BoneDynCubeObj_GetInterpolateQTaskEvent());
    s->pMask = own;
}

void* AnimBlender_RunHandler(QTask* task) {
    AnimBlender* b = Get(task);
    // With blend time 3 and a step of 1, runs 1 to 3 take elapsed to 3, and run 4 sets FINISHED.
    if (b->nElapsed < b->nBlendTime) {
        b->nElapsed += b->nStep;
        *b->tSource.pDirty = 1;
    } else {
        b->tSource.nFlags |= ANIMBLENDER_FINISHED;
        // Runs on every tick after the blend ends, not only once.
        if (b->tSource.nFlags & ANIMBLENDER_CLEAR_WHEN_FINISHED) ClearSource(b->ptA);
    }
    // Children, A and B after AnimBlender_New, run after the blender's own step.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* AnimBlender_DeleteHandler(QTask* task) {
    AnimBlender* b = Get(task);
    // Only when Create recorded an object.
    if (b->tSource.ptObject) --BoneDynCubeObj_Get(b->tSource.ptObject)->nSources;
    return nullptr;
}

void* AnimBlender_InterpolateHandler(QTask* task) {
    AnimBlender* b = Get(task);
    AnimSource& s = b->tSource;
    // Capped at the mask size so temp and the buffers below are never overrun.
    int32_t count = b->nBones < ANIM_MASK_SIZE ? b->nBones : ANIM_MASK_SIZE;
    // Straight under the object the targets follow its bone records, which a
    // change of model reallocates.
    if (task->ptParent == s.ptObject) {
        BoneDynCubeObj* o = BoneDynCubeObj_Get(s.ptObject);
        s.ptBones = o->atBones;
        if (o->nBones < count) count = o->nBones;
    }
    const uint8_t* mask = s.pMask;
    // Each source writes its own copy of the root, and one copy is then chosen or blended.
    Real32x3 rootA = *s.ptRoot;
    Real32x3 rootB = *s.ptRoot;
    // With no animated B, the masked bones reset to the identity rotation and the root stays as it
    // is.
    if (!b->ptB || !HasAnimation(b->ptB)) {
        if (!s.ptBones) return nullptr;
        for (int32_t i = 0; i < count; ++i)
            if (mask[i]) s.ptBones[i].qRotation = Quat32{0, 0, 0, 1, 0};
        return nullptr;
    }
    const uint8_t* maskB = AnimSource_Get(b->ptB)->pMask;
    uint8_t temp[ANIM_MASK_SIZE];
    if (b->nElapsed >= b->nBlendTime || !HasAnimation(b->ptA)) {
        // Skipped when A and B share one mask, since B then covers every bone A would.
        if (HasAnimation(b->ptA) && AnimSource_Get(b->ptA)->pMask != maskB) {
            // A keeps the bones B leaves alone.
            const uint8_t* maskA = AnimSource_Get(b->ptA)->pMask;
            bool any = false;
            std::memset(temp, 0, sizeof temp);
            for (int32_t i = 0; i < count; ++i) {
                // A writes only bones that A animates, B does not, and the blender's mask allows.
                temp[i] = maskA[i] && !maskB[i] && mask[i];
                any = any || temp[i];
            }
            if (any) Interpolate(b->ptA, temp, s.ptBones, &rootA);
        }
        std::memset(temp, 0, sizeof temp);
        for (int32_t i = 0; i < count; ++i) temp[i] = maskB[i] && mask[i];
        Interpolate(b->ptB, temp, s.ptBones, &rootB);
        // Bone 0's mask picks the root: B's when B animates bone 0, else A's. A's copy is
        // unchanged when A did not run.
        if (mask[0]) *s.ptRoot = maskB[0] ? rootB : rootA;
        return nullptr;
    }
    // Cross-fade through buffers of this call (nested blenders have their own).
    BoneRecord bufferA[ANIM_MASK_SIZE];
    BoneRecord bufferB[ANIM_MASK_SIZE];
    // Bones a source has no key for yet keep the pose they have.
    for (int32_t i = 0; i < count; ++i) {
        const Quat32 q = s.ptBones ? s.ptBones[i].qRotation : Quat32{0, 0, 0, 1, 0};
        bufferA[i].qRotation = q;
        bufferB[i].qRotation = q;
    }
    // Example: elapsed 3 of 12 gives f = 0.25. The NaN-safe test and the clamp keep f within 0..1
    // for negative times.
    float f = static_cast<float>(b->nElapsed) / static_cast<float>(b->nBlendTime);
    if (!(f >= 0.0f)) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    const uint8_t* maskA = AnimSource_Get(b->ptA)->pMask;
    // Each source uses its full own mask into its buffer. The blender's mask is applied only when
    // writing back.
    Interpolate(b->ptA, maskA, bufferA, &rootA);
    Interpolate(b->ptB, maskB, bufferB, &rootB);
    if (mask[0]) {
        if (!maskA[0]) *s.ptRoot = rootB;
        else if (!maskB[0]) *s.ptRoot = rootA;
        else
            *s.ptRoot = Real32x3{rootA.x + (rootB.x - rootA.x) * f, rootA.y + (rootB.y - rootA.y) * f,
                                 rootA.z + (rootB.z - rootA.z) * f};
    }
    if (!s.ptBones) return nullptr;
    // Per masked bone: only A animates it, take A's; only B, take B's; both, slerp by f.
    for (int32_t i = 0; i < count; ++i) {
        if (!mask[i]) continue;
        Quat32& out = s.ptBones[i].qRotation;
        if (!maskB[i]) out = bufferA[i].qRotation;
        else if (!maskA[i]) out = bufferB[i].qRotation;
        else Quat32_SLERP(&out, &bufferA[i].qRotation, &bufferB[i].qRotation, f);
    }
    return nullptr;
}

void* AnimBlender_UpdateAttachmentHandler(QTask* task) {
    AnimBlender* b = Get(task);
    const QTaskEvent update = Attach_GetUpdateAttachmentEvent();
    // With clear-when-finished, only B gets the update; otherwise every child does.
    if (b->tSource.nFlags & ANIMBLENDER_CLEAR_WHEN_FINISHED) {
        if (b->ptB) QTask_TriggerQTaskEventNoContext(b->ptB, update);
    } else {
        QTask_TriggerQTaskEventChildrenNoContext(task, update);
    }
    return nullptr;
}

void* AnimBlender_CreateHandler(QTask* task, void* context) {
    const auto* record = static_cast<const AnimBlenderCreateRecord*>(context);
    AnimBlender* b = Get(task);
    BoneDynCubeObj* o = BoneDynCubeObj_Get(record->ptObject);
    b->tSource.ptObject = record->ptObject;
    b->tSource.nFlags = 0;
    // The default mask lets every bone through.
    b->tSource.pMask = AnimController_abAllBones;
    b->tSource.pDirty = &o->isDirty;
    b->tSource.ptBones = o->atBones;
    b->tSource.ptRoot = &o->vRootOffset;
    // Without a hierarchy the bone count is 0, and interpolation touches no bones.
    b->nBones = o->ptHierarchy ? Hierarchy_GetNumBones(Hierarchy_GetTopology(o->ptHierarchy)) : 0;
    // Set before Blend so that its call registers B with the world.
    b->isRegistered = 1;
    ++o->nSources;
    // From AnimBlender_New the record carries 0 ticks, so the blend is finished at once.
    AnimBlender_Blend(task, record->ptA, record->ptB, record->nBlendTime);
    return nullptr;
}

void* AnimBlender_MagicObjEnterEventHandler(QTask* task, void* context) {
    AnimBlender* b = Get(task);
    if (b->ptB) QTask_TriggerQTaskEvent(b->ptB, MagicObj_GetMagicObjEnterEvent(), context);
    return nullptr;
}

void* AnimBlender_RemoveHandler(QTask* task, void* context) {
    // Cleared first, so a later Blend no longer registers its new B.
    Get(task)->isRegistered = 0;
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRemoveQTaskEvent(), context);
    return nullptr;
}

void* AnimBlender_RegisterHandler(QTask* task, void* context) {
    AnimBlender* b = Get(task);
    b->isRegistered = 1;
    if (b->ptB) QTask_TriggerQTaskEvent(b->ptB, DynCubeObj_GetRegisterQTaskEvent(), context);
    return nullptr;
}

}  // namespace

void AnimBlender_Open() {
    // Each task of this type carries an AnimBlender.
    const QTaskType type = AnimBlender_eQTaskType =
        QTask_NewQTaskType("AnimBlender", sizeof(AnimBlender), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, AnimBlender_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, AnimBlender_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, BoneDynCubeObj_GetInterpolateQTaskEvent(),
                                           AnimBlender_InterpolateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Attach_GetUpdateAttachmentEvent(),
                                           AnimBlender_UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, AnimBlender_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetMagicObjEnterEvent(), AnimBlender_MagicObjEnterEventHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRemoveQTaskEvent(), AnimBlender_RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRegisterQTaskEvent(), AnimBlender_RegisterHandler);
}

void AnimBlender_Close() {
    QTask_DeleteQTaskType(AnimBlender_eQTaskType);
    AnimBlender_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType AnimBlender_GetQTaskType() { return AnimBlender_eQTaskType; }

QTask* AnimBlender_New(QTask* owner, QTask* sourceA, QTask* sourceB) {
    AnimBlenderCreateRecord record{owner, sourceA, sourceB, 0};
    QTask* blender = QTask_NewFn(owner, AnimBlender_eQTaskType, &record);
    if (!blender) return nullptr;
    // A and B become the blender's children, so its run and other child-forwarded events reach
    // them.
    if (sourceA) QTask_ChangeParent(sourceA, blender);
    if (sourceB) QTask_ChangeParent(sourceB, blender);
    return blender;
}

void AnimBlender_Blend(QTask* blender, QTask* from, QTask* to, int32_t ticks) {
    AnimBlender* b = Get(blender);
    b->ptA = from;
    b->ptB = to;
    // Restarting resets the elapsed time and the FINISHED bit.
    b->nElapsed = 0;
    b->nStep = ANIMBLENDER_STEP;
    b->nBlendTime = ticks;
    b->tSource.nFlags &= ~ANIMBLENDER_FINISHED;
    // Zero ticks finish at once, and with clear-when-finished the outgoing source is cleared right
    // away.
    if (ticks == 0) {
        b->tSource.nFlags |= ANIMBLENDER_FINISHED;
        if (b->tSource.nFlags & ANIMBLENDER_CLEAR_WHEN_FINISHED) ClearSource(from);
    }
    if (from) {
        DynCubeObjRemoveRequest remove{World_ptActiveWorld};
        QTask_TriggerQTaskEvent(from, DynCubeObj_GetRemoveQTaskEvent(), &remove);
    }
    // The incoming source is registered only while the blender itself is registered.
    if (b->isRegistered && to) {
        DynCubeObjRegisterRequest reg{0, World_ptActiveWorld, DYNCUBEOBJ_REGISTRATION_CLASS};
        QTask_TriggerQTaskEvent(to, DynCubeObj_GetRegisterQTaskEvent(), &reg);
    }
}

void AnimBlender_SetClearWhenFinished(QTask* blender, int32_t flag) {
    int32_t& flags = Get(blender)->tSource.nFlags;
    // Sets or clears only this one bit.
    flags = flag ? flags | ANIMBLENDER_CLEAR_WHEN_FINISHED : flags & ~ANIMBLENDER_CLEAR_WHEN_FINISHED;
}

void AnimBlender_SetAnimated(QTask* blender, const uint8_t* mask) {
    // A null mask means all bones.
    Get(blender)->tSource.pMask = mask ? mask : AnimController_abAllBones;
}
