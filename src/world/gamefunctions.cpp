/*
 * Shared game services built on the task system. Open creates a fixed set of named events on the
 * base task type and fixed-capacity task lists, listed in two slot tables so Open and Close can
 * loop over them. It also keeps two name-keyed registries of textures and sprites, which may be
 * filled before Open. Further functions derive angles and orientations from vectors, pick random
 * directions in a cone, snap positions to the ground, choose activation targets and scale
 * explosion damage by occlusion. Ground and occlusion queries go through two replaceable trace
 * functions that default to the active world.
 */
#include "world/gamefunctions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "environment/forest.h"
#include "foundation/ldebug.h"
#include "foundation/objectvector.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/gamematerial.h"
#include "level/gamestate.h"
#include "models/bonedyncubeobj.h"
#include "models/rigiddyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Explosion occlusion: lines are raised 10 cm off the ground, a hit surface is
// left 1 cm behind, and the walk ends after this many surfaces.
constexpr double GAMEFUNCTIONS_EXPLOSION_LINE_RAISE = 409.6;
// 40.96 units is 1 cm at 4096 units a metre, the same scale that makes 409.6 ten centimetres and
// 1638400 four hundred metres.
constexpr double GAMEFUNCTIONS_EXPLOSION_LINE_STEP = 40.96;
constexpr float GAMEFUNCTIONS_WORLD_METRE = 4096.0f;
constexpr int32_t GAMEFUNCTIONS_EXPLOSION_MAX_SURFACES = 64;
constexpr uint32_t GAMEFUNCTIONS_EXPLOSION_GROUPS = 0x98000000u;
// Ground snapping looks 400 m down, then 400 m up.
constexpr double GAMEFUNCTIONS_SNAP_HEIGHT = 1638400.0;
constexpr uint32_t GAMEFUNCTIONS_ALL_GROUPS = 0xFFFFFFFFu;
// Buffer for asset paths; snprintf cuts off longer ones.
constexpr int32_t GAMEFUNCTIONS_PATH_LENGTH = 260;

// One line's answer from the world's result.
void GameFunctions_CopyHit(const TraceLinesResult& result, GameFunctionsTraceHit* hit) {
    hit->isHit = result.isHit ? 1 : 0;
    hit->vHitPoint = result.vHitPoint;
    hit->ptFrontMaterial = result.ptFrontMaterial;
    hit->ptBackMaterial = result.ptBackMaterial;
}

// The active world's line trace; without a world nothing is hit.
void GameFunctions_WorldTraceLine(const Real64x3* from, const Real64x3* to, QTaskEvent filterEvent,
                                  void* filterArgument, uint32_t groupMask, GameFunctionsTraceHit* hit) {
    *hit = GameFunctionsTraceHit{};
    // Leaves the zeroed hit, so callers see isHit 0.
    if (!World_ptActiveWorld) return;
    TraceLinesResult result{};
    World_TraceLines(World_ptActiveWorld, &result, from, to, 1, filterEvent, filterArgument, groupMask);
    GameFunctions_CopyHit(result, hit);
}

// The active world's vertical query; without a world nothing is hit.
void GameFunctions_WorldNextZ(const Real64x3* point, double heightDifference, QTaskEvent filterEvent,
                              void* filterArgument, uint32_t groupMask, GameFunctionsTraceHit* hit) {
    *hit = GameFunctionsTraceHit{};
    if (!World_ptActiveWorld) return;
    TraceLinesResult result{};
    // The height difference is passed by address with a count of 1, making one vertical query from
    // the point.
    World_GetNextZNoMaterial(World_ptActiveWorld, &result, point, 1, &heightDifference, filterEvent, filterArgument,
                             groupMask);
    GameFunctions_CopyHit(result, hit);
}

// Events and lists stay null until Open; the two function pointers start at the world queries and
// return to them whenever the state is reassigned.
struct GameFunctionsState {
    QTaskEvent eNotify = QTASK_EVENT_NULL;
    QTaskEvent ePickup = QTASK_EVENT_NULL;
    QTaskEvent eEvaluateActivate = QTASK_EVENT_NULL;
    QTaskEvent eGetActivate = QTASK_EVENT_NULL;
    QTaskEvent eActivate = QTASK_EVENT_NULL;
    QTaskEvent eDeactivate = QTASK_EVENT_NULL;
    QTaskEvent eActivateDisplay = QTASK_EVENT_NULL;
    QTaskEvent eWeaponCollisionEvaluate = QTASK_EVENT_NULL;
    QTaskEvent eObjectCollisionEvaluate = QTASK_EVENT_NULL;
    QTaskEvent eWeaponHit = QTASK_EVENT_NULL;
    QTaskEvent eObjectHit = QTASK_EVENT_NULL;
    QTaskEvent eExplosionHit = QTASK_EVENT_NULL;
    QTaskEvent eElectricDamage = QTASK_EVENT_NULL;
    QTaskEvent eGetNextZEvaluate = QTASK_EVENT_NULL;

    QTaskList* ptActivateList = nullptr;
    QTaskList* ptNotifyList = nullptr;
    QTaskList* ptPickupList = nullptr;
    QTaskList* ptExplosionList = nullptr;
    QTaskList* ptVehicleList = nullptr;
    QTaskList* ptCutsceneDeleteList = nullptr;

    QObjectVector* ptTextureVector = nullptr;
    QObjectVector* ptSpriteVector = nullptr;

    GameFunctions_TraceLineFn pfTraceLine = GameFunctions_WorldTraceLine;
    GameFunctions_NextZFn pfNextZ = GameFunctions_WorldNextZ;
};

GameFunctionsState GameFunctions_t;
// Outlives the module's opening and closing, like the type it names.
QTaskType GameFunctions_eUnoccludedQTaskType = QTASK_TYPE_UNDEFINED;

// Member pointers let Open and Close walk every event, and ListSlot every list, from one table, so
// an entry added to a table is created and freed with the rest.
struct EventSlot {
    const char* zName;
    QTaskEvent GameFunctionsState::*pEvent;
};

// Created in this order.
constexpr EventSlot GameFunctions_atEvent[] = {
    {"Notify", &GameFunctionsState::eNotify},
    {"Pickup", &GameFunctionsState::ePickup},
    {"EvaluateActivate", &GameFunctionsState::eEvaluateActivate},
    {"GetActivate", &GameFunctionsState::eGetActivate},
    {"Activate", &GameFunctionsState::eActivate},
    {"Deactivate", &GameFunctionsState::eDeactivate},
    {"ActivateDisplay", &GameFunctionsState::eActivateDisplay},
    {"WeaponCollisionEvaluate", &GameFunctionsState::eWeaponCollisionEvaluate},
    {"ObjectCollisionEvaluate", &GameFunctionsState::eObjectCollisionEvaluate},
    {"WeaponHit", &GameFunctionsState::eWeaponHit},
    {"ObjectHit", &GameFunctionsState::eObjectHit},
    {"ExplosionHit", &GameFunctionsState::eExplosionHit},
    {"ElectricDamage", &GameFunctionsState::eElectricDamage},
    {"GetNextZEvaluate", &GameFunctionsState::eGetNextZEvaluate},
};

struct ListSlot {
    uint32_t nCapacity;
    QTaskList* GameFunctionsState::*pList;
};

constexpr ListSlot GameFunctions_atList[] = {
    {GAMEFUNCTIONS_ACTIVATE_LIST_SIZE, &GameFunctionsState::ptActivateList},
    {GAMEFUNCTIONS_NOTIFY_LIST_SIZE, &GameFunctionsState::ptNotifyList},
    {GAMEFUNCTIONS_PICKUP_LIST_SIZE, &GameFunctionsState::ptPickupList},
    {GAMEFUNCTIONS_EXPLOSION_LIST_SIZE, &GameFunctionsState::ptExplosionList},
    {GAMEFUNCTIONS_VEHICLE_LIST_SIZE, &GameFunctionsState::ptVehicleList},
    {GAMEFUNCTIONS_CUTSCENE_DELETE_LIST_SIZE, &GameFunctionsState::ptCutsceneDeleteList},
};

// ---- Registries ----

template <typename Item>
QObjectVector* NewRegistry() {
    return QObjectVector_New(sizeof(Item), alignof(Item), 16, 16, 1);
}

// Fails hard on a null name or on one that does not fit with its terminator: with a limit of L the
// name may have at most L − 1 characters. The vector is created on first use, so items can be
// registered before Open. An exactly equal name returns the existing item; a new item is zeroed
// and gets a copy of the name.
template <typename Item>
Item* RegisterItem(QObjectVector*& vector, const char* name, const char* kind) {
    if (!name) LDebug_Fatal("GameFunctions: a game %s needs a name.", kind);
    if (std::strlen(name) >= GAMEFUNCTIONS_ITEM_NAME_LENGTH)
        LDebug_Fatal("GameFunctions: the game %s name '%s' is longer than %d characters.", kind, name,
                     GAMEFUNCTIONS_ITEM_NAME_LENGTH - 1);
    if (!vector) vector = NewRegistry<Item>();
    const uint32_t count = QObjectVector_GetSize(vector);
    for (uint32_t i = 0; i < count; ++i) {
        auto* item = static_cast<Item*>(QObjectVector_GetElement(vector, i));
        if (std::strcmp(item->zName, name) == 0) return item;
    }
    auto* item = static_cast<Item*>(QObjectVector_NewElement(vector));
    std::memset(item, 0, sizeof(Item));
    std::memcpy(item->zName, name, std::strlen(name) + 1);
    return item;
}

template <typename Item, typename Fn>
void ForEachItem(QObjectVector* vector, Fn fn) {
    if (!vector) return;
    const uint32_t count = QObjectVector_GetSize(vector);
    for (uint32_t i = 0; i < count; ++i) fn(static_cast<Item*>(QObjectVector_GetElement(vector, i)));
}

// ---- Vector helpers ----

Real32x3 Normalized(Real32x3 v) {
    // A zero vector comes back unchanged rather than being divided by zero.
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length != 0.0f) {
        const float inverse = 1.0f / length;
        v.x *= inverse;
        v.y *= inverse;
        v.z *= inverse;
    }
    return v;
}

Real32x3 Cross(const Real32x3& a, const Real32x3& b) {
    Real32x3 out;
    Real32x3_CrossProduct(&out, &a, &b);
    return out;
}

constexpr Real32x3 kWorldX = {1.0f, 0.0f, 0.0f};
constexpr Real32x3 kWorldZ = {0.0f, 0.0f, 1.0f};

bool IsFinite(const Real64x3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// False for a null task or an invalid base type, so callers need no checks of their own.
bool IsDerived(const QTask* task, QTaskType base) {
    return task && QTask_IsQTaskTypeValid(base) && QTask_IsQTaskTypeDerived(task->nType, base);
}

// The angle from +y of (across, y), acos of the normalised y, negative when
// `negative` holds; 0 for a null vector.
float AngleFromY(double across, double y, bool negative) {
    // Clamping keeps rounding from pushing c just past ±1, where acos would give NaN. Example:
    // across 1 and y 1 give c ≈ 0.707 and an angle of π/4.
    const double length = std::sqrt(across * across + y * y);
    if (length == 0.0) return 0.0f;
    double c = y / length;
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    const float angle = static_cast<float>(std::acos(c));
    return negative ? -angle : angle;
}

}  // namespace

// The registries may already hold items of modules opened before this one.
void GameFunctions_Open() {
    // The registries are saved across the reset so items registered before Open survive; the reset
    // itself restores the default trace functions.
    QObjectVector* const textures = GameFunctions_t.ptTextureVector;
    QObjectVector* const sprites = GameFunctions_t.ptSpriteVector;
    GameFunctions_t = GameFunctionsState{};
    GameFunctions_t.ptTextureVector = textures ? textures : NewRegistry<GameTextureItem>();
    GameFunctions_t.ptSpriteVector = sprites ? sprites : NewRegistry<GameSpriteItem>();
    for (const EventSlot& e : GameFunctions_atEvent)
        GameFunctions_t.*e.pEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), e.zName);
    for (const ListSlot& l : GameFunctions_atList) GameFunctions_t.*l.pList = QTaskList_New(l.nCapacity);
}

void GameFunctions_Close() {
    // Deleting and nulling each handle lets Close run after a missing Open. The registries go too,
    // so RegisterItem starts new ones on the next registration.
    for (const EventSlot& e : GameFunctions_atEvent) {
        if (GameFunctions_t.*e.pEvent != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(GameFunctions_t.*e.pEvent);
        GameFunctions_t.*e.pEvent = QTASK_EVENT_NULL;
    }
    for (const ListSlot& l : GameFunctions_atList) {
        if (GameFunctions_t.*l.pList) QTaskList_Delete(GameFunctions_t.*l.pList);
        GameFunctions_t.*l.pList = nullptr;
    }
    if (GameFunctions_t.ptSpriteVector) QObjectVector_Delete(GameFunctions_t.ptSpriteVector);
    if (GameFunctions_t.ptTextureVector) QObjectVector_Delete(GameFunctions_t.ptTextureVector);
    GameFunctions_t = GameFunctionsState{};
}

QTaskEvent GameFunctions_GetNotifyQTaskEvent() { return GameFunctions_t.eNotify; }
QTaskEvent GameFunctions_GetPickupQTaskEvent() { return GameFunctions_t.ePickup; }
QTaskEvent GameFunctions_GetEvaluateActivateQTaskEvent() { return GameFunctions_t.eEvaluateActivate; }
QTaskEvent GameFunctions_GetGetActivateQTaskEvent() { return GameFunctions_t.eGetActivate; }
QTaskEvent GameFunctions_GetActivateQTaskEvent() { return GameFunctions_t.eActivate; }
QTaskEvent GameFunctions_GetDeactivateQTaskEvent() { return GameFunctions_t.eDeactivate; }
QTaskEvent GameFunctions_GetActivateDisplayQTaskEvent() { return GameFunctions_t.eActivateDisplay; }
QTaskEvent GameFunctions_GetWeaponCollisionEvaluateQTaskEvent() { return GameFunctions_t.eWeaponCollisionEvaluate; }
QTaskEvent GameFunctions_GetObjectCollisionEvaluateQTaskEvent() { return GameFunctions_t.eObjectCollisionEvaluate; }
QTaskEvent GameFunctions_GetWeaponHitQTaskEvent() { return GameFunctions_t.eWeaponHit; }
QTaskEvent GameFunctions_GetObjectHitQTaskEvent() { return GameFunctions_t.eObjectHit; }
QTaskEvent GameFunctions_GetExplosionHitQTaskEvent() { return GameFunctions_t.eExplosionHit; }
QTaskEvent GameFunctions_GetElectricDamageQTaskEvent() { return GameFunctions_t.eElectricDamage; }
QTaskEvent GameFunctions_GetGetNextZEvaluateQTaskEvent() { return GameFunctions_t.eGetNextZEvaluate; }

QTaskList* GameFunctions_GetActivateQTaskList() { return GameFunctions_t.ptActivateList; }
QTaskList* GameFunctions_GetNotifyQTaskList() { return GameFunctions_t.ptNotifyList; }
QTaskList* GameFunctions_GetPickupQTaskList() { return GameFunctions_t.ptPickupList; }
QTaskList* GameFunctions_GetExplosionQTaskList() { return GameFunctions_t.ptExplosionList; }
QTaskList* GameFunctions_GetVehicleQTaskList() { return GameFunctions_t.ptVehicleList; }
QTaskList* GameFunctions_GetCutsceneDeleteQTaskList() { return GameFunctions_t.ptCutsceneDeleteList; }

// Registers only while the list is below its capacity and drops the task silently otherwise;
// before Open nothing happens.
void GameFunctions_RegisterCutsceneDeleteIfRoom(QTask* task) {
    QTaskList* cut = GameFunctions_t.ptCutsceneDeleteList;
    if (cut && QTaskList_GetCount(cut) < GAMEFUNCTIONS_CUTSCENE_DELETE_LIST_SIZE) QTaskList_Register(cut, task);
}

GameTextureItem* GameFunctions_RegisterGameTexture(const char* name) {
    return RegisterItem<GameTextureItem>(GameFunctions_t.ptTextureVector, name, "texture");
}

GameSpriteItem* GameFunctions_RegisterGameSprite(const char* name) {
    return RegisterItem<GameSpriteItem>(GameFunctions_t.ptSpriteVector, name, "sprite");
}

void GameFunctions_LoadGameSprites() {
    ForEachItem<GameSpriteItem>(GameFunctions_t.ptSpriteVector, [](GameSpriteItem* item) {
        char path[GAMEFUNCTIONS_PATH_LENGTH];
        std::snprintf(path, sizeof(path), "LOCAL:common/sprites/%s", item->zName);
        QSprite_Load(&item->tSprite, path);
    });
}

void GameFunctions_FreeGameSprites() {
    ForEachItem<GameSpriteItem>(GameFunctions_t.ptSpriteVector,
                                [](GameSpriteItem* item) { QSprite_DeAlloc(&item->tSprite); });
}

void GameFunctions_LoadGameTextures() {
    ForEachItem<GameTextureItem>(GameFunctions_t.ptTextureVector, [](GameTextureItem* item) {
        char path[GAMEFUNCTIONS_PATH_LENGTH];
        std::snprintf(path, sizeof(path), "LOCAL:common/textures/%s", item->zName);
        Texture_Load(&item->tTexture, nullptr, path);
    });
}

void GameFunctions_FreeGameTextures() {
    ForEachItem<GameTextureItem>(GameFunctions_t.ptTextureVector,
                                 [](GameTextureItem* item) { Texture_Free(&item->tTexture); });
}

// The angle in the y-z plane from +y, negative for z < 0: v (0, 1, −1) gives −π/4.
float GameFunctions_CalcAlpha(const Real64x3* v) { return AngleFromY(v->z, v->y, v->z < 0.0); }

// The angle in the x-y plane from +y, negative for x > 0: v (1, 1, 0) gives −π/4.
float GameFunctions_CalcGamma(const Real64x3* v) { return AngleFromY(v->x, v->y, v->x > 0.0); }

// The direction is used as forward without normalising, and the 0.95 test reads its z as given, so
// it acts as a cosine limit only for unit input. Near vertical, forward × world z would almost
// vanish, so world x seeds the basis instead. The result is stored component by component as
// right, forward, up.
void GameFunctions_CreateOrientationFromDirection(Real32x9* orientation, const Real32x3* direction) {
    const Real32x3 forward = *direction;
    Real32x3 right;
    Real32x3 up;
    if (std::fabs(forward.z) > 0.95f) {
        up = Normalized(Cross(kWorldX, forward));
        right = Normalized(Cross(forward, up));
    } else {
        right = Normalized(Cross(forward, kWorldZ));
        up = Normalized(Cross(right, forward));
    }
    *orientation = Real32x9{right.x, forward.x, up.x, right.y, forward.y, up.y, right.z, forward.z, up.z, 0};
}

// g is a random turn around the axis and k the radial offset at unit distance along local +y, so
// the angle from the axis is atan(k), and a draw of 1 gives exactly halfAngle. Example: halfAngle
// π/4 and a draw of 0.5 give k 0.5, about 26.6°.
Real32x3 GameFunctions_GetRandomUnitVectorInCone(float halfAngle, const Real32x3* direction) {
    Random* random = GameState_GetRandomState();
    const double g = static_cast<double>(Random_GetRandomNumberReal32(random)) * 2.0 * REAL64_PI;
    const double k = static_cast<double>(Random_GetRandomNumberReal32(random)) * std::tan(static_cast<double>(halfAngle));
    const Real32x3 local =
        Normalized(Real32x3{static_cast<float>(std::sin(g) * k), 1.0f, static_cast<float>(std::cos(g) * k)});

    const Real32x3 forward = Normalized(*direction);
    Real32x3 right = Real32x3{forward.y, -forward.x, 0.0f};  // forward x world z
    Real32x3 up;
    // A horizontal part of forward below 0.1 means it is nearly vertical, so the same world-x
    // fallback as CreateOrientationFromDirection is used.
    if (Real32x3_Len(&right) > 0.1f) {
        right = Normalized(right);
        up = Normalized(Cross(right, forward));
    } else {
        up = Normalized(Cross(kWorldX, forward));
        right = Normalized(Cross(forward, up));
    }
    // Local x maps to right, y to forward and z to up.
    return Real32x3{right.x * local.x + forward.x * local.y + up.x * local.z,
                    right.y * local.x + forward.y * local.y + up.y * local.z,
                    right.z * local.x + forward.z * local.y + up.z * local.z};
}

// Looks 400 m down first, then 400 m up, and takes the first hit's z; with no hit the position is
// left alone. The filter is rebuilt for each pass because the handlers write its isHit. It names
// the task so that GetNextZEvaluateHandler can mark the task itself as not hit.
void GameFunctions_SnapToGround(QTask* task, Real64x3* position) {
    const QTaskEvent filterEvent = GameFunctions_t.eGetNextZEvaluate;
    for (const double heightDifference : {-GAMEFUNCTIONS_SNAP_HEIGHT, GAMEFUNCTIONS_SNAP_HEIGHT}) {
        CollisionFilter filter{1, task};
        GameFunctionsTraceHit hit{};
        GameFunctions_t.pfNextZ(position, heightDifference, filterEvent, &filter, GAMEFUNCTIONS_ALL_GROUPS, &hit);
        if (hit.isHit) {
            position->z = hit.vHitPoint.z;
            return;
        }
    }
}

// Rigid objects are tested before bone objects; any other object, or null, gives the zero vector.
void GameFunctions_GetMagicVertex(Real64x3* out, const QTask* object, int32_t n) {
    if (IsDerived(object, RigidDynCubeObj_GetQTaskType())) RigidDynCubeObj_GetMagicVertexPos(object, n, out);
    else if (IsDerived(object, BoneDynCubeObj_GetQTaskType())) BoneDynCubeObj_GetMagicVertexPos(object, n, out);
    else *out = Real64x3{};
}

void GameFunctions_GetMagicVertexLocal(Real64x3* out, const QTask* object, int32_t n) {
    if (IsDerived(object, RigidDynCubeObj_GetQTaskType())) RigidDynCubeObj_GetMagicVertexLocalPos(object, n, out);
    else if (IsDerived(object, BoneDynCubeObj_GetQTaskType())) BoneDynCubeObj_GetMagicVertexLocalPos(object, n, out);
    else *out = Real64x3{};
}

// Rejects candidates not strictly closer than vMaxDistance, NaN distances included. d is projected
// onto the three columns of the view matrix, so view.y must be positive for a target in front, and
// the angle off that axis is taken in the view x-y plane, ignoring view.z. A candidate is accepted
// when its angle is no larger than fBestAngle, so a later candidate with an equal angle replaces
// an earlier one; the caller seeds fBestAngle. Example: view (1, 1, 0) gives an angle of π/4.
int32_t GameFunctions_ResolveEvaluateActivate(ActivateEvaluation* evaluation, QTask* candidate,
                                              const Real64x3* position) {
    const Real64x3 d{position->x - evaluation->vViewPosition.x, position->y - evaluation->vViewPosition.y,
                     position->z - evaluation->vViewPosition.z};
    if (!(Real64x3_Len(&d) < evaluation->vMaxDistance)) return 0;
    const float(&m)[3][3] = evaluation->aafViewOrientation;
    Real64x3 view;
    view.x = d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0];
    view.y = d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1];
    view.z = d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2];
    if (!(view.y > 0.0)) return 0;
    const float angle = std::fabs(GameFunctions_CalcGamma(&view));
    if (!(angle <= evaluation->fBestAngle)) return 0;
    evaluation->fChoiceValue = 0.0f;
    evaluation->fBestAngle = angle;
    evaluation->ptFoundObject = candidate;
    return 1;
}

void GameFunctions_SetUnoccludedQTaskType(QTaskType type) { GameFunctions_eUnoccludedQTaskType = type; }

// s is the distance left once both radii are taken off. Below 0 the full damage applies; across
// fFalloffRange it falls linearly or, for kind 1, quadratically; beyond that it is 0. Example:
// damage 100, range 10 and s 5 give f 0.5 and damage 50 or 25. A range of 0 or less makes the
// middle branch unreachable, so there is no division by zero.
float GameFunctions_ResolveExplosionHit(const ExplosionHitInfo* info, QTask* target, const Real64x3* position,
                                        float radius) {
    const Real64x3& centre = *info->pvCentre;
    const float s = static_cast<float>(Real64x3_Distance(&centre, position)) - radius - info->fRadius;
    float damage;
    if (s < 0.0f) {
        damage = info->fDamage;
    } else if (s < info->fFalloffRange) {
        const float f = 1.0f - s / info->fFalloffRange;
        damage = info->eFalloffKind == 1 ? info->fDamage * f * f : info->fDamage * f;
    } else {
        damage = 0.0f;
    }
    if (damage == 0.0f) return damage;

    // Occlusion: every surface between centre and target spends its
    // penetration power from a budget of the explosion radius in metres.
    const float startBudget = info->fRadius / GAMEFUNCTIONS_WORLD_METRE;
    const Real64x3 origin{centre.x, centre.y, centre.z + GAMEFUNCTIONS_EXPLOSION_LINE_RAISE};
    const Real64x3 end{position->x, position->y, position->z + GAMEFUNCTIONS_EXPLOSION_LINE_RAISE};
    const Real64x3 line{end.x - origin.x, end.y - origin.y, end.z - origin.z};
    const double length = Real64x3_Len(&line);
    // These cases return the unscaled damage; the zero-budget check also keeps the final division
    // defined.
    if (length == 0.0 || !std::isfinite(length) || startBudget == 0.0f ||
        IsDerived(target, GameFunctions_eUnoccludedQTaskType))
        return damage;
    const Real64x3 direction{line.x / length, line.y / length, line.z / length};
    const Real64x3 step{direction.x * GAMEFUNCTIONS_EXPLOSION_LINE_STEP, direction.y * GAMEFUNCTIONS_EXPLOSION_LINE_STEP,
                        direction.z * GAMEFUNCTIONS_EXPLOSION_LINE_STEP};
    const uint32_t groups = Forest_GetQTaskGroup() | GAMEFUNCTIONS_EXPLOSION_GROUPS;

    // Example: a radius of 16384 units is a budget of 4; one wall of power 1.5 leaves 2.5, so the
    // damage is scaled by 0.625.
    float budget = startBudget;
    Real64x3 start = origin;
    double lastAlong = -INFINITY;
    // Bounded: a surface of no power would otherwise cost a trace per
    // centimetre, and a world that reports a hit that does not move on along
    // the line would never end the walk.
    for (int32_t surface = 0; surface < GAMEFUNCTIONS_EXPLOSION_MAX_SURFACES; ++surface) {
        // Rebuilt for each surface because the handler writes isHit; target and owner are listed
        // so that their own surfaces are passed through.
        WeaponCollisionFilter filter{1, {nullptr, target, info->ptOwner}, 1.0f};
        GameFunctionsTraceHit hit{};
        GameFunctions_t.pfTraceLine(&start, &end, GameFunctions_t.eWeaponCollisionEvaluate, &filter, groups, &hit);
        if (!hit.isHit) break;
        // The front material is preferred; a hit with neither, or a non-finite point, ends the
        // walk and keeps whatever budget is left.
        const GameMaterial* material = hit.ptFrontMaterial ? hit.ptFrontMaterial : hit.ptBackMaterial;
        if (!material || !IsFinite(hit.vHitPoint)) break;
        const double along = (hit.vHitPoint.x - origin.x) * direction.x + (hit.vHitPoint.y - origin.y) * direction.y +
                             (hit.vHitPoint.z - origin.z) * direction.z;
        // Each hit must lie strictly further along the line, measured from origin, or the walk
        // stops.
        if (!(along > lastAlong)) break;
        lastAlong = along;
        budget -= material->fPenetrationPower;
        // A budget spent to zero or below is clamped, so the target takes no damage.
        if (budget <= 0.0f) {
            budget = 0.0f;
            break;
        }
        // The next trace starts 1 cm past the hit so that the same surface is not found again.
        start = Real64x3{hit.vHitPoint.x + step.x, hit.vHitPoint.y + step.y, hit.vHitPoint.z + step.z};
    }
    return damage * budget / startBudget;
}

// A null function restores the world query.
void GameFunctions_SetTraceLineFn(GameFunctions_TraceLineFn fn) {
    GameFunctions_t.pfTraceLine = fn ? fn : GameFunctions_WorldTraceLine;
}

void GameFunctions_SetNextZFn(GameFunctions_NextZFn fn) { GameFunctions_t.pfNextZ = fn ? fn : GameFunctions_WorldNextZ; }

// A null context is ignored; the three listed tasks count as no hit and every other task as a hit.
void* GameFunctions_WeaponCollisionEvaluateHandler(QTask* task, void* context) {
    auto* filter = static_cast<WeaponCollisionFilter*>(context);
    if (!filter) return nullptr;
    const bool isPassed = task == filter->aptQTask[0] || task == filter->aptQTask[1] || task == filter->aptQTask[2];
    filter->isHit = isPassed ? 0 : 1;
    return nullptr;
}

// Clears isHit whatever the task.
void* GameFunctions_WeaponCollisionEvaluateDiscardHandler(QTask* /*task*/, void* context) {
    if (context) static_cast<WeaponCollisionFilter*>(context)->isHit = 0;
    return nullptr;
}

void* GameFunctions_ObjectCollisionEvaluateHandler(QTask* task, void* context) {
    auto* filter = static_cast<CollisionFilter*>(context);
    if (filter) filter->isHit = task == filter->ptSkip ? 0 : 1;
    return nullptr;
}

void* GameFunctions_ObjectCollisionEvaluateDiscardHandler(QTask* /*task*/, void* context) {
    if (context) static_cast<CollisionFilter*>(context)->isHit = 0;
    return nullptr;
}

// Shares the object filter, so its context must be a CollisionFilter.
void* GameFunctions_GetNextZEvaluateHandler(QTask* task, void* context) {
    return GameFunctions_ObjectCollisionEvaluateHandler(task, context);
}
