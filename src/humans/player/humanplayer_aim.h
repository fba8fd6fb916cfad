// The player's aim and upper body: the spine bent toward the view, the
// upper-body stance, the visibility the AI sees, the zoom and prone-view
// checks, collision heights, fatigue and running sounds, the weapon's aim
// origin and spread, and the update record the client sends.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/bonedyncubeobj.h"

struct ClientUpdate;

// Upper-body stance kinds 0..12 (0 clears the upper layer).
constexpr int32_t HUMANPLAYER_UPPER_BODY_KINDS = 13;
// Ticks after the last spoiling input from which shots leave exactly along the view.
constexpr int32_t HUMANPLAYER_PERFECT_SHOT_TICKS = 60;

// Context of the weapon's precision question.
struct HumanPlayerWeaponPrecision {
    float fSpread;  // degrees
    float fFOV;
};

// Bone callbacks of the lower back, upper back and shoulders.
void HumanPlayer_LowerBackCallback(QTask* player, BoneRecord* parent, BoneRecord* bone);
void HumanPlayer_UpperBackCallback(QTask* player, BoneRecord* parent, BoneRecord* bone);
void HumanPlayer_ShouldersCallback(QTask* player, BoneRecord* parent, BoneRecord* bone);

void HumanPlayer_SetUpperBody(QTask* player, int32_t kind);
void HumanPlayer_SampleRotation(QTask* player);
void HumanPlayer_UpdateVisibilityFactor(QTask* player);
void HumanPlayer_CheckZoomedModeAvailability(QTask* player);
void HumanPlayer_CheckViewCollision(QTask* player);
void HumanPlayer_MaintainCollisionZOffset(QTask* player);
void HumanPlayer_MaintainFatigue(QTask* player);
void HumanPlayer_MaintainRunningSound(QTask* player);

void* HumanPlayer_GetWeaponPrecisionHandler(QTask* player, void* precision);
void* HumanPlayer_WeaponGetParentParametersHandler(QTask* player, void* parameters);

// Plays weapon animation kind on the view's weapon from startTime, backward when asked.
void HumanPlayer_SetWeaponTypeAnim(QTask* player, int32_t kind, int32_t startTime, int32_t isBackward);
