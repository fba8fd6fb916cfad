/*
 * Registers the MosquitoSwarm level object: up to 100 mosquitoes whose offsets from the swarm's
 * position follow sums of sines on three axes, each axis with its own randomly drawn period. Enter
 * projects the position, sets isActive from the cutoff test and draws each mosquito. Run moves the
 * mosquitoes only while isActive is set, so the offsets Run computes show on the next draw. One
 * random state, seeded in Open, feeds both the periods and the wing flicker of every swarm. A
 * swarm is registered as a manual object of the game world and keeps out of the cube tree.
 */
#include "presentation/effects/mosquitoswarm.h"

#include <cstddef>

#include "foundation/random.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "presentation/line.h"
#include "presentation/transcontext.h"
#include "world/world.h"

namespace {

// Shared by all swarms; periods and wing jitter come from the one random state, so drawing one
// swarm shifts the numbers another swarm gets.
struct MosquitoSwarmModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    Random tRandomState{};
};
MosquitoSwarmModule MosquitoSwarm_t;

float Random01() { return Random_GetRandomNumberReal32(&MosquitoSwarm_t.tRandomState); }

// 5 to 125 ticks.
int32_t DrawPeriod() { return Effects_Ticks(Random01() * 120.0f + 5.0f); }

// The individual count held to 0..100; for example, 250 gives 100 and -3 gives 0.
int32_t Mosquitoes(const MosquitoSwarm* s) {
    return s->nIndividuals < 0 ? 0 : (s->nIndividuals > SWARM_MAX_MOSQUITOES ? SWARM_MAX_MOSQUITOES : s->nIndividuals);
}

// The default swarm has a 1.5 m radius, a 25 m cutoff and 30 mosquitoes, and starts inactive. The
// axes start at counter 0 and period 0, so the first Run draws each axis's period. Without a world
// the swarm is not registered, and isRegistered records the outcome for Delete.
void* Create(QTask* task, void*) {
    MosquitoSwarm* s = MosquitoSwarm_Get(task);
    World_InitDynCubeObj(task);
    s->tPos = Real64x3{0.0, 0.0, 0.0};
    s->vRadius = 1.5f;
    s->vCutoff = 25.0f;
    s->nIndividuals = 30;
    s->isActive = 0;
    s->isRegistered = 0;
    for (SwarmMosquito& m : s->atMosquito) m = SwarmMosquito{};
    if (World* world = GameState_GetWorld()) {
        World_RegisterManualObj(world, task);
        s->isRegistered = 1;
    }
    return nullptr;
}

void* Delete(QTask* task) {
    MosquitoSwarm* s = MosquitoSwarm_Get(task);
    World* world = GameState_GetWorld();
    // Only a swarm that registered itself is removed, and only while a world exists.
    if (s->isRegistered && world) World_RemoveManualObj(world, task);
    s->isRegistered = 0;
    return nullptr;
}

void* Run(QTask* task) {
    MosquitoSwarm* s = MosquitoSwarm_Get(task);
    if (!s->isActive) return nullptr;
    // Radius in world units, 4096 a metre; a negative or NaN radius gives 0, which puts every
    // mosquito on the position.
    const float r = Effects_Length(s->vRadius) * 4096.0f;
    for (int32_t i = 0; i < Mosquitoes(s); ++i) {
        SwarmMosquito& m = s->atMosquito[i];
        // Each axis counts up to its period, then on the next tick resets to 0 with a fresh
        // period, so one cycle lasts period + 1 ticks.
        for (EffectsAxis& a : m.atAxis) {
            if (a.nCounter < a.nPeriod) {
                ++a.nCounter;
            } else {
                a.nCounter = 0;
                a.nPeriod = DrawPeriod();
            }
        }
        const float sa = Real32_FastSin(Effects_Phase(m.atAxis[0]) * REAL32_2PI);
        const float sb = Real32_FastSin(Effects_Phase(m.atAxis[1]) * REAL32_2PI);
        const float sg = Real32_FastSin(Effects_Phase(m.atAxis[2]) * REAL32_2PI);
        // Each coordinate is the sum of two of the three sines, so it stays within ±2r; at a 1.5 m
        // radius that is ±12288 units, or 3 m. Because the coordinates share axes, their motions
        // are tied together.
        m.tOffset = Real32x3{(sa + sb) * r, (sb + sg) * r, (sg + sa) * r};
    }
    return nullptr;
}

void* Enter(QTask* task, void*) {
    MosquitoSwarm* s = MosquitoSwarm_Get(task);
    Real32x2 screen{0.0f, 0.0f};
    float depth = 0.0f;
    TransContext_ProjectWorldPos(&screen, &depth, &s->tPos);
    // A depth beyond the cutoff, in world units, stops both movement and drawing. A NaN or
    // negative cutoff counts as 0, so the swarm is inactive at any positive depth.
    if (depth > Effects_Length(s->vCutoff) * 4096.0f) {
        s->isActive = 0;
        return nullptr;
    }
    s->isActive = 1;
    const Real32x3 black{0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < Mosquitoes(s); ++i) {
        const Real32x3& o = s->atMosquito[i].tOffset;
        const Real64x3 p{s->tPos.x + o.x, s->tPos.y + o.y, s->tPos.z + o.z};
        // Two wing tips per mosquito, each placed up to 0.05 m either way in x and y from the
        // body, with fresh draws every frame.
        const double ax = p.x + (Random01() - 0.5f) * SWARM_WING_SPREAD;
        const double ay = p.y + (Random01() - 0.5f) * SWARM_WING_SPREAD;
        const double bx = p.x + (Random01() - 0.5f) * SWARM_WING_SPREAD;
        const double by = p.y + (Random01() - 0.5f) * SWARM_WING_SPREAD;
        // Both tips share one height: the body's z lowered or raised by SWARM_WING_DROP, chosen by
        // a draw below 2. Each mosquito takes five draws per frame.
        const double z =
            p.z - SWARM_WING_DROP +
            2.0f * SWARM_WING_DROP * static_cast<float>(Random_GetRandomNumberBelowLimit(&MosquitoSwarm_t.tRandomState, 2));
        const Real64x3 a{ax, ay, z}, b{bx, by, z};
        // Each wing is a black line from the body to its tip.
        Line_DrawLine3D(&p, &a, &black, 1.0f, &black, 1.0f);
        Line_DrawLine3D(&p, &b, &black, 1.0f, &black, 1.0f);
    }
    return nullptr;
}

// Stores the clamped count and gives each live mosquito's axes a fresh period from counter 0; axes
// beyond the count keep whatever they held.
void* UpdateInternalData(QTask* task, void*) {
    MosquitoSwarm* s = MosquitoSwarm_Get(task);
    s->nIndividuals = Mosquitoes(s);
    for (int32_t i = 0; i < s->nIndividuals; ++i)
        for (EffectsAxis& a : s->atMosquito[i].atAxis) a = EffectsAxis{0, DrawPeriod()};
    return nullptr;
}

const LevelObjectType MosquitoSwarm_tType = {
    "MosquitoSwarm", sizeof(MosquitoSwarm), DynCubeObj_GetQTaskType, LEVELOBJECT_SAVED,
    Create, Run, Delete, UpdateInternalData, nullptr, nullptr, &MosquitoSwarm_t.ptParameterList, nullptr,
};

}  // namespace

void MosquitoSwarm_Open() {
    MosquitoSwarmModule& m = MosquitoSwarm_t;
    const QTaskType t = m.eQTaskType = LevelObject_NewType<MosquitoSwarm_tType>();
    // Enter both decides whether the swarm is active and draws it.
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, Enter);
    // A swarm keeps out of the world's cube tree: it is drawn as a manual object.
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), QTask_NullHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), QTask_NullHandler);
    // Room for ten entries; four are added.
    ParameterList* list = ParameterList_New(10);
    list = ParameterList_AddParameter(list, offsetof(MosquitoSwarm, tPos), Level_GetParameterTypeObjectPos(),
                                      "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(MosquitoSwarm, vRadius), Level_GetParameterTypeReal32(),
                                      "Radius (meter)", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(MosquitoSwarm, vCutoff), Level_GetParameterTypeReal32(),
                                      "Cutoff Distance (meter)", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(MosquitoSwarm, nIndividuals),
                                                   Level_GetParameterTypeint32(), "Individuals (max 100)", 7, nullptr);
    // Seeded with a fixed value, so after each Open the swarms repeat the same sequence.
    Random_InitState(&m.tRandomState);
    Random_RandomizeState(&m.tRandomState, static_cast<int32_t>(SWARM_RANDOM_SEED));
}

void MosquitoSwarm_Close() {
    MosquitoSwarmModule& m = MosquitoSwarm_t;
    LevelObject_DeleteType(&m.eQTaskType, &m.ptParameterList, nullptr);
}

QTaskType MosquitoSwarm_GetQTaskType() { return MosquitoSwarm_t.eQTaskType; }
