// Planted bombs: exploding objects that arm after a delay, count down while
// beeping in their last 30 seconds and go off; networked game items.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "objects/explodeobject.h"

struct QReference;
struct QTaskList;

constexpr int32_t BOMB_LIST_SIZE = 64;
constexpr uint16_t BOMB_ITEM_SIZE = 44;
// A disarmed bomb's arm countdown: it never runs out.
constexpr int32_t BOMB_DISARMED_ARM_TICKS = 9999999;

struct Bomb {
    ExplodeObject tExplodeObject;
    float fTimeBeforeArm;  // "Time before arm (s)"
    float fTimeBeforeExplode;  // "Time Before explode (s)"
    int32_t nArmTicks;  // left
    int32_t nExplodeTicks;  // left
    uint8_t isArmed;
    uint8_t isShownOnComputer;
    QReference* ptCountdownSound;  // weak
    uint16_t nGameItemID;
};

inline Bomb* Bomb_Get(QTask* task) { return reinterpret_cast<Bomb*>(task); }

void Bomb_Open();
void Bomb_Close();
QTaskType Bomb_GetQTaskType();
QTaskList* Bomb_GetBombQTaskList();
// Whether one more bomb finds room on every list it joins.
int32_t Bomb_IsRoomForBomb();
// A bomb under the parent; reals are seconds and metres; a negative damage
// capacity makes it ignore hits. None when its lists are full.
QTask* Bomb_New(QTask* parent, const Real64x3* position, const Real32x9* orientation, const char* model,
                float timeBeforeArm, float timeBeforeExplode, float explosionRadius, float falloffRadius,
                float damageCapacity, int32_t isShownOnComputer);
// Re-creates a planted bomb from 44 bytes of item data (position as three
// 64-bit reals, forward axis as three 32-bit reals, the two times left in
// seconds) under the game-item id; the new bomb, or none.
QTask* Bomb_CreateC4FromItem(const uint8_t* data, uint16_t id);
// Stops the bomb for good: it neither arms nor counts down nor beeps.
void Bomb_Disarm(QTask* bomb);
// The id the next bomb registers under (0: a new running id).
void Bomb_SetGameItemID(uint16_t id);
