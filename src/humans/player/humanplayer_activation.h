// The local player's use of world objects: an object's activation kind turned
// into an effect, a request to the server or a state; the set-up and release
// of ladder, fence and wire climbs; the air control with its landing damage;
// the map computer keys; the player's area criterion and the noises the AI hears.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "humans/player/humanplayer_states.h"

struct AreaCriteriaCount;
struct HumanAIEventInfo;

// Activation kinds an object's "GetActivate" answers.
constexpr int32_t HUMANPLAYER_ACTIVATE_SWITCH = 1;
constexpr int32_t HUMANPLAYER_ACTIVATE_DOOR = 2;
constexpr int32_t HUMANPLAYER_ACTIVATE_CABINET = 3;
constexpr int32_t HUMANPLAYER_ACTIVATE_TERMINAL = 4;
constexpr int32_t HUMANPLAYER_ACTIVATE_STATIONARY_GUN = 5;
constexpr int32_t HUMANPLAYER_ACTIVATE_WIRE = 7;
constexpr int32_t HUMANPLAYER_ACTIVATE_LADDER = 8;
constexpr int32_t HUMANPLAYER_ACTIVATE_FENCE = 9;
constexpr int32_t HUMANPLAYER_ACTIVATE_GENERIC_TBA = 10;
constexpr int32_t HUMANPLAYER_ACTIVATE_C4_BOMB = 11;
constexpr int32_t HUMANPLAYER_ACTIVATE_PLACE_EXPLOSIVE = 12;
constexpr int32_t HUMANPLAYER_ACTIVATE_SILENT_KILL = 13;

// The activation request a client sends the server.
constexpr int32_t HUMANPLAYER_ACTI_SIZE = 24;
// The fall damage report: the 64-byte damage message, its part and kind.
constexpr int32_t HUMANPLAYER_DAMG_SIZE = 64;
constexpr int32_t HUMANPLAYER_FALL_DAMAGE_PART = 16;
constexpr int32_t HUMANPLAYER_FALL_DAMAGE_KIND = 2;
// Units of one ladder rung (0.3 m).
constexpr float HUMANPLAYER_LADDER_RUNG = 1228.8f;
// How far from each end of a wire the hands must stay (0.75 m).
constexpr float HUMANPLAYER_WIRE_END_MARGIN = 3072.0f;

// AI noise events.
constexpr int32_t HUMANPLAYER_AIEVENT_WALK = 9;
constexpr int32_t HUMANPLAYER_AIEVENT_GROUNDIMPACT = 10;
constexpr int32_t HUMANPLAYER_AIEVENT_DOOR = 11;
constexpr int32_t HUMANPLAYER_AIEVENT_FENCE = 12;
constexpr int32_t HUMANPLAYER_AIEVENT_LADDER = 13;

// Starts the activation of the evaluated object by its kind.
void HumanPlayer_InitActivate(QTask* player, int32_t kind);
// The "ACTI" request, field by field, little-endian.
void HumanPlayer_WriteActivateMessage(uint8_t* out, int32_t time, int32_t kind, int32_t objectID, int32_t sender,
                                      int32_t value);
// Sends the request for the object to the server.
void HumanPlayer_SendActivateMessage(QTask* object, int32_t kind, int32_t value);
// The fall "DAMG": the local network id is both victim and attacker.
void HumanPlayer_WriteFallDamageMessage(uint8_t* out, int32_t time, float damage, int32_t localID);

// The sound of a fall's damage, or null for none.
const char* HumanPlayer_GetFallSound(float damage, float maxDamage);

int32_t HumanPlayer_IsActivateComputer(QTask* player);
void HumanPlayer_ActivateComputer(QTask* player);
// The test of the "CRITERIA_HUMANPLAYER" area criterion.
void HumanPlayer_AreaActivateCB(AreaCriteriaCount* count);

// Passes the noise record to the AI unless the player is invisible.
void HumanPlayer_SendAIEvent(HumanAIEventInfo* info);
// A noise for the AI: event, the team of the source, radius (world units),
// position, object and source.
void HumanPlayer_SendAINoise(QTask* source, int32_t event, float radius, const Real64x3* position, QTask* object);
void Human_SendDoorAIEvent(QTask* door, QTask* human);
