// Player type and lifecycle.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "humans/humandamage.h"

struct ClientUpdate;

void HumanPlayer_Open();
void HumanPlayer_Close();

QTaskType HumanPlayer_GetQTaskType();
// This machine's player, or null (a dedicated server has none).
QTask* HumanPlayer_GetQTask();
// This machine's player body under parent; start may be null.
QTask* HumanPlayer_New(QTask* parent, const void* start, int32_t flags, const char* modelName, int32_t team,
                       int32_t networkID);
int32_t HumanPlayer_IsInvincible();
// True when this machine's player exists, is in play and stands outside every spawn area.
int32_t HumanPlayer_isInPlayOutsideSpawnArea();
void HumanPlayer_SelectWeapon(QTask* player, int32_t flag);
// Places this machine's player at the spawn point.
void HumanPlayer_Spawn(QTask* player, int32_t spawnPointID);
void HumanPlayer_FillGameMessageUpdate(QTask* player, ClientUpdate* record);
// The ammunition limits of the player tuning: their count, and the ammunition
// id and maximum of entry index (below the count).
int32_t HumanPlayer_GetNumberOfAmmoLimits();
int32_t HumanPlayer_GetAmmoLimitID(int32_t index);
int32_t HumanPlayer_GetMaxAmmoLimit(int32_t index);
// Back to standing after a teleport.
void HumanPlayer_GoToDefaultState(QTask* player);

// The damage tables of the player: single player, and multiplayer (also every
// remote human's); the tuning may replace their multipliers.
extern HumanDamagePartData HumanPlayer_atDamagePartData[HUMANDAMAGE_NUM_PARTS];
extern HumanDamagePartData HumanPlayer_atDamagePartDataMultiplayer[HUMANDAMAGE_NUM_PARTS];
HumanDamagePartData* HumanPlayer_GetDamagePartDataMultiplayer();
// The object whose weapon hit killed the player, or null.
QTask* HumanPlayer_GetKillerQTask(const QTask* player);

// The lower-body states of the player, and the animation slot each plays
// (remote humans animate from the same table).
constexpr int32_t HUMANPLAYER_NUM_STATES = 109;
extern const int32_t HumanPlayer_atStateAnimData[HUMANPLAYER_NUM_STATES];
const int32_t* HumanPlayer_GetStateAnimData();
