/*
 * A level object that animates a flock of birds around its position and draws each bird as four
 * triangles through a child poly-list object. Run moves the birds every tick: each bird has three
 * axes whose counters cycle through random periods, and sums of sines of their phases give its
 * offset and heading. Enter rebuilds the triangle corners from those offsets and forwards the
 * enter to the poly list, or, when the flock projects beyond its cutoff, clears isActive so Run
 * stops. All flocks share one random state and one parameter list, set up by BirdFlock_Open.
 */
#include "presentation/effects/birdflock.h"

#include <cstddef>

#include "foundation/random.h"
#include "level/gamestate.h"
#include "level/levelobjecttype.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/transcontext.h"
#include "world/world.h"

namespace {

// One per process; the random state is shared by every flock, so the draws of different flocks
// interleave.
struct BirdFlockModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    Random tRandomState{};
};
BirdFlockModule Flock_t;

const Real32x9 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

float Random01() { return Random_GetRandomNumberReal32(&Flock_t.tRandomState); }

// Clamps the edited count to 0..FLOCK_MAX_BIRDS: a saved value of -5 gives 0, and any value above
// the maximum gives FLOCK_MAX_BIRDS.
int32_t Birds(const BirdFlock* f) {
    return f->nIndividuals < 0 ? 0 : (f->nIndividuals > FLOCK_MAX_BIRDS ? FLOCK_MAX_BIRDS : f->nIndividuals);
}

World* GameWorld() { return GameState_GetWorld(); }

// 20 to 60 s, scaled by the radius over 50 m.
void Advance(EffectsAxis& a, float radius) {
    // The counter climbs by one per call until it reaches the period; then a new period is drawn,
    // e.g. a draw of 0.5 with a radius of 100 gives (0.5 x 40 + 20) x 2 x 30 = 2400 before
    // Effects_Ticks.
    if (a.nCounter < a.nPeriod) {
        ++a.nCounter;
        return;
    }
    a.nCounter = 0;
    a.nPeriod = Effects_Ticks((Random01() * 40.0f + 20.0f) * (radius / 50.0f) * 30.0f);
}

float Phase(const EffectsAxis& a) { return (Effects_Phase(a) + REAL32_PI) * REAL32_2PI; }

// Polygon k points at vertices 3k to 3k+2 of atBirdVertex, so Enter reshapes the birds by writing
// that array, with no rebuild of the polygons; every corner shares the one colour, at full alpha
// and with no texture.
void BuildPolygons(BirdFlock* f) {
    for (int32_t k = 0; k < FLOCK_POLYS; ++k) {
        PolyListPolygon& poly = f->atBirdPoly[k];
        poly = PolyListPolygon{};
        for (int32_t c = 0; c < 3; ++c) {
            poly.aptVertex[c] = &f->atBirdVertex[3 * k + c];
            poly.aptColour[c] = &f->tBirdColor;
            poly.afAlpha[c] = 1.0f;
        }
        poly.ptTexture = nullptr;
    }
}

// Defaults are a 100 m radius, a 1000 m cutoff and ten birds. Registration happens only when a
// world exists; RegisterInWorld catches up later, guarded by isRegistered.
void* Create(QTask* task, void*) {
    BirdFlock* f = BirdFlock_Get(task);
    World_InitDynCubeObj(task);
    f->tPos = Real64x3{0.0, 0.0, 0.0};
    f->vRadius = 100.0f;
    f->vCutoff = 1000.0f;
    f->nIndividuals = 10;
    f->isActive = 1;
    f->isRegistered = 0;
    for (FlockBird& b : f->atBird) b = FlockBird{};
    for (Real32x3& v : f->atBirdVertex) v = Real32x3{0.0f, 0.0f, 0.0f};
    f->tBirdColor = Real32x3{0.0f, 0.0f, 0.0f};
    World* world = GameWorld();
    if (world) {
        World_RegisterManualObj(world, task);
        f->isRegistered = 1;
    }
    BuildPolygons(f);
    // The poly list is placed at the flock position with identity orientation, so the bird corners
    // are offsets from tPos.
    f->ptPolyList = PolyListDynCubeObj_New(world, nullptr, &f->tPos, &kIdentity, f->atBirdPoly, FLOCK_POLYS, 0, 0, 1,
                                           0, 0, nullptr);
    return nullptr;
}

void* Delete(QTask* task) {
    BirdFlock* f = BirdFlock_Get(task);
    QTask_Delete(f->ptPolyList);
    f->ptPolyList = nullptr;
    World* world = GameWorld();
    if (f->isRegistered && world) World_RemoveManualObj(world, task);
    f->isRegistered = 0;
    return nullptr;
}

void* Run(QTask* task) {
    BirdFlock* f = BirdFlock_Get(task);
    // Enter clears isActive while the flock lies beyond its cutoff, so the birds stay still until
    // Enter finds it in range again.
    if (!f->isActive) return nullptr;
    const float radius = Effects_Length(f->vRadius);
    const float r = radius * 4096.0f;
    for (int32_t i = 0; i < Birds(f); ++i) {
        FlockBird& b = f->atBird[i];
        for (EffectsAxis& a : b.atAxis) Advance(a, radius);
        const float sa = Real32_FastSin(Phase(b.atAxis[0]));
        const float sb = Real32_FastSin(Phase(b.atAxis[1]));
        const float sg = Real32_FastSin(Phase(b.atAxis[2]));
        // x sums the sines of axes 0 and 1, y those of 1 and 2, z those of 2 and 0; z is scaled by
        // FLOCK_HEIGHT rather than the radius, so the flock's height does not grow with its
        // radius.
        const Real32x3 next{(sa + sb) * r, (sb + sg) * r, (sg + sa) * FLOCK_HEIGHT};
        // The heading is the unit step from the last offset to the new one; Enter uses it to
        // orient the bird.
        b.tDir = Effects_Unit(Real32x3{next.x - b.tOffset.x, next.y - b.tOffset.y, next.z - b.tOffset.z});
        b.tOffset = next;
    }
    return nullptr;
}

Real32x3 Add(const Real32x3& a, const Real32x3& b) { return Real32x3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Real32x3 Sub(const Real32x3& a, const Real32x3& b) { return Real32x3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Real32x3 Lift(Real32x3 v, float dz) { return Real32x3{v.x, v.y, v.z + dz}; }

void* Enter(QTask* task, void*) {
    BirdFlock* f = BirdFlock_Get(task);
    Real32x2 screen{0.0f, 0.0f};
    float depth = 0.0f;
    TransContext_ProjectWorldPos(&screen, &depth, &f->tPos);
    // The cutoff gets the same 4096 scaling that Run gives the radius before it is compared with
    // the projected depth.
    if (depth > Effects_Length(f->vCutoff) * 4096.0f) {
        f->isActive = 0;
        return nullptr;
    }
    f->isActive = 1;
    for (int32_t i = 0; i < Birds(f); ++i) {
        const FlockBird& b = f->atBird[i];
        const Real32x3& d = b.tDir;
        const Real32x3& o = b.tOffset;
        // s points backward along the heading, so tail and head lie FLOCK_BODY behind and ahead of
        // the offset; w is horizontal, at right angles to the heading and FLOCK_WING long.
        const Real32x3 s{-FLOCK_BODY * d.x, -FLOCK_BODY * d.y, -FLOCK_BODY * d.z};
        Real32x3 w = Effects_Unit(Real32x3{d.y, -d.x, 0.0f});
        w = Real32x3{w.x * FLOCK_WING, w.y * FLOCK_WING, 0.0f};
        const Real32x3 tail = Add(o, s), head = Sub(o, s);
        // Fifteen beats a period of the x axis.
        const float flap = Real32_FastSin(Effects_Phase(b.atAxis[0]) * REAL32_PI * 30.0f) * FLOCK_FLAP;
        const Real32x3 rightTip = Lift(Add(tail, w), flap), leftTip = Lift(Sub(tail, w), flap);
        const Real32x3 rightBack = Lift(Add(Add(tail, w), s), flap), leftBack = Lift(Add(Sub(tail, w), s), flap);
        // Bird i writes its FLOCK_CORNERS vertices from index i x FLOCK_CORNERS: two triangles
        // along the body with a wing tip each and two for the trailing wing parts, all lifted by
        // the same flap. Birds past the count keep their earlier vertices.
        Real32x3* v = &f->atBirdVertex[i * FLOCK_CORNERS];
        const Real32x3 corners[FLOCK_CORNERS] = {tail, head,      leftTip, head, tail,     rightTip,
                                                 tail, rightBack, rightTip, tail, leftTip, leftBack};
        for (int32_t k = 0; k < FLOCK_CORNERS; ++k) v[k] = corners[k];
    }
    // With no poly list nothing is drawn; otherwise it is moved to the flock position, and its
    // enter event draws the vertices just written.
    if (!f->ptPolyList) return nullptr;
    PolyListDynCubeObj_SetPos(f->ptPolyList, &f->tPos);
    PolyListDynCubeObj_SetOrientation(f->ptPolyList, &kIdentity);
    QTask_TriggerQTaskEvent(f->ptPolyList, QTASK_EVENT_ENTER, nullptr);
    return nullptr;
}

// Writes the clamped count back, then restarts each of those birds' three axes at counter 0, with
// a period of Effects_Ticks of 40 plus a draw times 1200.
void* UpdateInternalData(QTask* task, void*) {
    BirdFlock* f = BirdFlock_Get(task);
    f->nIndividuals = Birds(f);
    for (int32_t i = 0; i < f->nIndividuals; ++i)
        for (EffectsAxis& a : f->atBird[i].atAxis) a = EffectsAxis{0, Effects_Ticks(Random01() * 1200.0f + 40.0f)};
    return nullptr;
}

// isRegistered keeps a repeated event from registering twice; the event is passed on to the
// children either way.
void* RegisterInWorld(QTask* task, void* context) {
    BirdFlock* f = BirdFlock_Get(task);
    World* world = GameWorld();
    if (!f->isRegistered && world) {
        World_RegisterManualObj(world, task);
        f->isRegistered = 1;
    }
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRegisterQTaskEvent(), context);
    return nullptr;
}

// Mirrors RegisterInWorld: leaves the world only when registered and always forwards the remove
// event to the children.
void* RemoveFromWorld(QTask* task, void* context) {
    BirdFlock* f = BirdFlock_Get(task);
    World* world = GameWorld();
    if (f->isRegistered && world) World_RemoveManualObj(world, task);
    f->isRegistered = 0;
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRemoveQTaskEvent(), context);
    return nullptr;
}

const LevelObjectType BirdFlock_tType = {
    "BirdFlock", sizeof(BirdFlock), DynCubeObj_GetQTaskType, LEVELOBJECT_SAVED,
    Create, Run, Delete, UpdateInternalData, nullptr, nullptr, &Flock_t.ptParameterList, nullptr,
};

}  // namespace

void BirdFlock_Open() {
    BirdFlockModule& m = Flock_t;
    const QTaskType t = m.eQTaskType = LevelObject_NewType<BirdFlock_tType>();
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, Enter);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), RegisterInWorld);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), RemoveFromWorld);
    // Lists the four editable fields by their offsets in BirdFlock, each with its parameter type
    // and label.
    ParameterList* list = ParameterList_New(10);
    list = ParameterList_AddParameter(list, offsetof(BirdFlock, tPos), Level_GetParameterTypeObjectPos(), "Position", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(BirdFlock, vRadius), Level_GetParameterTypeReal32(),
                                      "Radius (meter)", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(BirdFlock, vCutoff), Level_GetParameterTypeReal32(),
                                      "Cutoff Distance (meter)", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(BirdFlock, nIndividuals),
                                                   Level_GetParameterTypeint32(), "Individuals (max 100)", 7, nullptr);
    Random_InitState(&m.tRandomState);
    // Seeds the one random state from which Advance and UpdateInternalData draw every period.
    Random_RandomizeState(&m.tRandomState, static_cast<int32_t>(FLOCK_RANDOM_SEED));
}

void BirdFlock_Close() {
    BirdFlockModule& m = Flock_t;
    LevelObject_DeleteType(&m.eQTaskType, &m.ptParameterList, nullptr);
}

QTaskType BirdFlock_GetQTaskType() { return Flock_t.eQTaskType; }
