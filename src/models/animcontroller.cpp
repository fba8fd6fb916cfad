/*
 * Plays an animation on a bone-driven object. A controller task holds a cursor into the
 * animation's time-ordered event list. Stepping to a time walks that cursor, remembering the
 * latest root-translation key and each bone's latest rotation key, posing attached objects and
 * firing triggers for the events passed. The interpolate event then blends each remembered key
 * with its next key at the current time into the AnimSource targets, which point at the object's
 * bone records by default. Attach objects are created as children when an animation is set and
 * deleted whenever it is cleared, and the module's ticks per frame are copied into each
 * controller's step.
 */
#include "models/animcontroller.h"

#include <cmath>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "models/animtrigger.h"
#include "models/attach.h"
#include "models/bonedyncubeobj.h"
#include "models/hierarchy.h"
#include "models/magicobj.h"
#include "models/modelobj.h"
#include "models/mtpmodel.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"

// Set only while children interpolate, so their handlers can read the controller's time and
// animation; the animation pointer is null at all other times.
int32_t AnimController_nTime = 0;
const Anim* AnimController_ptInterpolatingAnim = nullptr;

namespace {

struct AnimControllerModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    // Ticks per frame at 30 frames a second, until AnimController_SetFPS changes it.
    int32_t nTicksPerFrame = ANIM_TICKS_PER_SECOND / 30;
};
AnimControllerModule AnimController_t;

AnimController* Get(QTask* task) { return AnimController_Get(task); }

// Non-finite values count 0.
float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

// The n-th model-object child (other children are not counted).
QTask* ModelObjChild(QTask* controller, int32_t n) {
    // Only children derived from the model-object type count: with children [other, model, model],
    // n = 1 returns the third child.
    const QTaskType modelObj = ModelObj_GetQTaskType();
    for (QTask* child = QTask_GetFirstChild(controller); child; child = QTask_GetNextSibling(child)) {
        if (!QTask_IsQTaskTypeDerived(child->nType, modelObj)) continue;
        if (n-- == 0) return child;
    }
    return nullptr;
}

void AttachPose(AnimController* c, const AnimEvent* e) {
    // The event's index picks the model-object child; a missing child leaves the event without
    // effect.
    QTask* child = ModelObjChild(&c->tSource.tTask, AnimEvent_GetIndex(e));
    if (!child) return;
    ModelObj* m = ModelObj_Get(child);
    m->tAttach.nBone = AnimEvent_GetBone(e);
    m->vRelativePosition = AnimEvent_GetAttachPosition(e);
    m->mRelativeOrientation = AnimEvent_GetAttachOrientation(e);
    // The nearest ancestor answering "Attach" fills the parent side of the link.
    QTask_TriggerQTaskEventParent(child, Attach_GetAttachEvent(), &m->tAttach);
}

// Consumes events from `start` while their time is at most `limit` (below it
// when `isBelow`); returns the first event left (an end event stays).
const AnimEvent* Walk(AnimController* c, const AnimEvent* start, int32_t limit, bool isBelow) {
    const AnimEvent* e = start;
    while (e) {
        const uint8_t kind = AnimEvent_GetKind(e);
        if (kind == ANIMEVENT_END) break;
        const int32_t time = AnimEvent_GetTime(e);
        // With isBelow the walk stops before events at the limit, leaving them unconsumed for
        // Seek; without it, events at exactly the limit are consumed.
        if (isBelow ? time >= limit : time > limit) break;
        // Kinds 0, 2, 5, 7 and triggers pass without effect here, since FireRange fires triggers
        // over the events the walk passed; any other kind stops the program.
        switch (kind) {
            case ANIMEVENT_ROOT_TRANSLATION: c->ptRootKey = e; break;
            case ANIMEVENT_BONE_ROTATION: {
                const int32_t bone = AnimEvent_GetIndex(e);
                // Rotation keys for bones past the key array are dropped.
                if (bone < c->nKeys) c->aptKeys[bone] = e;
                break;
            }
            case ANIMEVENT_ATTACH_POSE: AttachPose(c, e); break;
            case 0:
            case 2:
            case 5:
            case ANIMEVENT_TRIGGER:
            case 7: break;
            default: LDebug_Fatal("Unknown animation event encountered");
        }
        e = AnimEvent_GetFollowing(e);
    }
    return e;
}

void FireOne(AnimController* c, const AnimEvent* e) {
    QTask* object = c->tSource.ptObject;
    const int32_t bone = AnimEvent_GetBone(e);
    Real64x3 position{};
    // A negative bone fires at the object's position. Otherwise the trigger fires at the bone's
    // position plus the trigger offset turned by the bone's orientation.
    if (bone < 0) {
        position = QObj_Get(object)->vPosition;
    } else {
        // A bone past the mask or the skeleton is not driven by this controller.
        if (bone >= ANIM_MASK_SIZE || bone >= c->nKeys || !c->tSource.pMask[bone]) return;
        BoneDynCubeObj_GetBonePosition(object, &position, bone);
        Real32x9 orientation;
        BoneDynCubeObj_GetBoneOrientation(object, &orientation, bone);
        const Real32x3 offset = AnimEvent_GetTriggerOffset(e);
        Real32x3 turned;
        Real32x9_MulReal32x3(&turned, &orientation, &offset);
        position.x += turned.x;
        position.y += turned.y;
        position.z += turned.z;
    }
    AnimTrigger_Trigger(AnimEvent_GetTriggerId(e), object, &position);
}

// Fires the triggers from `start` up to (not including) `end`, null: the end.
void FireRange(AnimController* c, const AnimEvent* start, const AnimEvent* end) {
    // Only trigger events fire, in list order; an end event stops the range, and a null end runs
    // up to it.
    for (const AnimEvent* e = start; e && e != end; e = AnimEvent_GetFollowing(e)) {
        const uint8_t kind = AnimEvent_GetKind(e);
        if (kind == ANIMEVENT_END) break;
        if (kind == ANIMEVENT_TRIGGER) FireOne(c, e);
    }
}

void Seek(AnimController* c, int32_t time) {
    // Walks from the first event so every event before `time` is consumed, without firing
    // triggers. nTime becomes time - 1 to match, so the next step sees `time` as ahead and
    // consumes the events at it.
    if (!c->ptAnim) return;
    c->ptCurrent = Walk(c, Anim_GetFirstEvent(c->ptAnim), time, true);
    c->nTime = time - 1;
}

void CreateAttachObjects(AnimController* c) {
    QTask* self = &c->tSource.tTask;
    QTask* object = c->tSource.ptObject;
    const Anim* anim = c->ptAnim;
    // Objects without a LOD model get no attach objects.
    if (!ModelObj_Get(object)->ptLODVirModel) return;
    // Attach objects are registered only while the controller is registered and the
    // no-registration flag is clear.
    const int32_t isRegister =
        c->isRegistered && !(c->tSource.nFlags & ANIMCONTROLLER_NO_ATTACH_REGISTRATION) ? 1 : 0;
    for (int32_t i = 0; i < anim->nAttach; ++i) {
        const int32_t bone = Anim_GetAttachBone(anim, i);
        // Bone -1 means not tied to a bone and is always created; any other bone is created only
        // when it lies in the mask's range and is set in it.
        if (bone != -1 && (bone < 0 || bone >= ANIM_MASK_SIZE || !c->tSource.pMask[bone])) continue;
        AttachObject point;
        static_assert(sizeof point == ANIM_ATTACH_POINT_SIZE);
        // The attach point is copied into a local whose size the static_assert ties to the
        // animation's record size.
        std::memcpy(&point, Anim_GetAttachPoint(anim, i), sizeof point);
        QTask* part = ModelObj_CreateAttachObject(object, self, object, &point, 0, isRegister);
        // Model-object parts get the attach keyframes that their own interpolation reads.
        if (part && QTask_IsQTaskTypeDerived(part->nType, ModelObj_GetQTaskType()))
            ModelObj_Get(part)->tAttach.ptKeyframes = const_cast<AnimEvent*>(Anim_GetAttachFirstKey(anim, i));
    }
}

// Position of time between key k and its next key m, 0 at k and 1 at m: keys at 100 and 200 with
// time 150 give 0.5, and keys at the same time give 0, holding k.
float Fraction(int32_t time, const AnimEvent* k, const AnimEvent* m) {
    const int32_t span = AnimEvent_GetTime(m) - AnimEvent_GetTime(k);
    if (span <= 0) return 0.0f;
    return static_cast<float>(time - AnimEvent_GetTime(k)) / static_cast<float>(span);
}

void* AnimController_RunHandler(QTask* task) {
    AnimController* c = Get(task);
    // Auto-stepping advances by nStep per run; the step may be negative to play backward, and Step
    // handles the wrap or clamp.
    if (c->tSource.nFlags & ANIMCONTROLLER_AUTO_STEP) AnimController_Step(task, c->nTime + c->nStep);
    return nullptr;
}

void* AnimController_DeleteHandler(QTask* task) {
    AnimController* c = Get(task);
    AnimController_ClearAnimation(task);
    // Undoes the source count the create handler added to the object.
    if (c->tSource.ptObject) --BoneDynCubeObj_Get(c->tSource.ptObject)->nSources;
    if (c->aptKeys) Mem_DeAlloc(c->aptKeys);
    c->aptKeys = nullptr;
    c->nKeys = 0;
    return nullptr;
}

void* AnimController_UpdateAttachmentHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, Attach_GetUpdateAttachmentEvent());
    return nullptr;
}

void* AnimController_InterpolateHandler(QTask* task) {
    // Writes the root offset and bone rotations at nTime from the keys the last step left in
    // place.
    AnimController* c = Get(task);
    const Anim* anim = c->ptAnim;
    if (!anim) return nullptr;
    AnimSource& s = c->tSource;
    // Ignoring translation pins the root at zero; with no root key yet, the root is left as it is.
    if (s.nFlags & ANIMCONTROLLER_IGNORE_TRANSLATION) {
        *s.ptRoot = Real32x3{0, 0, 0};
    } else if (const AnimEvent* k = c->ptRootKey) {
        Real32x3 at = AnimEvent_GetRootOffset(k);
        if (const AnimEvent* m = AnimEvent_GetNext(anim, k)) {
            const float f = Fraction(c->nTime, k, m);
            const Real32x3 to = AnimEvent_GetRootOffset(m);
            at.x += (to.x - at.x) * f;
            at.y += (to.y - at.y) * f;
            at.z += (to.z - at.z) * f;
        }
        *s.ptRoot = at;
    }
    // Bones beyond the animation's animated count or the key array are not written.
    int32_t count = anim->nAnimatedBones < c->nKeys ? anim->nAnimatedBones : c->nKeys;
    // Straight under the object the targets follow its bone records, which a
    // change of model reallocates.
    if (task->ptParent == s.ptObject) {
        BoneDynCubeObj* o = BoneDynCubeObj_Get(s.ptObject);
        s.ptBones = o->atBones;
        if (o->nBones < count) count = o->nBones;
    }
    if (s.ptBones) {
        // With SQUAD off each bone is a plain SLERP. With it on, the SLERP of the keys and the
        // SLERP of the tangents are blended by 2f(1 - f), which is 0 at both keys and 0.5 halfway,
        // so the curve still passes through each key.
        const bool squad = (s.nFlags & ANIMCONTROLLER_SQUAD) != 0;
        for (int32_t i = 0; i < count; ++i) {
            const AnimEvent* k = c->aptKeys[i];
            if (!s.pMask[i] || !k) continue;
            Quat32& out = s.ptBones[i].qRotation;
            const AnimEvent* m = AnimEvent_GetNext(anim, k);
            // A bone's last key has no next key and is held.
            if (!m) {
                out = AnimEvent_GetRotation(k);
                continue;
            }
            const float f = Fraction(c->nTime, k, m);
            const Quat32 a = AnimEvent_GetRotation(k);
            const Quat32 b = AnimEvent_GetRotation(m);
            if (!squad) {
                Quat32_SLERP(&out, &a, &b, f);
                continue;
            }
            const Quat32 ta = AnimEvent_GetOutTangent(k);
            const Quat32 tb = AnimEvent_GetInTangent(m);
            Quat32 q1, q2;
            Quat32_SLERP(&q1, &a, &b, f);
            Quat32_SLERP(&q2, &ta, &tb, f);
            Quat32_SLERP(&out, &q1, &q2, 2.0f * f * (1.0f - f));
        }
    }
    AnimController_nTime = c->nTime;
    AnimController_ptInterpolatingAnim = anim;
    const QTaskEvent interpolate = BoneDynCubeObj_GetInterpolateQTaskEvent();
    // Children are paired with attach entries by position: child n interpolates only when attach
    // entry n has keyframes.
    int32_t n = 0;
    for (QTask* child = QTask_GetFirstChild(task); child; child = QTask_GetNextSibling(child), ++n)
        if (n < anim->nAttach && Anim_GetAttachFirstKey(anim, n))
            QTask_TriggerQTaskEventNoContext(child, interpolate);
    AnimController_ptInterpolatingAnim = nullptr;
    return nullptr;
}

void* AnimController_CreateHandler(QTask* task, void* context) {
    // Sizes the per-bone key array from the hierarchy's bone count, zero with no hierarchy. The
    // source points at the object's dirty flag, bone records and root offset. The controller
    // starts auto-stepping and registered, with every bone animated and no animation, and counts
    // as one of the object's sources.
    const auto* record = static_cast<const AnimControllerCreateRecord*>(context);
    AnimController* c = Get(task);
    BoneDynCubeObj* o = BoneDynCubeObj_Get(record->ptObject);
    c->ptHierarchy = record->ptHierarchy;
    c->nKeys = record->ptHierarchy ? Hierarchy_GetNumBones(Hierarchy_GetTopology(record->ptHierarchy)) : 0;
    c->aptKeys = nullptr;
    if (c->nKeys > 0) {
        c->aptKeys = static_cast<const AnimEvent**>(Mem_Alloc(sizeof(AnimEvent*) * static_cast<size_t>(c->nKeys)));
        for (int32_t i = 0; i < c->nKeys; ++i) c->aptKeys[i] = nullptr;
    }
    c->ptRootKey = nullptr;
    c->tSource.ptObject = record->ptObject;
    c->tSource.nFlags = ANIMCONTROLLER_AUTO_STEP;
    c->tSource.pMask = AnimController_abAllBones;
    c->tSource.pDirty = &o->isDirty;
    c->tSource.ptBones = o->atBones;
    c->tSource.ptRoot = &o->vRootOffset;
    c->isRegistered = 1;
    c->ptAnim = nullptr;
    c->ptCurrent = nullptr;
    c->nTime = 0;
    c->nStep = AnimController_t.nTicksPerFrame;
    ++o->nSources;
    AnimController_ClearAnimation(task);
    return nullptr;
}

void* AnimController_MagicObjEnterEventHandler(QTask* task, void* context) {
    QTask_TriggerQTaskEventChildren(task, MagicObj_GetMagicObjEnterEvent(), context);
    return nullptr;
}

void* AnimController_RemoveHandler(QTask* task, void* context) {
    Get(task)->isRegistered = 0;
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRemoveQTaskEvent(), context);
    return nullptr;
}

void* AnimController_RegisterHandler(QTask* task, void* context) {
    Get(task)->isRegistered = 1;
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRegisterQTaskEvent(), context);
    return nullptr;
}

void SetFlag(QTask* controller, int32_t bit, int32_t on) {
    int32_t& flags = Get(controller)->tSource.nFlags;
    flags = on ? flags | bit : flags & ~bit;
}

}  // namespace

// 256 listed entries, all 1: the default mask that animates every bone, also restored by
// SetAnimated with a null mask.
const uint8_t AnimController_abAllBones[ANIM_MASK_SIZE] = {
#define ONES16 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
    ONES16, ONES16, ONES16, ONES16, ONES16, ONES16, ONES16, ONES16,
    ONES16, ONES16, ONES16, ONES16, ONES16, ONES16, ONES16, ONES16,
#undef ONES16
};

// Registers the task type and links its handlers; the tick rate is reset to 30 frames a second.
void AnimController_Open() {
    AnimControllerModule& t = AnimController_t;
    const QTaskType type = t.eQTaskType =
        QTask_NewQTaskType("AnimController", sizeof(AnimController), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, AnimController_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, AnimController_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Attach_GetUpdateAttachmentEvent(),
                                           AnimController_UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, BoneDynCubeObj_GetInterpolateQTaskEvent(),
                                           AnimController_InterpolateHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, AnimController_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetMagicObjEnterEvent(), AnimController_MagicObjEnterEventHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRemoveQTaskEvent(), AnimController_RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRegisterQTaskEvent(), AnimController_RegisterHandler);
    t.nTicksPerFrame = ANIM_TICKS_PER_SECOND / 30;
}

void AnimController_Close() {
    // Resetting the module makes AnimController_GetQTaskType report an undefined type until Open
    // runs again.
    QTask_DeleteQTaskType(AnimController_t.eQTaskType);
    AnimController_t = AnimControllerModule{};
}

QTaskType AnimController_GetQTaskType() { return AnimController_t.eQTaskType; }

QTask* AnimController_New(QTask* owner, Hierarchy* hierarchy) {
    // The owner is both the parent task and the object whose bones the controller drives.
    AnimControllerCreateRecord record{owner, hierarchy};
    return QTask_NewFn(owner, AnimController_t.eQTaskType, &record);
}

void AnimController_SetAnimationAndTime(QTask* controller, Anim* animation, int32_t time) {
    AnimController* c = Get(controller);
    // Any previous animation and its attach objects are cleared first, so a null or rejected
    // animation leaves the controller empty.
    AnimController_ClearAnimation(controller);
    if (!animation) return;
    // Its rotation keys would index past the per-bone keys of another skeleton.
    if (animation->ptHierarchy != c->ptHierarchy) {
        LDebug_Warning("AnimController_SetAnimationAndTime(): animation \"%s\" is not of the controller's skeleton",
                       animation->zName ? animation->zName : "");
        return;
    }
    c->ptAnim = animation;
    // The animation's own repeat setting replaces the controller's.
    SetFlag(controller, ANIMCONTROLLER_REPEAT, animation->isRepeat);
    c->tSource.nFlags &= ~ANIMCONTROLLER_NO_ANIMATION;
    c->nTime = -1;
    c->nStep = AnimController_t.nTicksPerFrame;
    c->ptCurrent = Anim_GetFirstEvent(animation);
    c->ptRootKey = nullptr;
    CreateAttachObjects(c);
    const int32_t total = animation->nTotalTime;
    // A negative total from a broken file would divide by zero here.
    const int64_t span = static_cast<int64_t>(total) + 1;
    // The start time wraps by total + 1, so every time from 0 to total is reachable: total 100
    // with time 250 gives 48.
    const int32_t t = span > 0 ? static_cast<int32_t>(time % span) : 0;
    // Seek consumes the events before t - 1, and the step then walks to t. Unless triggers are
    // suppressed, this fires the triggers at t - 1 and t.
    Seek(c, t - 1);
    AnimController_Step(controller, t);
    // Starting at the total makes the step report the end; a fresh start clears that flag.
    c->tSource.nFlags &= ~ANIMCONTROLLER_END_REACHED;
}

void AnimController_ClearAnimation(QTask* controller) {
    // Deletes every child, which are the attach objects, and marks the controller as having no
    // animation; the key array is kept.
    AnimController* c = Get(controller);
    c->ptAnim = nullptr;
    c->ptCurrent = nullptr;
    c->tSource.nFlags |= ANIMCONTROLLER_NO_ANIMATION;
    while (QTask* child = QTask_GetFirstChild(controller)) QTask_Delete(child);
}

void AnimController_Step(QTask* controller, int32_t t) {
    // Moves the cursor to time t and fires the triggers passed. With repeat, times outside the
    // animation wrap and also fire the events crossed at the seam; without it they clamp.
    AnimController* c = Get(controller);
    const Anim* anim = c->ptAnim;
    if (!anim) return;
    AnimSource& s = c->tSource;
    const int32_t total = anim->nTotalTime;
    // An empty animation has no time to wrap in.
    const bool repeat = (s.nFlags & ANIMCONTROLLER_REPEAT) && total > 0;
    const AnimEvent* first = Anim_GetFirstEvent(anim);
    bool hasWrap = false;
    const AnimEvent* wrapStart = nullptr;
    const AnimEvent* wrapEnd = nullptr;
    // Before the start with repeat, the time wraps to the end side: total 100 with t = -5 gives
    // 95. The events from the first up to the old cursor are queued to fire. nTime is set past the
    // end so the walk below restarts from the first event, and the backward firing then covers the
    // new cursor to the end. Without repeat the time stops at 0.
    if (t < 0) {
        s.nFlags |= ANIMCONTROLLER_END_REACHED;
        if (repeat) {
            t = t % total + total;
            hasWrap = true;
            wrapStart = first;
            wrapEnd = c->ptCurrent;
            c->nTime = total + 1;
            c->ptCurrent = nullptr;
        } else {
            t = 0;
        }
    } else if (t >= total) {
        s.nFlags |= ANIMCONTROLLER_END_REACHED;
        if (repeat) {
            t = t % total;
            hasWrap = true;
            wrapStart = c->ptCurrent;
            wrapEnd = nullptr;
            c->nTime = -1;
            c->ptCurrent = first;
        } else {
            t = total;
        }
    }
    // No time change and no wrap leaves nothing to walk or fire.
    if (t == c->nTime && !hasWrap) return;
    const bool back = t < c->nTime;
    const AnimEvent* oldCurrent = c->ptCurrent;
    if (t != c->nTime) {
        // Going back, the walk restarts at the first event, since the cursor only moves forward.
        const AnimEvent* walkStart = back ? first : c->ptCurrent;
        *s.pDirty = 1;
        c->ptCurrent = Walk(c, walkStart, t, false);
        c->nTime = t;
    }
    // Suppressed triggers still let the cursor and time move.
    if (s.nFlags & ANIMCONTROLLER_SUPPRESS_TRIGGERS) return;
    if (hasWrap) FireRange(c, wrapStart, wrapEnd);
    if (oldCurrent == c->ptCurrent) return;
    // Going back, the triggers between the new and the old cursor fire, still in list order.
    if (back) FireRange(c, c->ptCurrent, oldCurrent);
    else FireRange(c, oldCurrent, c->ptCurrent);
}

void AnimController_StepParametric(QTask* controller, float fraction) {
    AnimController* c = Get(controller);
    if (!c->ptAnim) return;
    // Non-finite fractions count as 0 and negatives are raised to 0. A fraction of 0.5 of a
    // 300-tick animation steps to 150, and a fraction over 1 steps past the end, where Step wraps
    // or clamps.
    fraction = Finite(fraction);
    if (fraction < 0.0f) fraction = 0.0f;
    const double time = static_cast<double>(c->ptAnim->nTotalTime) * fraction;
    // Far past the end counts as the end's wrap of a huge time; keep it in range.
    AnimController_Step(controller, time > 2147483647.0 ? 2147483647 : static_cast<int32_t>(time));
}

void AnimController_SetLoop(QTask* controller, int32_t flag) { SetFlag(controller, ANIMCONTROLLER_REPEAT, flag); }
void AnimController_SetAutoStep(QTask* controller, int32_t flag) {
    SetFlag(controller, ANIMCONTROLLER_AUTO_STEP, flag);
}
void AnimController_SetSQUAD(QTask* controller, int32_t flag) { SetFlag(controller, ANIMCONTROLLER_SQUAD, flag); }
void AnimController_SetSuppressTriggers(QTask* controller, int32_t flag) {
    SetFlag(controller, ANIMCONTROLLER_SUPPRESS_TRIGGERS, flag);
}
void AnimController_SetIgnoreTranslation(QTask* controller, int32_t flag) {
    SetFlag(controller, ANIMCONTROLLER_IGNORE_TRANSLATION, flag);
}
void AnimController_DisableAttachObjectRegistration(QTask* controller, int32_t flag) {
    SetFlag(controller, ANIMCONTROLLER_NO_ATTACH_REGISTRATION, flag);
}
void AnimController_SetAnimated(QTask* controller, const uint8_t* mask) {
    Get(controller)->tSource.pMask = mask ? mask : AnimController_abAllBones;
}

void AnimController_SetFPS(int32_t framesPerSecond) {
    if (framesPerSecond < 1) return;  // keeps the previous rate
    // Only steps set later pick up the new rate: create, SetAnimationAndTime and
    // ScaleAnimationTimeStep copy it into nStep.
    AnimController_t.nTicksPerFrame = ANIM_TICKS_PER_SECOND / framesPerSecond;
}

int32_t AnimController_GetTicksPerFrame() { return AnimController_t.nTicksPerFrame; }

void AnimController_ScaleAnimationTimeStep(QTask* controller, float factor) {
    // A factor of -1 gives a step of minus one frame, so auto-stepping plays backward; a
    // non-finite factor gives 0, and the result saturates at the int32 range.
    const double step = static_cast<double>(AnimController_t.nTicksPerFrame) * Finite(factor);
    Get(controller)->nStep = step > 2147483647.0 ? 2147483647 : step < -2147483647.0 ? -2147483647
                                                                                      : static_cast<int32_t>(step);
}

int32_t AnimController_GetFlags(QTask* controller) { return Get(controller)->tSource.nFlags; }
int32_t AnimController_GetAnimationTime(QTask* controller) { return Get(controller)->nTime; }
const char* AnimController_GetActiveAnimation(QTask* controller) {
    const Anim* anim = Get(controller)->ptAnim;
    return anim ? anim->zName : nullptr;
}
int32_t AnimController_GetAnimationTotalTime(QTask* controller) {
    const Anim* anim = Get(controller)->ptAnim;
    return anim ? anim->nTotalTime : 0;
}
float AnimController_GetAnimationTimeFactor(QTask* controller) {
    AnimController* c = Get(controller);
    if (!c->ptAnim || c->ptAnim->nTotalTime == 0) return 0.0f;
    // Fraction of the animation played, e.g. nTime 150 of 300 gives 0.5; it is 0 when there is no
    // animation or its total is 0.
    return static_cast<float>(c->nTime) / static_cast<float>(c->ptAnim->nTotalTime);
}
