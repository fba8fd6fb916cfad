// The local player's weapons: the weapon cycle and ammunition limits the
// tuning scripts define, the script functions that give and take weapons, the
// choice of weapon by category keys, the cycle keys or a direct request, the
// weapon precision of each stance, and the weapon pickups near the player
// (taken, offered in the action menu or swapped).
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "humans/player/humanplayer_actions.h"

struct WeaponHandler;
struct WeaponType;

// Precision kinds: standing, running, walking, crouching, crouch walking,
// lying flat, crawling, jumping, crouch jumping.
constexpr int32_t HUMANPLAYER_PRECISION_STAND = 0;
constexpr int32_t HUMANPLAYER_PRECISION_RUN = 1;
constexpr int32_t HUMANPLAYER_PRECISION_WALK = 2;
constexpr int32_t HUMANPLAYER_PRECISION_CROUCH = 3;
constexpr int32_t HUMANPLAYER_PRECISION_CROUCH_WALK = 4;
constexpr int32_t HUMANPLAYER_PRECISION_FLAT = 5;
constexpr int32_t HUMANPLAYER_PRECISION_CRAWL = 6;
constexpr int32_t HUMANPLAYER_PRECISION_JUMP = 7;
constexpr int32_t HUMANPLAYER_PRECISION_CROUCH_JUMP = 8;

// The first carried primary weapon of the human at level id 0, else the knife
// (null without a knife type).
WeaponType* HumanPlayer_GetPrimaryWeaponType();
void HumanPlayer_ActivateWeaponType(QTask* player, const WeaponType* type);
int32_t HumanPlayer_IsWeaponSelectable(WeaponHandler* handler, const WeaponType* type);
// Offers the swap of the pickup for the carried weapon type in the action menu,
// unless an offer of the same weapon for the same key is already shown.
void HumanPlayer_RegisterWeaponPickupActionItem(QTask* player, QTask* pickup, WeaponType* type);
// Channel 13 as a weapon id: truncated; -1 when not finite or outside int32.
int32_t HumanPlayer_GetRequestedWeaponID(float channel);
