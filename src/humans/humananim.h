// Human animation: the two cross-faded layers (whole body and upper body) of
// every human's skeleton, the per-skeleton bone masks and the map from bones to
// the 17 damage parts.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct Anim;
struct Hierarchy;

// The body part record of the human: controllers and blenders are child tasks
// of the human.
// Bones the dead body's collision lines run between.
constexpr int32_t HUMANANIM_BONE_LINE_BONES = 12;

struct HumanAnim {
    QTask* ptActiveLowerController;
    QTask* ptActiveUpperController;  // null while no upper-body animation plays
    QTask* aptLowerController[2];
    QTask* aptUpperController[2];  // null without an upper layer
    QTask* ptLowerBlender;         // over the lower controllers, every bone under "center"
    QTask* ptUpperBlender;         // over the upper controllers, the bones under "lower body"
    QTask* ptBlender;              // combines the upper blender (from) and the lower blender (to)
    int32_t isUpperLayer;
    int32_t nLowerLayerState;  // -1 none
    int32_t nUpperLayerState;  // -1 none
    int32_t nHeadBone, nCenterBone, nLowerBodyBone, nUpperBodyBone, nShouldersBone;
    // The dead body's collision-line bones (-1: not in the skeleton), looked up
    // once for the skeleton named here; null: not looked up yet.
    Hierarchy* ptBoneLineSkeleton;
    int16_t anBoneLineBone[HUMANANIM_BONE_LINE_BONES];
};

constexpr int32_t HUMANANIM_NUM_BONES = 256;
// Lower-body state numbers the state table knows.
constexpr int32_t HUMANANIM_NUM_STATES = 109;
// Animation ids that play from their end backwards.
constexpr int32_t HUMANANIM_ID_BACKWARDS_A = 233;
constexpr int32_t HUMANANIM_ID_BACKWARDS_B = 235;

// What the humans of one skeleton share.
struct HumanAnimatedInfo {
    Hierarchy* ptHierarchy;  // null: free
    uint8_t abWholeBody[HUMANANIM_NUM_BONES];
    uint8_t abUpperLayer[HUMANANIM_NUM_BONES];
    int32_t anDamagePart[HUMANANIM_NUM_BONES];
    int32_t nUsers;
};

// Builds the layers for the human's skeleton; upper layer 1 adds the upper-body layer.
QTask* HumanAnim_Init(QTask* human, int32_t isUpperLayer);
// Releases the skeleton's slot and deletes the controllers and blenders.
void HumanAnim_DeInit(QTask* human);

// Lower layer (the whole body): cross-fades to the animation over the blend time in seconds.
void HumanAnim_SetAnimation(QTask* human, Anim* anim, int32_t startTime, float blendTime);
// The state's animation through the weapon's animation set ("stand" without one).
int32_t HumanAnim_SetAnimationAndTimeFromState(QTask* human, int32_t state, int32_t startTime, float blendTime);
void HumanAnim_SetAnimationAtEndFromState(QTask* human, int32_t state, float blendTime);

// Upper layer.
void HumanAnim_SetUpperBodyAnimationFromHeader(QTask* human, Anim* anim, int32_t startTime, float blendTime);
int32_t HumanAnim_SetUpperBodyAnimationAndTimeFromState(QTask* human, int32_t state, int32_t startTime,
                                                        float blendTime);
void HumanAnim_SetUpperBodyAnimationAndTime(QTask* human, const char* name, int32_t startTime, float blendTime);
void HumanAnim_ClearUpperBodyAnimation(QTask* human, float blendTime);

// Steps the active lower controller by its step.
void HumanAnim_UpdateAnim(QTask* human);
// One logic tick times the factor; negative plays backwards.
void HumanAnim_ScaleAnimationTimeStep(QTask* human, float factor);

// Queries of the active controllers.
int32_t HumanAnim_GetAnimationTotalTime(QTask* human);
float HumanAnim_GetAnimationTimeFactor(QTask* human);
int32_t HumanAnim_GetFlags(QTask* human);
int32_t HumanAnim_GetUpperBodyFlags(QTask* human);
int32_t HumanAnim_IsBlendFinished(QTask* human);
const char* HumanAnim_GetActiveAnimation(QTask* human);
const char* HumanAnim_GetActiveUpperBodyAnimation(QTask* human);
int32_t HumanAnim_IsAnimationFinished(QTask* human);

void HumanAnim_EnableUpperBodyRotation(QTask* human);
void HumanAnim_DisableUpperBodyRotation(QTask* human);

// The weapon object's place, or 1 m above the human with its orientation.
void HumanAnim_GetWeaponPositionAndOrientation(QTask* human, Real64x3* position, Real32x9* orientation);

// The skeleton's slot: the one holding it, else the first free one; fatal when none.
HumanAnimatedInfo* HumanAnim_FindAnimatedInfo(Hierarchy* skeleton);
// Every bone of the named bone's sub-hierarchy gets the part.
void HumanAnim_SetDamagePart(Hierarchy* skeleton, const char* boneName, int32_t part);
// The part of a bone; a bone outside 0..255 or a skeleton without a slot gives 12.
int32_t HumanAnim_GetDamagePart(Hierarchy* skeleton, int32_t bone);
