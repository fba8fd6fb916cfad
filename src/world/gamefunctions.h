// Shared game events, game task lists and game utilities: what the game
// object types share without depending on each other.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/qsprite.h"

struct GameMaterial;
struct QTaskList;
struct QObjectVector;
struct TraceLinesResult;

// ---- Context records of the game-wide events ----

// "EvaluateActivate": the handlers that take their object write their answers.
struct ActivateEvaluation {
    QTask* ptActivator;
    Real64x3 vViewPosition;
    float aafViewOrientation[3][3];  // row order; the second column is the viewing direction
    Real32x9 mActivatorOrientation;  // with the word that follows the rotation
    float fChoiceValue;
    float fBestAngle;
    double vMaxDistance;
    QTask* ptFoundObject;
};

// "Activate".
struct ActivateRequest {
    QTask* ptActivator;
    Real64x3 vActivatorPosition;
    void* apHumanReference[2];
    int32_t nActivateTime;  // 0 on the first tick of an activation
};

// The kinds "GetActivate" answers with.
enum : int32_t {
    GAMEFUNCTIONS_ACTIVATE_NONE = 0,
    GAMEFUNCTIONS_ACTIVATE_SWITCH = 1,
    GAMEFUNCTIONS_ACTIVATE_DOOR = 2,
    GAMEFUNCTIONS_ACTIVATE_CABINET = 3,
    GAMEFUNCTIONS_ACTIVATE_TERMINAL = 4,
    GAMEFUNCTIONS_ACTIVATE_STATIONARY_GUN = 5,
    GAMEFUNCTIONS_ACTIVATE_ZIP_WIRE = 7,
    GAMEFUNCTIONS_ACTIVATE_LADDER = 8,
    GAMEFUNCTIONS_ACTIVATE_FENCE = 9,
    GAMEFUNCTIONS_ACTIVATE_GENERIC_TBA = 10,
    GAMEFUNCTIONS_ACTIVATE_PLACE_EXPLOSIVE = 12,
    GAMEFUNCTIONS_ACTIVATE_AI_SOLDIER = 13,
};

// "Notify".
struct NotifyInfo {
    QTask* ptSource;
    Real64x3 vPosition;  // the source's position one metre up
    float fRadius;
};

// "Pickup".
struct PickupRequest {
    QTask* ptPicker;
    Real64x3 vViewPosition;
    int32_t isTakeNow;
    int32_t isInReach;  // set by the pickup
};

// Filter argument of "WeaponCollisionEvaluate".
struct WeaponCollisionFilter {
    uint8_t isHit;
    QTask* aptQTask[3];  // passed through by the line; the third is the shooter
    float fHitProbability;
};

// Filter argument of "ObjectCollisionEvaluate" and "GetNextZEvaluate".
struct CollisionFilter {
    uint8_t isHit;
    QTask* ptSkip;
};

// "WeaponHit".
struct WeaponHitInfo {
    const TraceLinesResult* ptHit;
    float fDamage;
    Real32x3 vLine;  // from the line's start to the hit point
    QTask* ptShooter;
    void* apWeaponData[2];  // attached by the firing weapon
};

// "ExplosionHit".
struct ExplosionHitInfo {
    QTask* ptFireball;
    QTask* ptOwner;
    int16_t eOwnerType;  // QTASK_TYPE_UNDEFINED when there is no owner
    const Real64x3* pvCentre;
    float fDamage;
    float fRadius;        // full damage within it
    float fFalloffRange;  // beyond the radius, the damage falls to 0 over this
    int32_t nConstant;    // always 90
    QTask* ptCreator;
    int32_t iOwnerTeam;   // -1 unless the owner is a human
    int32_t eFalloffKind;  // 1 quadratic, else linear
};

// Activation reaches 3 m; the widest angle off the view is pi/4 for the local
// player and pi for any other human.
constexpr double GAMEFUNCTIONS_ACTIVATE_MAX_DISTANCE = 12288.0;
constexpr float GAMEFUNCTIONS_ACTIVATE_ANGLE_PLAYER = REAL32_PI_QUARTER;
constexpr float GAMEFUNCTIONS_ACTIVATE_ANGLE_OTHER = REAL32_PI;
static_assert(std::bit_cast<uint32_t>(GAMEFUNCTIONS_ACTIVATE_ANGLE_PLAYER) == 0x3F490FDBu);
constexpr int32_t GAMEFUNCTIONS_ITEM_NAME_LENGTH = 24;

// Registered game textures and sprites: the record is usable once the game
// has loaded it.
struct GameTextureItem {
    char zName[GAMEFUNCTIONS_ITEM_NAME_LENGTH];
    Texture tTexture;
};
struct GameSpriteItem {
    char zName[GAMEFUNCTIONS_ITEM_NAME_LENGTH];
    QSprite tSprite;
};

void GameFunctions_Open();
void GameFunctions_Close();

// ---- Events ----
QTaskEvent GameFunctions_GetNotifyQTaskEvent();
QTaskEvent GameFunctions_GetPickupQTaskEvent();
QTaskEvent GameFunctions_GetEvaluateActivateQTaskEvent();
QTaskEvent GameFunctions_GetGetActivateQTaskEvent();
QTaskEvent GameFunctions_GetActivateQTaskEvent();
QTaskEvent GameFunctions_GetDeactivateQTaskEvent();
QTaskEvent GameFunctions_GetActivateDisplayQTaskEvent();
QTaskEvent GameFunctions_GetWeaponCollisionEvaluateQTaskEvent();
QTaskEvent GameFunctions_GetObjectCollisionEvaluateQTaskEvent();
QTaskEvent GameFunctions_GetWeaponHitQTaskEvent();
QTaskEvent GameFunctions_GetObjectHitQTaskEvent();
QTaskEvent GameFunctions_GetExplosionHitQTaskEvent();
QTaskEvent GameFunctions_GetElectricDamageQTaskEvent();
QTaskEvent GameFunctions_GetGetNextZEvaluateQTaskEvent();

// ---- Task lists (a full list is fatal) ----
constexpr uint32_t GAMEFUNCTIONS_ACTIVATE_LIST_SIZE = 512;
constexpr uint32_t GAMEFUNCTIONS_NOTIFY_LIST_SIZE = 64;
constexpr uint32_t GAMEFUNCTIONS_PICKUP_LIST_SIZE = 256;
constexpr uint32_t GAMEFUNCTIONS_EXPLOSION_LIST_SIZE = 512;
constexpr uint32_t GAMEFUNCTIONS_VEHICLE_LIST_SIZE = 16;
constexpr uint32_t GAMEFUNCTIONS_CUTSCENE_DELETE_LIST_SIZE = 128;
QTaskList* GameFunctions_GetActivateQTaskList();
QTaskList* GameFunctions_GetNotifyQTaskList();
QTaskList* GameFunctions_GetPickupQTaskList();
QTaskList* GameFunctions_GetExplosionQTaskList();
QTaskList* GameFunctions_GetVehicleQTaskList();
QTaskList* GameFunctions_GetCutsceneDeleteQTaskList();
// Puts a task on the cut-scene delete list while it has room (a full list
// leaves the task off rather than stopping the game).
void GameFunctions_RegisterCutsceneDeleteIfRoom(QTask* task);

// ---- Game textures and sprites ----
// The item of exactly that name, appended when there is none. A name longer
// than 23 characters is fatal: modules register fixed names while opening.
GameTextureItem* GameFunctions_RegisterGameTexture(const char* name);
GameSpriteItem* GameFunctions_RegisterGameSprite(const char* name);
// From "LOCAL:common/sprites/" and "LOCAL:common/textures/", in registration order.
void GameFunctions_LoadGameSprites();
void GameFunctions_FreeGameSprites();
void GameFunctions_LoadGameTextures();
void GameFunctions_FreeGameTextures();

// ---- Utilities ----
// Angle of the y-z projection from +y, negative for z < 0; 0 for a null projection.
float GameFunctions_CalcAlpha(const Real64x3* v);
// Angle of the x-y projection from +y, negative for x > 0; 0 for a null projection.
float GameFunctions_CalcGamma(const Real64x3* v);
// Columns right, forward (the direction), up.
void GameFunctions_CreateOrientationFromDirection(Real32x9* orientation, const Real32x3* direction);
// A unit vector within the cone around the direction, from the game's logic
// random state (two draws).
Real32x3 GameFunctions_GetRandomUnitVectorInCone(float halfAngle, const Real32x3* direction);
// Moves the position's z onto the ground 400 m below, else 400 m above; the
// position stays when nothing is found.
void GameFunctions_SnapToGround(QTask* task, Real64x3* position);
// World or model-local position of an object's magic vertex; zero for an
// object that is no rigid or skinned model.
void GameFunctions_GetMagicVertex(Real64x3* out, const QTask* object, int32_t n);
void GameFunctions_GetMagicVertexLocal(Real64x3* out, const QTask* object, int32_t n);

// 1 when the candidate is nearer the viewing direction than every object
// taken before (ties go to the later one); it then becomes the found object.
int32_t GameFunctions_ResolveEvaluateActivate(ActivateEvaluation* evaluation, QTask* candidate,
                                              const Real64x3* position);
// The damage to apply at the target: falloff by distance, then scaled by what
// the surfaces between centre and target leave of the penetration budget.
float GameFunctions_ResolveExplosionHit(const ExplosionHitInfo* info, QTask* target, const Real64x3* position,
                                        float radius);
// Targets of this type (or derived from it) take explosion damage without
// occlusion: the timed-activation objects set their type when they open and
// QTASK_TYPE_UNDEFINED when they close.
void GameFunctions_SetUnoccludedQTaskType(QTaskType type);

// ---- World queries of the utilities ----
// One line's answer: whether it hit, where, and the materials by side.
struct GameFunctionsTraceHit {
    int32_t isHit;
    Real64x3 vHitPoint;
    GameMaterial* ptFrontMaterial;
    GameMaterial* ptBackMaterial;
};
using GameFunctions_TraceLineFn = void (*)(const Real64x3* from, const Real64x3* to, QTaskEvent filterEvent,
                                           void* filterArgument, uint32_t groupMask, GameFunctionsTraceHit* hit);
using GameFunctions_NextZFn = void (*)(const Real64x3* point, double heightDifference, QTaskEvent filterEvent,
                                       void* filterArgument, uint32_t groupMask, GameFunctionsTraceHit* hit);
// Replace the active world's line trace and vertical query (tests feed hits);
// null restores the world's.
void GameFunctions_SetTraceLineFn(GameFunctions_TraceLineFn fn);
void GameFunctions_SetNextZFn(GameFunctions_NextZFn fn);

// ---- Shared handlers other types link ----
// hit := 0 for one of the filter's three tasks, else 1.
void* GameFunctions_WeaponCollisionEvaluateHandler(QTask* task, void* context);
void* GameFunctions_WeaponCollisionEvaluateDiscardHandler(QTask* task, void* context);
// hit := 1 unless the task is the skipped one.
void* GameFunctions_ObjectCollisionEvaluateHandler(QTask* task, void* context);
void* GameFunctions_ObjectCollisionEvaluateDiscardHandler(QTask* task, void* context);
void* GameFunctions_GetNextZEvaluateHandler(QTask* task, void* context);
