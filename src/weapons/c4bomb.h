// C4 bombs and bomb areas: the C4 weapon's fire type, the level's bomb areas
// with their plant records, and planting and defusing in them.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"

struct QReference;

constexpr int32_t C4BOMB_NAME_SIZE = 32;
// How far in front of the planter a surface can take the bomb: 1.5 m.
constexpr double C4BOMB_AIM_REACH = 6144.0;
// The bomb on the floor sits 0.15 m above the planter's position.
constexpr double C4BOMB_FLOOR_RAISE = 614.4;
// A defender reaches the bomb within 2 m.
constexpr double C4BOMB_DEFUSE_REACH = 8192.0;
// A bomb area's kind in activation messages, and how far outside its box a
// player's activation of it may come from (world units).
constexpr int32_t C4BOMB_ACTIVATE_KIND = 11;
constexpr double C4BOMB_ACTIVATION_MARGIN = 4096.0;

// The C4 weapon's parameter task (also the remote bomb's).
struct C4Bomb {
    QTask tQTask;
    int32_t iAmmoType;  // "AmmoType", -1 none
    int32_t nRoundsPerMinute;
    float fEffectiveRange;  // "Effective Range (meters)": the bomb's full-damage radius
    float fTimeBeforeArming;  // "Time before arming (seconds)"
    float fExplosionRadius;  // "Explosion radius (meters)": the bomb's falloff radius
    char zFireAnim1st[C4BOMB_NAME_SIZE];
    char zFireAnim3rd[C4BOMB_NAME_SIZE];
    char zFireSound[C4BOMB_NAME_SIZE];
    uint8_t isRemoteEnabled;  // the remote bomb places bombs only while set; nothing sets it
    Real64x3 vPlantPosition;  // of the last plant
    Real32x9 mPlantOrientation;
};

// The plant record: what a bomb is planted with.
struct C4BombContext {
    char zModel[C4BOMB_NAME_SIZE];
    Real64x3 vPosition;
    Real32x9 mOrientation;
    float fTimeBeforeArm;  // seconds
    float fTimeBeforeExplode;  // seconds
    float fExplosionRadius;  // metres, full damage
    float fFalloffRadius;  // metres
};

struct C4BombArea {
    QTask tQTask;
    Real64x3 vPosition;  // "Position": the box's centre
    Real32x9 mOrientation;  // "Orientation": box axes to world directions
    Real32x3 vDimensions;  // "Dimensions", world units
    LevelExpression tActiveExpression;  // "Active Expression"
    QReference* ptBomb;  // weak: the bomb deletes itself when it goes off
    Real32x3 vHalfDimensions;
    C4BombContext tContext;
    int32_t isLocked;
    int32_t isActive;  // once set it stays set
    int32_t isInside;  // the local player is inside the box
    int32_t isExploded;
    int32_t isDisarmed;
    int32_t isBombOnObject;
    int32_t isSymbolsRegistered;
    int32_t isBombPlanted;  // a bomb was placed here (the weak reference may be empty by now)
    int32_t isDefuseOffered;  // the local player may defuse the bomb now
    QTask* ptNext;  // the module's area list, in creation order
    QTask* ptPrevious;
};

inline C4BombArea* C4BombArea_Get(QTask* task) { return reinterpret_cast<C4BombArea*>(task); }
inline C4Bomb* C4Bomb_Get(QTask* task) { return reinterpret_cast<C4Bomb*>(task); }

void C4Bomb_Open();
void C4Bomb_Close();

// 1 while some area is armed, or its bomb exploded or was disarmed.
int32_t C4Bomb_IsPlanted();
// The most recently created C4 (or remote bomb) parameter task, or none.
C4Bomb* C4Bomb_GetQTask();
QTaskType C4Bomb_GetQTaskType();
QTaskType RemoteBomb_GetQTaskType();
// Whether a line of 1.5 m from the position along the orientation's forward
// axis meets a surface a bomb can stick to (not a human or what a human
// carries, a pane, a door or a vehicle); the hit point and world normal.
int32_t C4Bomb_AimAtObject(QTask* passed, const Real64x3* from, const Real32x9* orientation, Real64x3* hitPoint,
                           Real32x3* normal);
// Whether a bomb or mine may stick to the object: not a human or what a
// human carries, a pane, a door or a vehicle.
int32_t C4Bomb_IsStickable(const QTask* object);
// The same test over the reach (world units): what bombs and mines stick to.
int32_t C4Bomb_TraceSurface(QTask* passed, const Real64x3* from, const Real32x9* orientation, double reach,
                            Real64x3* hitPoint, Real32x3* normal);

// Clears the field and copies at most size - 1 characters of the name (none: empty).
void C4Bomb_CopyName(char* out, int32_t size, const char* name);

QTaskType C4BombArea_GetQTaskType();
// The first area, in creation order.
QTask* C4BombArea_GetFirst();
QTask* C4BombArea_GetNext(QTask* area);
// Plants a bomb as the record says in the first area whose box holds the
// position, else in the fallback area (none: nothing). 1 when a bomb was placed.
int32_t C4BombArea_PlaceBomb(const C4BombContext* context, QTask* fallback = nullptr);
void C4BombArea_DisarmBomb(QTask* area);
int32_t C4BombArea_IsArmed(QTask* area);
// The area's bomb while it is there, or none.
QTask* C4BombArea_GetBomb(QTask* area);
void C4BombArea_Lock(QTask* area);
void C4BombArea_UnLock(QTask* area);
C4BombContext* C4BombArea_GetBombContext(QTask* area);
void C4BombArea_GetActivatePosAndOrientation(QTask* area, Real64x3* position, Real32x9* orientation);
int32_t C4BombArea_IsBombOnObject(QTask* area);
// Boundaries included.
int32_t C4BombArea_IsInsideArea(QTask* area, const Real64x3* point);
// Inside the box grown by the margin (world units) on every side.
int32_t C4BombArea_IsInsideAreaGrown(QTask* area, const Real64x3* point, double margin);
