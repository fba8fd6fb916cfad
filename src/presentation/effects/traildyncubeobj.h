// Sprite trails: a world object holding a ring of trail items (points that
// move, age and die) and drawing the segments between consecutive items as
// rows of small sprites, so that a moving emitter leaves a streak. Trails are
// made from trail types kept in the module's table. Nothing in the game opens
// the module: it is complete for whoever needs it.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/picture.h"
#include "world/dyncubeobj.h"

struct World;

using TrailDynCubeObjFn = void (*)(QTask* trail);

struct TrailType {
    int32_t nSprites;  // images of the trail's sprite: an item lives until its age reaches it
    uint16_t nCapacity;  // items of the ring
    uint16_t nItemSize;  // bytes a ring slot; at least a TrailItem
    TrailDynCubeObjFn pfTick;  // per tick; null: none
    TrailDynCubeObjFn pfSpritefind;  // ages the items; null: none
    int32_t anItemWord[2];  // copied into every item
    QSpriteEx tSprite;  // the sprite template of trails given none
    float vDensity;  // sprites a world unit of segment (camera space)
    int32_t nIndex;  // in the module table
    Real32x3 tColor;
    uint8_t isDeleteWhenEmpty;
    uint8_t isRandomRotation;
};

struct TrailItem {
    Real64x3 tPos;
    Real32x3 tVelocity;  // world units a tick
    Real32x3 tAcceleration;
    float vAge;
    float vAgeStep;  // 1 / (1 + r), r the random thousandth
    float vRandom;  // a random thousandth, 0 .. 0.999
    float vAngle;
    int32_t anWord[2];
    QSpriteEx tSprite;
    uint8_t isAlive;
};

struct TrailDynCubeObjTask {
    DynCubeObj tDynCubeObj;
    uint8_t* ptItems;  // nCapacity slots of nItemSize bytes
    int32_t nTick;
    int32_t nSprites;
    int32_t nHead;  // next slot written
    int32_t nCount;
    int32_t nCapacity;
    int32_t nItemSize;
    TrailDynCubeObjFn pfTick;
    TrailDynCubeObjFn pfSpritefind;
    Real64x3 tBoxMin, tBoxMax;
    int32_t anItemWord[2];
    QSpriteEx tSprite;
    World* ptWorld;
    float vDensity;
    const TrailType* ptType;
    uint8_t isDeleteWhenEmpty;
    uint8_t isRandomRotation;
    Real32x3 tColor;
};

inline TrailDynCubeObjTask* TrailDynCubeObj_Get(QTask* task) { return reinterpret_cast<TrailDynCubeObjTask*>(task); }

constexpr float TRAIL_REGISTER_RADIUS = 204800.0f;  // 50 m
constexpr double TRAIL_BOX = 4096.0;  // the box around a new trail, and the margin it keeps round its items
constexpr float TRAIL_SPRITE_SIZE = 4096.0f;  // a sprite's world size
constexpr float TRAIL_NEAR = 3072.0f;
constexpr int32_t TRAIL_MAX_SPRITES = 100;  // a segment
constexpr int32_t TRAIL_DITHER_VALUES = 100;

extern float TrailDynCubeObj_avDitherValue[TRAIL_DITHER_VALUES];

void TrailDynCubeObj_Open(int32_t maxTypes);
void TrailDynCubeObj_Close();
QTaskType TrailDynCubeObj_GetQTaskType();
int32_t TrailDynCubeObj_GetNumTrailTypes();

// Null when the table is full, or when the item size cannot hold a TrailItem.
TrailType* TrailDynCubeObj_NewType(int32_t sprites, int32_t capacity, int32_t itemSize, TrailDynCubeObjFn tick,
                                   TrailDynCubeObjFn spritefind, int32_t word0, int32_t word1,
                                   const QSpriteEx* sprite, float density, float red, float green, float blue,
                                   int32_t isDeleteWhenEmpty, int32_t isRandomRotation);
// The last type takes the deleted one's slot.
void TrailDynCubeObj_DeleteType(TrailType* type);

// Null when the module is closed or no task was made.
QTask* TrailDynCubeObj_New(QTask* parent, World* world, const TrailType* type, const QSpriteEx* sprite,
                           void* context);
void TrailDynCubeObj_Register(World* world, QTask* trail);
// Null when the ring is full.
TrailItem* TrailDynCubeObj_AddTrailItem(QTask* trail, const Real64x3* position, const Real32x3* velocity);
TrailItem* TrailDynCubeObj_AddTrailItemEx(QTask* trail, const Real64x3* position, const Real32x3* velocity,
                                          const Real32x3* acceleration, int32_t word0, int32_t word1);
// Drops the oldest item; a trail left without items is deleted when its type
// says so.
void TrailDynCubeObj_RemoveLastTrailItem(QTask* trail);
void TrailDynCubeObj_DefaultSpritefind(QTask* trail);
// Item i from the oldest (0) to the newest (count - 1).
TrailItem* TrailDynCubeObj_GetItem(QTask* trail, int32_t i);
