/*
 * Loads the blood textures and sprites when the module opens. Keeps each human's damage record: a
 * total plus per-part damage and multipliers read from its table. Picks the body part a weapon hit
 * struck, and makes the blood of a bullet entering a body. HumanDamage_Open must run before any
 * effect, because the effects read the module's texture and sprite pointers, and HumanDamage_Close
 * resets them. A flesh hit traces past the body for a wall stain, then feeds two particle emitters
 * held through references in the damage record; a live emitter is reused and a dead one is made
 * again. Drops from the exit emitter call back on landing and leave small stains.
 */
#include "humans/humandamage.h"

#include <cmath>

#include "foundation/random.h"
#include "level/gamestate.h"
#include "level/configprofile.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "models/bonedyncubeobj.h"
#include "objects/bullethole.h"
#include "presentation/effects/particle2ddyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// A groin hit lies within 15 cm of this magic vertex.
constexpr int32_t HUMANDAMAGE_GROIN_VERTEX = 1;
constexpr double HUMANDAMAGE_GROIN_RANGE = 614.4;
// The wall stain is looked for 3 m behind the body.
constexpr double HUMANDAMAGE_STAIN_REACH = 12288.0;
constexpr uint32_t HUMANDAMAGE_STAIN_GROUPS = 0x20000000u;
// The wall stain's size is this plus a uniform share of it again, so it runs from 614.4 up to
// 1228.8.
constexpr float HUMANDAMAGE_STAIN_SIZE = 614.4f;
// A landed drop's spot is 102.4 plus up to 204.8, so 102.4 to 307.2.
constexpr float HUMANDAMAGE_SPOT_SIZE = 102.4f;
constexpr float HUMANDAMAGE_SPOT_SIZE_RANGE = 204.8f;
// The shade used when the hit body is not a human; a human's light level times the limit replaces
// it, capped at the limit, so a light of 0.5 gives 64 and 2.0 gives 128.
constexpr float HUMANDAMAGE_COLOUR = 127.0f;
constexpr float HUMANDAMAGE_COLOUR_LIMIT = 128.0f;
// Each emitter takes its size twice, for both of its size arguments.
constexpr float HUMANDAMAGE_ENTRY_SIZE = 1228.8f;
constexpr float HUMANDAMAGE_EXIT_SIZE = 143.36f;
constexpr float HUMANDAMAGE_RANGE = 409600.0f;
constexpr int32_t HUMANDAMAGE_ENTRY_FLAGS = 0x1080000;
constexpr int32_t HUMANDAMAGE_EXIT_FLAGS = 0x80000;
constexpr int32_t HUMANDAMAGE_ENTRY_PARTICLES = 2;
constexpr int32_t HUMANDAMAGE_EXIT_PARTICLES = 20;
// Used both as the entry particle's frame count and, divided by the sprite's image count, as an
// emitter argument.
constexpr int32_t HUMANDAMAGE_ENTRY_FRAMES = 15;
// A third of gravity pulls the drops down.
constexpr float HUMANDAMAGE_DROP_FALL = -14.866962f;
constexpr float HUMANDAMAGE_SPIN = 0.012799082f;
constexpr float HUMANDAMAGE_SPIN_RANGE = 0.05235988f;

// Module-wide asset handles, filled by HumanDamage_Open and nulled by HumanDamage_Close. Stains 1
// and 2 go on the wall behind a hit, 3 and 4 under landed drops. Squirt 1 feeds the entry puff and
// squirt 2 the drops.
struct HumanDamageModule {
    GameTextureItem* ptBloodStain1 = nullptr;
    GameTextureItem* ptBloodStain2 = nullptr;
    GameTextureItem* ptBloodStain3 = nullptr;
    GameTextureItem* ptBloodStain4 = nullptr;
    GameSpriteItem* ptBloodSquirt1 = nullptr;
    GameSpriteItem* ptBloodSquirt2 = nullptr;
};
HumanDamageModule HumanDamage_t;

// Deletes a held reference and always nulls the slot, so calling it again on an empty slot does
// nothing.
void Release(QReference** reference) {
    if (*reference) QTask_DeleteQTaskRef(*reference);
    *reference = nullptr;
}

// Returns a unit-length copy; the zero vector comes back as it is instead of being normalised.
Real32x3 Normalised(const Real32x3& v) {
    Real32x3 n = v;
    if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f) Real32x3_Normalize(&n);
    return n;
}

// The object's type answers "CreateBulletHole".
bool TakesBulletHoles(const QTask* object) {
    // With no registered event, or no handler for the object's type, the answer is false and no
    // stain is tried.
    const QTaskEvent event = BulletHole_GetCreateBulletHoleTaskEvent();
    return object && event != QTASK_EVENT_NULL && QTask_GetHandler(event, object->nType).pfContext;
}

void PlaceStain(TraceLinesResult* hit, GameTextureItem* texture, float size) {
    // Asks the hit object, through its CreateBulletHole event, to place the texture at the trace
    // hit with the given size.
    BulletHoleCreateRequest request{hit, 0, texture, size};
    QTask_TriggerQTaskEvent(hit->ptHitObject, BulletHole_GetCreateBulletHoleTaskEvent(), &request);
}

// The sprite's image count; one while sprites hold no images, so the frame
// value stays finite.
int32_t SpriteFrames(const GameSpriteItem* /*sprite*/) { return 1; }

// A null item gives a null sprite, which is passed on to the emitter as it is.
QSprite* SpriteOf(GameSpriteItem* item) { return item ? &item->tSprite : nullptr; }

// The emitter the reference names, made again when it is gone.
QTask* Emitter(QReference** reference, GameSpriteItem* sprite, const Real32x3* acceleration, const Real32x3* colour,
               float size, int32_t flags, int32_t capacity, Particle2DCollisionFn callback) {
    // A still-live emitter is reused, so hits in a row feed the same one.
    if (QTask* live = QReference_GetQTask(*reference)) return live;
    // The dead reference is deleted before a new one is taken, so the slot never leaks one.
    Release(reference);
    QTask* parent = Level_GetDynamicQTask();
    // Without the level's dynamic task no emitter is made and the slot stays null.
    if (!parent) return nullptr;
    QTask* emitter = Particle2DDynCubeObj_New(parent, GameState_GetWorld(), SpriteOf(sprite), acceleration, colour, size,
                                              size, HUMANDAMAGE_RANGE, flags,
                                              HUMANDAMAGE_ENTRY_FRAMES / SpriteFrames(sprite), 0.0f, 0.0f, capacity,
                                              callback);
    // A failed creation leaves the slot null, so the next hit tries again.
    if (emitter) *reference = QTask_NewQTaskRef(emitter);
    return emitter;
}

void Spray(QTask* emitter, Random* random, const Real64x3* position, const Real32x3* direction, int32_t least,
           float spread, float minSpeed, float maxSpeed) {
    // Adds zero to two extra particles, so a call adds least to least+2 cone particles, each with
    // its own random spin.
    const int32_t count = least + static_cast<int32_t>(Random_GetRandomNumberBelowLimit(random, 3));
    for (int32_t i = 0; i < count; ++i) {
        const float spin =
            HUMANDAMAGE_SPIN + (2.0f * Random_GetRandomNumberReal32(random) - 1.0f) * HUMANDAMAGE_SPIN_RANGE;
        Particle2DDynCubeObj_AddConeParticle(emitter, position, direction, spread, minSpeed, maxSpeed, 1.0f, spin,
                                             0.0f, 1.0f, 30, 22);
    }
}

}  // namespace

// Registers the six assets by file name.
void HumanDamage_Open() {
    HumanDamageModule& m = HumanDamage_t;
    m.ptBloodStain1 = GameFunctions_RegisterGameTexture("hole_blood1.tex");
    m.ptBloodStain2 = GameFunctions_RegisterGameTexture("hole_blood2.tex");
    m.ptBloodStain3 = GameFunctions_RegisterGameTexture("hole_blood3.tex");
    m.ptBloodStain4 = GameFunctions_RegisterGameTexture("hole_blood4.tex");
    m.ptBloodSquirt1 = GameFunctions_RegisterGameSprite("blood1.spr");
    m.ptBloodSquirt2 = GameFunctions_RegisterGameSprite("blood2.spr");
}

// Resets every handle to null by assigning a fresh module value; emitters already made are not
// touched here.
void HumanDamage_Close() { HumanDamage_t = HumanDamageModule{}; }

// The table is stored before ClearDamage runs, so the multipliers come from this table. The spray
// slots are nulled without a release, so this must not run on a record still holding live
// references.
void HumanDamage_Init(HumanDamage* damage, HumanDamagePartData* table, float maximum) {
    damage->vMaxDamage = maximum;
    damage->ptDamagePartData = table;
    HumanDamage_ClearDamage(damage);
    damage->nLastPart = -1;
    damage->ptEntrySprayRef = nullptr;
    damage->ptExitSprayRef = nullptr;
}

void HumanDamage_DeInit(HumanDamage* damage) {
    Release(&damage->ptEntrySprayRef);
    Release(&damage->ptExitSprayRef);
}

// With no table each multiplier is 1, so damage counts at face value; nLastPart is not reset here.
void HumanDamage_ClearDamage(HumanDamage* damage) {
    damage->vDamage = 0.0f;
    for (int32_t i = 0; i < HUMANDAMAGE_NUM_PARTS; ++i) {
        damage->atPart[i].vDamage = 0.0f;
        const HumanDamagePartData* row = damage->ptDamagePartData ? &damage->ptDamagePartData[i] : nullptr;
        damage->atPart[i].vMultiplier = row ? row->vMultiplier : 1.0f;
    }
}

HumanDamagePartData* HumanDamage_GetDamagePartData(HumanDamage* damage, int32_t part) {
    // A record without a table answers null for every part.
    if (!damage->ptDamagePartData) return nullptr;
    if (part < 0 || part >= HUMANDAMAGE_NUM_PARTS) part = HUMANDAMAGE_PART_UPPER_BODY;
    return &damage->ptDamagePartData[part];
}

int32_t HumanDamage_GetDamagePartFromWeaponHit(HumanDamage* /*damage*/, QTask* human, const WeaponHitInfo* hit) {
    // The shot line is reversed and taken into the human's frame (x sideways, y forward), so a
    // shooter standing in front gives v.y > 0.
    const Real32x3 towardShooter{-hit->vLine.x, -hit->vLine.y, -hit->vLine.z};
    Real32x3 v;
    Real32x9_MulTransposedReal32x3(&v, Human_GetOrientation(human), &towardShooter);
    const TraceLinesResult* trace = hit->ptHit;
    // A hit without a trace passes bone -1 to the animation lookup.
    int32_t part = HumanAnim_GetDamagePart(Human_GetHierarchy(human), trace ? trace->nBone : -1);
    // Only the generic upper-body part is refined. A shot mostly along the forward axis makes it
    // back (from behind) or chest (from in front). When |v.y| ≤ |v.x| it stays upper body.
    if (part == HUMANDAMAGE_PART_UPPER_BODY) {
        if (v.y <= 0.0f && std::fabs(v.y) > std::fabs(v.x)) part = HUMANDAMAGE_PART_BACK;
        if (v.y >= 0.0f && std::fabs(v.y) > std::fabs(v.x)) part = HUMANDAMAGE_PART_CHEST;
    }
    // For a shooter in front, whatever the part, a hit point within range of the groin vertex
    // overrides it.
    if (v.y >= 0.0f && trace) {
        Real64x3 groin;
        BoneDynCubeObj_GetMagicVertexPos(human, HUMANDAMAGE_GROIN_VERTEX, &groin);
        const double dx = trace->vHitPoint.x - groin.x;
        const double dy = trace->vHitPoint.y - groin.y;
        const double dz = trace->vHitPoint.z - groin.z;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < HUMANDAMAGE_GROIN_RANGE) part = HUMANDAMAGE_PART_GROIN;
    }
    return part;
}

void HumanDamage_CreateFleshEnterEffect(HumanDamage* damage, const Real32x3* direction, const Real64x3* position,
                                        QTask* body) {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    // No effect at all without an active profile or with blood turned off.
    if (!profile || !profile->isBlood) return;
    HumanDamageModule& m = HumanDamage_t;
    Random* random = GameState_GetRandomState();
    const Real32x3 d = Normalised(*direction);

    if (World* world = GameState_GetWorld()) {
        // The stain line runs from the entry point along the shot direction, with the body passed
        // in the filter, so the stain lands on what lies behind it.
        const Real64x3 to{position->x + d.x * HUMANDAMAGE_STAIN_REACH, position->y + d.y * HUMANDAMAGE_STAIN_REACH,
                          position->z + d.z * HUMANDAMAGE_STAIN_REACH};
        TraceLinesResult hit{};
        CollisionFilter filter{1, body};
        World_TraceLines(world, &hit, position, &to, 1, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), &filter,
                         HUMANDAMAGE_STAIN_GROUPS);
        // A surface faced by the line, met cleanly, takes the stain.
        if (hit.isHit && hit.ptFrontMaterial && hit.nSideFlag == 0 && TakesBulletHoles(hit.ptHitObject)) {
            // One of the first two stains, chosen by a coin flip.
            GameTextureItem* texture = Random_GetRandomBool(random) ? m.ptBloodStain1 : m.ptBloodStain2;
            PlaceStain(&hit, texture,
                       HUMANDAMAGE_STAIN_SIZE + Random_GetRandomNumberReal32(random) * HUMANDAMAGE_STAIN_SIZE);
        }
    }

    float shade = HUMANDAMAGE_COLOUR;
    // Only a body whose type derives from Human supplies a light level; any other body keeps the
    // default shade.
    if (body && QTask_IsQTaskTypeDerived(body->nType, Human_GetQTaskType())) {
        shade = Human_Get(body)->vLightLevel * HUMANDAMAGE_COLOUR_LIMIT;
        if (shade > HUMANDAMAGE_COLOUR_LIMIT) shade = HUMANDAMAGE_COLOUR_LIMIT;
    }
    const Real32x3 colour{shade, shade, shade};

    const Real32x3 still{0, 0, 0};
    // The entry puff is one still particle at the hit point. Its emitter has no acceleration and
    // no collision callback.
    if (QTask* entry = Emitter(&damage->ptEntrySprayRef, m.ptBloodSquirt1, &still, &colour, HUMANDAMAGE_ENTRY_SIZE,
                               HUMANDAMAGE_ENTRY_FLAGS, HUMANDAMAGE_ENTRY_PARTICLES, nullptr))
        Particle2DDynCubeObj_AddParticle(entry, position, &still, 1.0f, 0.0f, 0.0f, 1.0f, 0, HUMANDAMAGE_ENTRY_FRAMES);

    const Real32x3 fall{0, 0, HUMANDAMAGE_DROP_FALL};
    // The drop emitter falls under the drop acceleration and calls the blood callback when a drop
    // hits something.
    QTask* exit = Emitter(&damage->ptExitSprayRef, m.ptBloodSquirt2, &fall, &colour, HUMANDAMAGE_EXIT_SIZE,
                          HUMANDAMAGE_EXIT_FLAGS, HUMANDAMAGE_EXIT_PARTICLES, HumanDamage_BloodParticle2DCollisionCallback);
    if (!exit) return;
    // Twelve to fourteen drops go forward in a quarter-pi cone at speeds 379 to 606. Sixteen to
    // eighteen fly back in a pi cone at 37 to 113.
    Spray(exit, random, position, &d, 12, REAL32_PI / 4.0f, 379.0f, 606.0f);
    const Real32x3 n = Normalised(d);
    const Real32x3 back{-n.x, -n.y, -n.z};
    Spray(exit, random, position, &back, 16, REAL32_PI, 37.0f, 113.0f);
}

// Does nothing for a null hit, a missing trace, or an object that takes no bullet holes.
void HumanDamage_BloodParticle2DCollisionCallback(const Particle2DHit* hit) {
    TraceLinesResult* trace = hit ? hit->ptResult : nullptr;
    if (!trace || !TakesBulletHoles(trace->ptHitObject)) return;
    const Real32x3 n = Normalised(trace->vNormal);
    // The dot product of the surface normal and the drop's travel; a negative value means the drop
    // moved into the face.
    const double into = n.x * (hit->tEnd.x - hit->tStart.x) + n.y * (hit->tEnd.y - hit->tStart.y) +
                        n.z * (hit->tEnd.z - hit->tStart.z);
    // Written as a negated test, so a NaN dot product is also rejected along with paths along or
    // away from the face.
    if (!(into < 0.0)) return;
    HumanDamageModule& m = HumanDamage_t;
    Random* random = GameState_GetRandomState();
    // One of the last two stains, chosen by a coin flip.
    GameTextureItem* texture = Random_GetRandomBool(random) ? m.ptBloodStain3 : m.ptBloodStain4;
    PlaceStain(trace, texture, HUMANDAMAGE_SPOT_SIZE + Random_GetRandomNumberReal32(random) * HUMANDAMAGE_SPOT_SIZE_RANGE);
}
