/*
 * Builds and drives each human's skeletal animation from two layers of paired controllers. The
 * lower layer is two controllers cross-faded by one blender over every bone under "center". The
 * optional upper layer is two more controllers under "lower body", and a third blender fades it in
 * over the lower blender. Each change loads the idle controller of a pair and blends toward it, so
 * the active pointer flips between the two. Humans sharing a skeleton share one slot of bone masks
 * and damage parts, which is counted by users and freed after the last DeInit. Init must run
 * before any setter.
 */
#include "humans/humananim.h"

#include <cstring>
#include <initializer_list>

#include "foundation/ldebug.h"
#include "humans/human.h"
#include "models/animblender.h"
#include "models/animcontroller.h"
#include "models/bonedyncubeobj.h"
#include "models/hierarchy.h"
#include "models/modelobj.h"
#include "weapons/weaponmagicobj.h"
#include "weapons/weapontypeanim.h"

namespace {

// Upper body, where a bone is under no limb and not the head.
constexpr int32_t HUMANANIM_PART_UPPER_BODY = 12;
// Added to the human's own z in HumanAnim_GetWeaponPositionAndOrientation when no weapon task is
// found under the active controller.
constexpr double HUMANANIM_WEAPON_HEIGHT = 4096.0;

// One slot per skeleton the model layer can hold, so no choice of models fills it.
HumanAnimatedInfo HumanAnim_atAnimatedInfo[HIERARCHY_MAX_SKELETONS];

// The damage map, each entry overwriting its sub-hierarchy.
struct PartBone {
    const char* zBone;
    int32_t nPart;
};
// Order matters, because each entry marks its bone's whole sub-hierarchy. "center" first gives
// every bone 12, then later entries overwrite deeper subtrees. For the left arm, "upper left arm"
// sets the arm, forearm and hand to 11, "lower left arm" then sets the forearm and hand to 10, and
// "left hand" leaves only the hand at 9.
const PartBone HumanAnim_atPartBones[] = {
    {"center", 12},        {"head", 16},           {"upper left arm", 11}, {"lower left arm", 10},
    {"left hand", 9},      {"upper right arm", 5}, {"lower right arm", 4}, {"right hand", 3},
    {"upper left leg", 8}, {"lower left leg", 7},  {"left foot", 6},       {"upper right leg", 2},
    {"lower right leg", 1}, {"right foot", 0},
};

HumanAnim* AnimOf(QTask* human) { return &Human_Get(human)->tAnim; }

// Truncates toward zero, so a blend time shorter than one tick gives 0 ticks, an instant cut.
int32_t BlendTicks(float seconds) { return static_cast<int32_t>(seconds * static_cast<float>(ANIM_TICKS_PER_SECOND)); }

// A linear scan by pointer. A null skeleton returns null at once, so it can never match a free
// slot, whose ptHierarchy is also null.
HumanAnimatedInfo* SlotOf(Hierarchy* skeleton) {
    if (!skeleton) return nullptr;
    for (HumanAnimatedInfo& slot : HumanAnim_atAnimatedInfo)
        if (slot.ptHierarchy == skeleton) return &slot;
    return nullptr;
}

// The mask is cleared first, so afterwards only the bone and its descendants are set.
void MarkFrom(Hierarchy* skeleton, int32_t bone, uint8_t* mask) {
    std::memset(mask, 0, HUMANANIM_NUM_BONES);
    Hierarchy_MarkSubHierarchy(Hierarchy_GetTopology(skeleton), bone, mask);
}

// Whether task is one of the human's descendants still (the tree deletes the
// children before the human's own delete runs).
bool IsDescendant(const QTask* root, const QTask* task, int32_t depth) {
    // Depth bounds the recursion: a call with depth 3 searches the human's children, grandchildren
    // and great-grandchildren, which covers controllers nested beneath blenders.
    if (!task || depth <= 0) return false;
    for (QTask* child = QTask_GetFirstChild(root); child; child = QTask_GetNextSibling(child))
        if (child == task || IsDescendant(child, task, depth - 1)) return true;
    return false;
}

// The animation of a state: the state's id in the weapon's set, else "stand" with no id.
Anim* AnimationOfState(QTask* human, int32_t state, int32_t* id) {
    // The state indexes ptStateAnimData without a bound check, so every caller checks IsKnownState
    // first.
    Human* h = Human_Get(human);
    *id = -1;
    // The id stays -1 on the "stand" path, so IsBackwards is false there.
    WeaponTypeAnim* set = Human_GetWeaponTypeAnimPtr(human);
    if (set && h->ptStateAnimData) {
        *id = h->ptStateAnimData[state];
        return WeaponTypeAnim_GetAnim(set, *id);
    }
    return Hierarchy_GetAnim(Human_GetHierarchy(human), "stand");
}

bool IsBackwards(int32_t id) { return id == HUMANANIM_ID_BACKWARDS_A || id == HUMANANIM_ID_BACKWARDS_B; }

// Each body's table has its own length (the soldier's is longer than a player's).
bool IsKnownState(QTask* human, int32_t state) {
    const Human* h = Human_Get(human);
    // Without a table, the fixed count of HUMANANIM_NUM_STATES is used as the bound.
    const int32_t count = h->ptStateAnimData ? h->nStateAnimDataCount : HUMANANIM_NUM_STATES;
    return state >= 0 && state < count;
}

// Does nothing while no upper animation plays.
void SuppressSharedTriggers(HumanAnim* a) {
    if (!a->ptActiveUpperController) return;
    const Anim* lower = a->ptActiveLowerController ? AnimController_Get(a->ptActiveLowerController)->ptAnim : nullptr;
    const Anim* upper = AnimController_Get(a->ptActiveUpperController)->ptAnim;
    // When both layers play the very same Anim, the upper controller's triggers are suppressed, so
    // only the lower controller raises that animation's triggers. Otherwise they are re-enabled.
    AnimController_SetSuppressTriggers(a->ptActiveUpperController, lower && lower == upper ? 1 : 0);
}

}  // namespace

QTask* HumanAnim_Init(QTask* human, int32_t isUpperLayer) {
    HumanAnim* a = AnimOf(human);
    Hierarchy* skeleton = Human_GetHierarchy(human);
    // Clearing this makes the dead-body bone lines be looked up again for the new skeleton.
    a->ptBoneLineSkeleton = nullptr;  // a new model: look its bones up again
    a->nCenterBone = Hierarchy_GetBone(skeleton, "center");
    a->nLowerBodyBone = Hierarchy_GetBone(skeleton, "lower body");
    a->nUpperBodyBone = Hierarchy_GetBone(skeleton, "upper body");
    a->nShouldersBone = Hierarchy_GetBone(skeleton, "shoulders");
    a->nHeadBone = Hierarchy_GetBone(skeleton, "head");

    // Only the first human of a skeleton fills the slot. Later users reuse its masks and damage
    // map and only raise the count.
    HumanAnimatedInfo* slot = HumanAnim_FindAnimatedInfo(skeleton);
    if (!slot->ptHierarchy) {
        slot->ptHierarchy = skeleton;
        slot->nUsers = 0;
        MarkFrom(skeleton, a->nCenterBone, slot->abWholeBody);
        MarkFrom(skeleton, a->nLowerBodyBone, slot->abUpperLayer);
        std::memset(slot->anDamagePart, 0, sizeof slot->anDamagePart);
        // This runs after ptHierarchy is set, because HumanAnim_SetDamagePart finds the slot
        // through SlotOf and would ignore an unclaimed one.
        for (const PartBone& p : HumanAnim_atPartBones) HumanAnim_SetDamagePart(skeleton, p.zBone, p.nPart);
    }
    ++slot->nUsers;

    // Both lower controllers and the lower blender animate every bone under "center" through
    // abWholeBody.
    QTask* lowerA = AnimController_New(human, skeleton);
    QTask* lowerB = AnimController_New(human, skeleton);
    a->aptLowerController[0] = lowerA;
    a->aptLowerController[1] = lowerB;
    a->ptLowerBlender = AnimBlender_New(human, lowerA, lowerB);
    // The incoming controller does not step itself. HumanAnim_SetAnimation keeps this rule: the
    // outgoing controller is switched to auto-step while it fades out, and the new active one is
    // switched off and driven by HumanAnim_UpdateAnim.
    AnimController_SetAutoStep(lowerB, 0);
    AnimBlender_SetAnimated(a->ptLowerBlender, slot->abWholeBody);
    // Once its blend completes the blender clears itself, so a finished cross-fade leaves only the
    // target's pose.
    AnimBlender_SetClearWhenFinished(a->ptLowerBlender, 1);

    a->isUpperLayer = isUpperLayer;
    a->aptUpperController[0] = a->aptUpperController[1] = nullptr;
    a->ptUpperBlender = a->ptBlender = nullptr;
    // The upper controllers animate only the bones under "lower body". ptBlender goes from the
    // upper blender to the lower one, so upper-body poses are mixed over the whole-body pose.
    if (isUpperLayer) {
        for (QTask*& upper : a->aptUpperController) {
            upper = AnimController_New(human, skeleton);
            AnimController_SetAnimated(upper, slot->abUpperLayer);
        }
        a->ptUpperBlender = AnimBlender_New(human, a->aptUpperController[0], a->aptUpperController[1]);
        a->ptBlender = AnimBlender_New(human, a->ptUpperBlender, a->ptLowerBlender);
        AnimBlender_SetClearWhenFinished(a->ptUpperBlender, 1);
        AnimBlender_SetAnimated(a->ptUpperBlender, slot->abUpperLayer);
        AnimBlender_SetAnimated(a->ptBlender, slot->abWholeBody);
    }
    a->ptActiveUpperController = nullptr;
    a->ptActiveLowerController = lowerA;
    // -1 means no state set yet, which is what the state setters return when they reject a state
    // before any has been applied.
    a->nLowerLayerState = a->nUpperLayerState = -1;
    return human;
}

void HumanAnim_DeInit(QTask* human) {
    HumanAnim* a = AnimOf(human);
    // Only a record that was built holds a user of its skeleton's slot.
    if (a->aptLowerController[0]) {
        // Only a human that ran Init gets here, and the count is floored at zero. When it drops to
        // zero, the slot is freed for any other skeleton.
        if (HumanAnimatedInfo* slot = SlotOf(Human_GetHierarchy(human)); slot && --slot->nUsers <= 0) {
            slot->nUsers = 0;
            slot->ptHierarchy = nullptr;
        }
    }
    // Leaves first: a blender takes its sources with it.
    QTask* parts[] = {a->aptLowerController[0], a->aptLowerController[1], a->aptUpperController[0],
                      a->aptUpperController[1], a->ptLowerBlender,        a->ptUpperBlender,
                      a->ptBlender};
    // The descendant check skips any task the task tree has already deleted, so each part is
    // deleted at most once by this loop.
    for (QTask* part : parts)
        if (IsDescendant(human, part, 3)) QTask_Delete(part);
    a->ptActiveLowerController = a->ptActiveUpperController = nullptr;
    a->aptLowerController[0] = a->aptLowerController[1] = nullptr;
    a->aptUpperController[0] = a->aptUpperController[1] = nullptr;
    a->ptLowerBlender = a->ptUpperBlender = a->ptBlender = nullptr;
    a->nHeadBone = a->nCenterBone = a->nLowerBodyBone = a->nShouldersBone = -1;
    a->ptBoneLineSkeleton = nullptr;
}

void HumanAnim_SetAnimation(QTask* human, Anim* anim, int32_t startTime, float blendTime) {
    HumanAnim* a = AnimOf(human);
    QTask* active = a->ptActiveLowerController;
    // This is null before Init and after DeInit, so setting an animation then does nothing.
    if (!active) return;
    AnimController_SetAutoStep(active, 1);
    // The outgoing controller keeps playing for the blend but its triggers are silenced, while the
    // incoming one raises them.
    AnimController_SetSuppressTriggers(active, 1);
    QTask* target = nullptr;
    if (active == a->aptLowerController[0]) target = a->aptLowerController[1];
    else if (active == a->aptLowerController[1]) target = a->aptLowerController[0];
    else LDebug_Fatal("Human animcontroller is invalid");
    AnimController_SetSuppressTriggers(target, 0);
    AnimController_SetAnimationAndTime(target, anim, startTime);
    AnimBlender_Blend(a->ptLowerBlender, active, target, BlendTicks(blendTime));
    a->ptActiveLowerController = target;
    AnimController_SetAutoStep(target, 0);
}

// Returns the state applied, or the previous lower state (-1 if none) when the state is out of the
// table or the layer is not built.
int32_t HumanAnim_SetAnimationAndTimeFromState(QTask* human, int32_t state, int32_t startTime, float blendTime) {
    HumanAnim* a = AnimOf(human);
    // Remote players send state numbers: one outside the table changes nothing.
    if (!IsKnownState(human, state) || !a->ptActiveLowerController) return a->nLowerLayerState;
    int32_t id;
    Anim* anim = AnimationOfState(human, state, &id);
    if (IsBackwards(id)) {
        // A backwards animation starts mirrored from its end. With a total time of 1000 and a
        // start time of 200, it loads at 800, then the step is negated.
        const int32_t total = anim ? anim->nTotalTime : 0;
        HumanAnim_SetAnimation(human, anim, total - startTime, blendTime);
        // This runs after HumanAnim_SetAnimation has flipped the active pointer, so it scales the
        // newly loaded controller.
        AnimController_ScaleAnimationTimeStep(a->ptActiveLowerController, -1.0f);
    } else {
        HumanAnim_SetAnimation(human, anim, startTime, blendTime);
    }
    a->nLowerLayerState = state;
    return state;
}

// Unlike the timed setter, the state is recorded before the animation is chosen, and the start
// time is the animation's total time, so it begins on its last frame.
void HumanAnim_SetAnimationAtEndFromState(QTask* human, int32_t state, float blendTime) {
    HumanAnim* a = AnimOf(human);
    if (!IsKnownState(human, state) || !a->ptActiveLowerController) return;
    a->nLowerLayerState = state;
    int32_t id;
    Anim* anim = AnimationOfState(human, state, &id);
    HumanAnim_SetAnimation(human, anim, anim ? anim->nTotalTime : 0, blendTime);
}

void HumanAnim_SetUpperBodyAnimationFromHeader(QTask* human, Anim* anim, int32_t startTime, float blendTime) {
    HumanAnim* a = AnimOf(human);
    // With no upper layer built (isUpperLayer 0), upper-body requests are ignored.
    if (!a->ptUpperBlender) return;
    QTask* upperA = a->aptUpperController[0];
    QTask* upperB = a->aptUpperController[1];
    const int32_t ticks = BlendTicks(blendTime);
    // An upper animation is already showing, so this cross-fades inside the upper pair, with the
    // same flip of active controllers as the lower layer.
    if (a->ptActiveUpperController) {
        QTask* from = a->ptActiveUpperController == upperA ? upperA : upperB;
        QTask* to = from == upperA ? upperB : upperA;
        AnimController_SetSuppressTriggers(from, 1);
        AnimController_SetAnimationAndTime(to, anim, startTime);
        AnimBlender_Blend(a->ptUpperBlender, from, to, ticks);
        a->ptActiveUpperController = to;
    } else {
        AnimController_SetAnimationAndTime(upperA, anim, startTime);
        // On first use the upper blender is snapped to upperA with 0 ticks. The blend time is
        // spent instead on the top blender, fading from the lower pose to the upper one.
        AnimBlender_Blend(a->ptUpperBlender, upperB, upperA, 0);
        a->ptActiveUpperController = upperA;
        AnimBlender_Blend(a->ptBlender, a->ptLowerBlender, a->ptUpperBlender, ticks);
    }
    // Runs after either branch, so the trigger rule always matches the current pair of active
    // animations.
    SuppressSharedTriggers(a);
}

int32_t HumanAnim_SetUpperBodyAnimationAndTimeFromState(QTask* human, int32_t state, int32_t startTime,
                                                        float blendTime) {
    HumanAnim* a = AnimOf(human);
    if (!IsKnownState(human, state) || !a->ptUpperBlender) return a->nUpperLayerState;
    int32_t id;
    Anim* anim = AnimationOfState(human, state, &id);
    // Same mirrored start and negated step as the lower layer, applied to the upper controller
    // that has just become active.
    if (IsBackwards(id)) {
        const int32_t total = anim ? anim->nTotalTime : 0;
        HumanAnim_SetUpperBodyAnimationFromHeader(human, anim, total - startTime, blendTime);
        AnimController_ScaleAnimationTimeStep(a->ptActiveUpperController, -1.0f);
    } else {
        HumanAnim_SetUpperBodyAnimationFromHeader(human, anim, startTime, blendTime);
    }
    a->nUpperLayerState = state;
    return state;
}

void HumanAnim_SetUpperBodyAnimationAndTime(QTask* human, const char* name, int32_t startTime, float blendTime) {
    // A name the skeleton does not have changes nothing.
    if (Anim* anim = Hierarchy_GetAnim(Human_GetHierarchy(human), name))
        HumanAnim_SetUpperBodyAnimationFromHeader(human, anim, startTime, blendTime);
}

void HumanAnim_ClearUpperBodyAnimation(QTask* human, float blendTime) {
    HumanAnim* a = AnimOf(human);
    if (!a->ptActiveUpperController) return;
    // Fades the top blender back to the lower pose. nUpperLayerState is left as it was.
    AnimBlender_Blend(a->ptBlender, a->ptUpperBlender, a->ptLowerBlender, BlendTicks(blendTime));
    a->ptActiveUpperController = nullptr;
}

void HumanAnim_UpdateAnim(QTask* human) {
    // Only the lower active controller is stepped here, from its current time plus its own step.
    if (QTask* c = AnimOf(human)->ptActiveLowerController)
        AnimController_Step(c, AnimController_GetAnimationTime(c) + AnimController_Get(c)->nStep);
}

void HumanAnim_ScaleAnimationTimeStep(QTask* human, float factor) {
    if (QTask* c = AnimOf(human)->ptActiveLowerController) AnimController_ScaleAnimationTimeStep(c, factor);
}

int32_t HumanAnim_GetAnimationTotalTime(QTask* human) {
    QTask* c = AnimOf(human)->ptActiveLowerController;
    return c ? AnimController_GetAnimationTotalTime(c) : 0;
}

float HumanAnim_GetAnimationTimeFactor(QTask* human) {
    QTask* c = AnimOf(human)->ptActiveLowerController;
    return c ? AnimController_GetAnimationTimeFactor(c) : 0.0f;
}

int32_t HumanAnim_GetFlags(QTask* human) {
    QTask* c = AnimOf(human)->ptActiveLowerController;
    return c ? AnimController_GetFlags(c) : ANIMCONTROLLER_NO_ANIMATION;
}

int32_t HumanAnim_GetUpperBodyFlags(QTask* human) {
    QTask* c = AnimOf(human)->ptActiveUpperController;
    return c ? AnimController_GetFlags(c) : ANIMCONTROLLER_NO_ANIMATION;
}

int32_t HumanAnim_IsBlendFinished(QTask* human) {
    const HumanAnim* a = AnimOf(human);
    // Starts with the finished bit set and ANDs in each built blender's flags. If the lower blend
    // is done but the upper is not, the bit is cleared and the result is 0.
    int32_t finished = ANIMBLENDER_FINISHED;
    for (QTask* blender : {a->ptLowerBlender, a->ptUpperBlender, a->ptBlender})
        if (blender) finished &= AnimSource_Get(blender)->nFlags;
    return finished & ANIMBLENDER_FINISHED;
}

const char* HumanAnim_GetActiveAnimation(QTask* human) {
    QTask* c = AnimOf(human)->ptActiveLowerController;
    return c ? AnimController_GetActiveAnimation(c) : nullptr;
}

const char* HumanAnim_GetActiveUpperBodyAnimation(QTask* human) {
    QTask* c = AnimOf(human)->ptActiveUpperController;
    return c ? AnimController_GetActiveAnimation(c) : nullptr;
}

int32_t HumanAnim_IsAnimationFinished(QTask* human) {
    // Reports the lower active controller reaching its end. With none, the flags come back as
    // ANIMCONTROLLER_NO_ANIMATION.
    return HumanAnim_GetFlags(human) & ANIMCONTROLLER_END_REACHED ? 1 : 0;
}

void HumanAnim_EnableUpperBodyRotation(QTask* human) { Human_Get(human)->isRotateUpperBody = 1; }
void HumanAnim_DisableUpperBodyRotation(QTask* human) { Human_Get(human)->isRotateUpperBody = 0; }

void HumanAnim_GetWeaponPositionAndOrientation(QTask* human, Real64x3* position, Real32x9* orientation) {
    // The hierarchy is updated first, so the positions read below match the current pose.
    BoneDynCubeObj_UpdateHierarchy(human);
    const HumanAnim* a = AnimOf(human);
    // The upper controller is preferred while an upper animation plays. The first child derived
    // from the weapon type ends the search.
    QTask* controller = a->ptActiveUpperController ? a->ptActiveUpperController : a->ptActiveLowerController;
    const QTaskType weaponType = WeaponMagicObj_GetQTaskType();
    QTask* weapon = nullptr;
    if (controller && weaponType != QTASK_TYPE_UNDEFINED)
        for (QTask* child = QTask_GetFirstChild(controller); child && !weapon; child = QTask_GetNextSibling(child))
            if (QTask_IsQTaskTypeDerived(child->nType, weaponType)) weapon = child;
    const ModelObj* m = ModelObj_Get(weapon ? weapon : human);
    *position = m->tDynCubeObj.tQObj.vPosition;
    *orientation = m->mOrientation;
    // The fallback is the human's own position raised by HUMANANIM_WEAPON_HEIGHT, with the human's
    // orientation.
    if (!weapon) position->z += HUMANANIM_WEAPON_HEIGHT;
}

HumanAnimatedInfo* HumanAnim_FindAnimatedInfo(Hierarchy* skeleton) {
    if (HumanAnimatedInfo* slot = SlotOf(skeleton)) return slot;
    // A skeleton already holding a slot gets it back; otherwise it gets the first free one.
    for (HumanAnimatedInfo& slot : HumanAnim_atAnimatedInfo)
        if (!slot.ptHierarchy) return &slot;
    // Unreached when the fatal call stops the program; the return only satisfies the signature.
    LDebug_Fatal("No more AnimatedInfo slots free in HumanAnim module");
    return nullptr;
}

void HumanAnim_SetDamagePart(Hierarchy* skeleton, const char* boneName, int32_t part) {
    HumanAnimatedInfo* slot = SlotOf(skeleton);
    if (!slot) return;
    // A skeleton without a slot is ignored, so the damage map can only be written after
    // HumanAnim_FindAnimatedInfo has claimed one.
    const int32_t bone = Hierarchy_GetBone(skeleton, boneName);
    uint8_t mask[HUMANANIM_NUM_BONES];
    MarkFrom(skeleton, bone, mask);
    for (int32_t i = 0; i < HUMANANIM_NUM_BONES; ++i)
        if (mask[i]) slot->anDamagePart[i] = part;
}

int32_t HumanAnim_GetDamagePart(Hierarchy* skeleton, int32_t bone) {
    const HumanAnimatedInfo* slot = SlotOf(skeleton);
    // Any bone outside the map, or a skeleton with no slot, counts as upper body.
    if (!slot || bone < 0 || bone >= HUMANANIM_NUM_BONES) return HUMANANIM_PART_UPPER_BODY;
    return slot->anDamagePart[bone];
}
