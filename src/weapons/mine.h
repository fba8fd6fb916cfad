// Mines: small exploding objects stuck to a surface. A proximity mine arms a
// while after it is laid, once nobody stands in front of it, and goes off
// shortly after a human steps within its radius on its front side; a remote
// mine is set off from outside. Networked game items.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "objects/explodeobject.h"

struct QTaskList;

constexpr int32_t MINE_LIST_SIZE = 64;
constexpr uint16_t MINE_ITEM_SIZE = 36;
// Bit of bFlags: a human was in front within the radius since the last tick.
constexpr int32_t MINE_FLAG_HUMAN_IN_FRONT = 0x1;

struct Mine {
    ExplodeObject tExplodeObject;
    float fDetectionRadius;  // "Arm Radius (m)"
    float fTimeBeforeExplode;  // "Time Before Explode (s)"
    int32_t bFlags;
    int32_t nTimeBeforeArm;  // ticks
    int32_t nTimeBeforeExplode;  // ticks
    uint8_t isArmed;  // triggered, counting down
    uint8_t isArmable;  // live
    uint8_t isRemoteMine;
    uint8_t isArmSoundPlayed;
    uint16_t nGameItemID;
};

inline Mine* Mine_Get(QTask* task) { return reinterpret_cast<Mine*>(task); }

void Mine_Open();
void Mine_Close();
QTaskType Mine_GetQTaskType();
QTaskList* Mine_GetMineQTaskList();
// Deletes every mine (before a saved game is loaded).
void Mine_DeleteAll();
// The id the next mine registers under (0: a new running id).
void Mine_SetGameItemID(uint16_t id);
uint16_t Mine_GetGameItemID();
// Whether one more mine finds room on every list it joins.
int32_t Mine_IsRoomForMine();
// A mine under the parent; seconds and metres. None (with a log line) when
// its lists are full.
QTask* Mine_New(QTask* parent, const Real64x3* position, const Real32x9* orientation, const char* model,
                int32_t armTicks, float timeBeforeExplode, float detectionRadius, float explosionRadius,
                int32_t isRemote);
// Re-creates a proximity mine from 36 bytes of item data (position as three
// 64-bit reals, forward axis as three 32-bit reals) under the game-item id,
// in the level's dynamic task; the mine, or none.
QTask* Mine_CreateFromItem(const uint8_t* data, uint16_t id);
