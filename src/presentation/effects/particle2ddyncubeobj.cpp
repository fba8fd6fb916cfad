/*
 * Runs 2D particle systems. Each task owns a fixed-capacity pool of sprite particles in one memory
 * block, moves them every tick, fades and culls them, keeps a bounding box for the world's cube
 * tree and, when given a collision callback, traces their paths against the world. New allocates
 * the pool and registers the object; AddParticle and AddConeParticle fill slots from the front;
 * Run moves and removes particles, then updates the box and traces; Enter projects the survivors
 * and registers one sprite quad each. The live particles are always aptParticle[0 .. nParticle-1],
 * and removal changes their order. A system left empty is deleted on its next tick while
 * isDestruct is set, which is the default.
 */
#include "presentation/effects/particle2ddyncubeobj.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

#include "foundation/memory.h"
#include "foundation/random.h"
#include "models/mesh3d.h"
#include "presentation/effects/effects_internal.h"
#include "presentation/qsprite.h"
#include "presentation/transcontext.h"
#include "world/gamefunctions.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Shared by every system: the task type, the collision event passed to World_TraceLines, and the
// random state used by AddConeParticle.
struct Particle2DModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eParticle2DCollisionEvaluateQTaskEvent = QTASK_EVENT_NULL;
    Random tRandomState{};
    // Spreads the first traces of a burst over successive ticks.
    uint16_t nTest = 0;
};
Particle2DModule Particle2DDynCubeObj_t;

Particle2DDynCubeObjTask* Get(QTask* task) { return Particle2DDynCubeObj_Get(task); }

float Random01() { return Random_GetRandomNumberReal32(&Particle2DDynCubeObj_t.tRandomState); }

bool IsFinite(const Real64x3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const Real32x3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Slot i takes the last live particle; the removed record moves to the end,
// so every record stays owned by exactly one slot.
void RemoveSlot(Particle2DDynCubeObjTask* p, int32_t i) {
    // For example, with five live particles, removing slot 1 moves the record from slot 4 into
    // slot 1, leaves the removed record in slot 4 and leaves four live. The caller must revisit
    // slot i, which now holds a different particle.
    const int32_t last = --p->nParticle;
    Particle2D* gone = p->aptParticle[i];
    p->aptParticle[i] = p->aptParticle[last];
    p->aptParticle[last] = gone;
}

// The box starts inverted, with min at DBL_MAX and max at -DBL_MAX, so a min above the max means
// no tick has set it yet.
bool BoxIsEmpty(const Particle2DDynCubeObjTask* p) { return p->tBoxMin.x > p->tBoxMax.x; }

Real64x3 BoxCentre(const Real64x3& lo, const Real64x3& hi) {
    return Real64x3{(lo.x + hi.x) * 0.5, (lo.y + hi.y) * 0.5, (lo.z + hi.z) * 0.5};
}

// Half the box diagonal plus 2 m; a box of no extent gets 1.
float BoxRadius(const Real64x3& lo, const Real64x3& hi) {
    const double dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Covers a single particle, all particles in one place, and a NaN extent.
    if (!(diagonal > 0.0)) return 1.0f;
    // For example, particles spread along one 8192-unit edge give 4096 plus the margin.
    const double r = diagonal * 0.5 + PARTICLE2D_RADIUS_MARGIN;
    return r < 1.0 ? 1.0f : static_cast<float>(r);
}

// The box moves when it grew, or shrank by more than 3 m on a side.
bool BoxNeedsMove(const Particle2DDynCubeObjTask* p, const Real64x3& lo, const Real64x3& hi) {
    const double s = PARTICLE2D_BOX_SLACK;
    const Real64x3 &a = p->tBoxMin, &b = p->tBoxMax;
    return lo.x < a.x || lo.y < a.y || lo.z < a.z || hi.x > b.x || hi.y > b.y || hi.z > b.z ||
           lo.x > a.x + s || lo.y > a.y + s || lo.z > a.z + s || hi.x < b.x - s || hi.y < b.y - s ||
           hi.z < b.z - s;
}

void UpdateBox(Particle2DDynCubeObjTask* p) {
    // The tight box of the live particles; UpdateBox runs only when at least one particle is live,
    // so this box never stays inverted.
    Real64x3 lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (int32_t i = 0; i < p->nParticle; ++i) {
        const Real64x3& v = p->aptParticle[i]->tPos;
        lo = Real64x3{Real64_Min(lo.x, v.x), Real64_Min(lo.y, v.y), Real64_Min(lo.z, v.z)};
        hi = Real64x3{Real64_Max(hi.x, v.x), Real64_Max(hi.y, v.y), Real64_Max(hi.z, v.z)};
    }
    // The comparison is against the box last handed to the world, not the last tight box, so the
    // world is moved only when a side leaves that box or falls inside it by more than the slack.
    // The first call always moves, because every lo is below the inverted starting min.
    if (!BoxNeedsMove(p, lo, hi)) return;
    p->tBoxMin = lo;
    p->tBoxMax = hi;
    // Without a world the box is still stored, for RegisterHandler to use.
    if (!p->ptWorld) return;
    const Real64x3 centre = BoxCentre(lo, hi);
    World_MoveDynCubeObjRadius(p->ptWorld, &p->tDynCubeObj.tQObj.tQTask, &centre, BoxRadius(lo, hi));
}

// Queues each particle whose trace is due, traces them in one world query and
// reports the hits; the particles whose paths hit go.
void TraceParticles(Particle2DDynCubeObjTask* p) {
    int32_t lines = 0;
    for (int32_t i = 0; i < p->nParticle; ++i) {
        Particle2D* q = p->aptParticle[i];
        // A delay of 0 or 1 traces on this tick, and a delay of n traces after n ticks; after a
        // trace the delay restarts at PARTICLE2D_TRACE_PERIOD. AddParticle hands out delays 0 to
        // 15 in turn, so a 16-particle burst spreads its first traces over ticks 1 to 15.
        if (q->nCollisionDelay != 0) --q->nCollisionDelay;
        if (q->nCollisionDelay != 0) continue;
        // Each segment runs from where the particle was last traced to where it is now, so
        // movement between traces is still tested. lines never exceeds nParticle, which stays
        // within the arrays' capacity.
        p->atTraceStart[lines] = q->tLastTracePos;
        p->atTraceEnd[lines] = q->tPos;
        p->anTraceParticle[lines] = i;
        ++lines;
        q->nCollisionDelay = PARTICLE2D_TRACE_PERIOD;
        // The trace point moves on even without a world, so segments do not keep lengthening.
        q->tLastTracePos = q->tPos;
    }
    if (lines == 0 || !p->ptWorld) return;
    CollisionFilter filter{1, nullptr};
    World_TraceLines(p->ptWorld, p->atTraceResult, p->atTraceStart, p->atTraceEnd, lines,
                     Particle2DDynCubeObj_t.eParticle2DCollisionEvaluateQTaskEvent, &filter,
                     PARTICLE2D_TRACE_GROUPS);
    // No particle is removed while the callbacks run, so each anTraceParticle entry still names
    // the slot it was queued from.
    bool anyHit = false;
    for (int32_t k = 0; k < lines; ++k) {
        if (!p->atTraceResult[k].isHit) continue;
        anyHit = true;
        const Particle2DHit hit{&p->atTraceResult[k], p->atTraceStart[k], p->atTraceEnd[k]};
        // pfCollision is never null here, because Run traces only when it is set.
        p->pfCollision(&hit);
    }
    if (!anyHit) return;
    // Highest slot first: a slot refilled from the end never holds a particle
    // still waiting to go. A callback may have emptied the object meanwhile.
    for (int32_t k = lines - 1; k >= 0; --k)
        if (p->atTraceResult[k].isHit && p->anTraceParticle[k] < p->nParticle) RemoveSlot(p, p->anTraceParticle[k]);
}

// isDestruct defaults to 1 and the box starts inverted; the remaining settings are left to New.
void* Particle2DDynCubeObj_CreateHandler(QTask* task, void*) {
    Particle2DDynCubeObjTask* p = Get(task);
    p->nParticle = 0;
    p->ptParticleMemory = nullptr;
    p->aptParticle = nullptr;
    p->atTraceResult = nullptr;
    p->atTraceStart = p->atTraceEnd = nullptr;
    p->anTraceParticle = nullptr;
    p->isAnimated = 0;
    p->nAnimSteps = 0;
    p->pnAnimImage = nullptr;
    p->isDestruct = 1;
    p->tBoxMin = Real64x3{DBL_MAX, DBL_MAX, DBL_MAX};
    p->tBoxMax = Real64x3{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    p->ptWorld = nullptr;
    p->ptSprite = nullptr;
    p->pfCollision = nullptr;
    p->nMaxParticle = 0;
    return nullptr;
}

void* Particle2DDynCubeObj_RunHandler(QTask* task) {
    Particle2DDynCubeObjTask* p = Get(task);
    // Emptied during an earlier tick: goes at the start of this one.
    if (p->nParticle == 0) {
        // This also deletes a new system that got no particle before its first tick, unless
        // SetDestruct(0) was called first.
        if (p->isDestruct) QTask_Delete(task);
        return nullptr;
    }
    const int32_t lastStep = p->isAnimated ? p->nAnimSteps - 1 : 0;
    for (int32_t i = 0; i < p->nParticle;) {
        Particle2D* q = p->aptParticle[i];
        // Velocity is updated before position. For example, an acceleration of -10 in z from rest
        // gives z -10 after one tick and -30 after two.
        q->tVelocity.x += p->tAcceleration.x;
        q->tVelocity.y += p->tAcceleration.y;
        q->tVelocity.z += p->tAcceleration.z;
        q->tPos.x += q->tVelocity.x;
        q->tPos.y += q->tVelocity.y;
        q->tPos.z += q->tVelocity.z;
        q->vAngle += q->vRotationSpeed;
        q->vSize += p->vGrowth;
        // A particle off the number line would be registered and traced with NaN.
        if (!IsFinite(q->tPos) || !IsFinite(q->tVelocity)) {
            RemoveSlot(p, i);
            continue;
        }
        // The frame advances every nTicksPerFrame ticks and stops on the last step; a one-step or
        // unanimated system stays on frame 0.
        if (lastStep > 0 && ++q->nFrameTick >= p->nTicksPerFrame) {
            q->nFrameTick = 0;
            if (q->nFrame < lastStep) ++q->nFrame;
        }
        // While nDelay counts down, the particle neither fades nor is checked for intensity or
        // size.
        if (q->nDelay != 0) {
            --q->nDelay;
        } else {
            // For example, with intensity 1 and lifetime 4 the fade is 0.25, intensity goes 0.75,
            // 0.5, 0.25, 0, and the particle goes on the fourth fading tick.
            q->vIntensity -= q->vFade;
            if (q->vIntensity <= 0.0f || q->vSize <= 0.0f) {
                RemoveSlot(p, i);
                continue;
            }
        }
        // i advances only when the slot kept its particle; after a removal, slot i holds the
        // particle moved in from the end, which is handled in this same pass.
        ++i;
    }
    // A system emptied on this tick skips the box and the traces, and is deleted at the start of
    // the next tick.
    if (p->nParticle > 0) UpdateBox(p);
    if (p->pfCollision && p->nParticle > 0) TraceParticles(p);
    return nullptr;
}

void* Particle2DDynCubeObj_DeleteHandler(QTask* task) {
    Particle2DDynCubeObjTask* p = Get(task);
    // One free releases the particles and every trace array, since all of them are carved from
    // that block.
    Mem_DeAllocFn(p->ptParticleMemory);
    p->ptParticleMemory = nullptr;
    p->aptParticle = nullptr;
    p->atTraceResult = nullptr;
    p->atTraceStart = p->atTraceEnd = nullptr;
    p->anTraceParticle = nullptr;
    p->nParticle = p->nMaxParticle = 0;
    if (p->ptWorld) World_RemoveDynCubeObj(p->ptWorld, task);
    return nullptr;
}

void* Particle2DDynCubeObj_EnterHandler(QTask* task, void*) {
    Particle2DDynCubeObjTask* p = Get(task);
    if (!p->ptSprite) return nullptr;
    Real32x3 c = p->tColor;
    // With ambient set, the colour gains the first ambient colour times 255·vAmbient and is then
    // scaled so its largest channel is 127; when the largest channel is below 1, the scale is 127.
    // For example, (100,50,0) with ambient 0.2 in each channel and vAmbient 1 gains 51 per
    // channel, giving (151,101,51), which scales to about (127,85,43).
    if (p->vAmbient > 0.0f) {
        const Real32x3& a = Mesh3D_atAmbientColor[0];
        const float k = 255.0f * p->vAmbient;
        c = Real32x3{c.x + a.x * k, c.y + a.y * k, c.z + a.z * k};
        const float scale = 127.0f / Real32_Max(Real32_Max(Real32_Max(c.x, c.y), c.z), 1.0f);
        c = Real32x3{c.x * scale, c.y * scale, c.z * scale};
    }
    // The adjusted colour c is used only with alpha fade, where intensity becomes the alpha;
    // otherwise tColor is scaled by intensity and the alpha is 1.
    const bool alphaFade = (p->nSpriteFlags & PARTICLE2D_FLAG_ALPHA_FADE) != 0;
    const uint32_t flags = static_cast<uint32_t>(p->nSpriteFlags) | PARTICLE2D_FLAG_DRAW;
    for (int32_t i = 0; i < p->nParticle; ++i) {
        const Particle2D* q = p->aptParticle[i];
        Real32x2 centre{0.0f, 0.0f};
        float depth = 0.0f;
        TransContext_ProjectWorldPos(&centre, &depth, &q->tPos);
        // Only particles strictly between PARTICLE2D_NEAR and vRange are drawn; a NaN depth fails
        // both tests.
        if (!(depth > PARTICLE2D_NEAR && depth < p->vRange)) continue;
        Real32x2 size = p->tSize;
        // A particle's vSize scales its sprite only when vGrowth is nonzero.
        if (p->vGrowth != 0.0f) size = Real32x2{size.x * q->vSize, size.y * q->vSize};
        Real32x2 half;
        TransContext_ProjectSize(&half, &size, depth);
        // Each half extent is at least 0.5, so a distant particle's quad does not shrink to
        // nothing.
        const float w = Real32_Max(half.x, 0.5f), h = Real32_Max(half.y, 0.5f);
        Real32x2 corner[4] = {{-w, -h}, {w, -h}, {-w, h}, {w, h}};
        // The corners turn by vAngle only when vRotationSpeed is nonzero; an angle given with no
        // spin is not applied.
        if (q->vRotationSpeed != 0.0f) {
            const float cs = std::cos(q->vAngle), sn = std::sin(q->vAngle);
            for (Real32x2& k : corner) k = Real32x2{k.x * cs + k.y * sn, k.y * cs - k.x * sn};
        }
        const QSpriteCorners corners{centre.x + corner[0].x, centre.y + corner[0].y, centre.x + corner[1].x,
                                     centre.y + corner[1].y, centre.x + corner[2].x, centre.y + corner[2].y,
                                     centre.x + corner[3].x, centre.y + corner[3].y};
        // pnAnimImage holds image numbers counted from 1, hence the -1; a frame past the table, or
        // an unanimated system, uses image 0.
        const int32_t image = p->isAnimated && q->nFrame < p->nAnimSteps ? p->pnAnimImage[q->nFrame] - 1 : 0;
        if (alphaFade)
            QSprite_Register4AZ(p->ptSprite, corners, c.x, c.y, c.z, q->vIntensity, depth, image, flags, 0);
        else
            QSprite_Register4AZ(p->ptSprite, corners, p->tColor.x * q->vIntensity, p->tColor.y * q->vIntensity,
                                p->tColor.z * q->vIntensity, 1.0f, depth, image, flags, 0);
    }
    return nullptr;
}

// Registered at the centre of the particles' box; before the first tick the
// object keeps the place it was given at creation.
void* Particle2DDynCubeObj_RegisterHandler(QTask* task, void* context) {
    Particle2DDynCubeObjTask* p = Get(task);
    auto* request = static_cast<DynCubeObjRegisterRequest*>(context);
    if (request->ptWorld) {
        if (BoxIsEmpty(p)) {
            const QObj& o = p->tDynCubeObj.tQObj;
            World_RegisterDynCubeObjFirstTimeRadius(request->ptWorld, task, &o.vPosition, o.fRadius,
                                                    DYNCUBEOBJ_REGISTRATION_CLASS);
        } else {
            const Real64x3 centre = BoxCentre(p->tBoxMin, p->tBoxMax);
            World_RegisterDynCubeObjFirstTimeRadius(request->ptWorld, task, &centre, BoxRadius(p->tBoxMin, p->tBoxMax),
                                                    DYNCUBEOBJ_REGISTRATION_CLASS);
        }
    }
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRegisterQTaskEvent(), context);
    return nullptr;
}

void* Particle2DDynCubeObj_RemoveHandler(QTask* task, void* context) {
    // The children are removed before the object itself, the reverse of the order in
    // RegisterHandler.
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRemoveQTaskEvent(), context);
    auto* request = static_cast<DynCubeObjRemoveRequest*>(context);
    if (request->ptWorld) World_RemoveDynCubeObj(request->ptWorld, task);
    return nullptr;
}

// The particles and the trace arrays in one block, each array on its own
// natural alignment.
void AllocParticles(Particle2DDynCubeObjTask* p) {
    // A capacity of 0 allocates nothing and leaves every pointer null; AddParticle then refuses
    // every particle, since nParticle 0 is not below capacity 0.
    const size_t n = static_cast<size_t>(p->nMaxParticle);
    if (n == 0) return;
    const size_t particles = 0;
    const size_t results = particles + n * sizeof(Particle2D);
    const size_t starts = results + n * sizeof(TraceLinesResult);
    const size_t ends = starts + n * sizeof(Real64x3);
    const size_t pointers = ends + n * sizeof(Real64x3);
    const size_t slots = pointers + n * sizeof(Particle2D*);
    const size_t total = slots + n * sizeof(int32_t);
    // Particle2D's size keeps the trace results aligned after the particles, and the size of the
    // results keeps the Real64x3 arrays that follow on 8-byte boundaries.
    static_assert(sizeof(Particle2D) % alignof(TraceLinesResult) == 0 && sizeof(TraceLinesResult) % 8 == 0);
    Mem_PushAllocationState(1);
    auto* block = static_cast<unsigned char*>(Mem_Alloc(total));
    Mem_PopAllocationState();
    p->ptParticleMemory = reinterpret_cast<Particle2D*>(block + particles);
    p->atTraceResult = reinterpret_cast<TraceLinesResult*>(block + results);
    p->atTraceStart = reinterpret_cast<Real64x3*>(block + starts);
    p->atTraceEnd = reinterpret_cast<Real64x3*>(block + ends);
    p->aptParticle = reinterpret_cast<Particle2D**>(block + pointers);
    p->anTraceParticle = reinterpret_cast<int32_t*>(block + slots);
    // Slot i starts on record i; RemoveSlot only swaps these pointers and never makes new ones.
    for (size_t i = 0; i < n; ++i) p->aptParticle[i] = &p->ptParticleMemory[i];
}

}  // namespace

void Particle2DDynCubeObj_Open() {
    Particle2DModule& m = Particle2DDynCubeObj_t;
    const QTaskType t = m.eQTaskType = QTask_NewQTaskType(
        "Particle2DDynCubeObjTask", sizeof(Particle2DDynCubeObjTask), DynCubeObj_GetQTaskType(), PARTICLE2D_POOL);
    // Creates the collision event now, unless an earlier request already made it.
    Particle2DDynCubeObj_GetParticle2DCollisionEvaluateQTaskEvent();
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Particle2DDynCubeObj_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Particle2DDynCubeObj_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Particle2DDynCubeObj_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, Particle2DDynCubeObj_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), Particle2DDynCubeObj_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), Particle2DDynCubeObj_RemoveHandler);
    Random_InitState(&m.tRandomState);
    Random_RandomizeState(&m.tRandomState, static_cast<int32_t>(PARTICLE2D_RANDOM_SEED));
    // The first particle added after Open gets trace delay 0.
    m.nTest = 0;
}

void Particle2DDynCubeObj_Close() {
    Particle2DModule& m = Particle2DDynCubeObj_t;
    // Both handles return to their null values, so a later Open, or a later request for the event,
    // creates them afresh.
    if (m.eParticle2DCollisionEvaluateQTaskEvent != QTASK_EVENT_NULL)
        QTask_DeleteQTaskEvent(m.eParticle2DCollisionEvaluateQTaskEvent);
    m.eParticle2DCollisionEvaluateQTaskEvent = QTASK_EVENT_NULL;
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m.eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType Particle2DDynCubeObj_GetQTaskType() { return Particle2DDynCubeObj_t.eQTaskType; }

// Made on the first request too, so that types opened earlier can link to it.
QTaskEvent Particle2DDynCubeObj_GetParticle2DCollisionEvaluateQTaskEvent() {
    Particle2DModule& m = Particle2DDynCubeObj_t;
    // Made once on the base task type and reused until Close.
    if (m.eParticle2DCollisionEvaluateQTaskEvent == QTASK_EVENT_NULL)
        m.eParticle2DCollisionEvaluateQTaskEvent =
            QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "Particle2DCollisionEvaluate");
    return m.eParticle2DCollisionEvaluateQTaskEvent;
}

QTask* Particle2DDynCubeObj_New(QTask* parent, World* world, QSprite* sprite, const Real32x3* acceleration,
                                const Real32x3* colour, float width, float height, float range, int32_t spriteFlags,
                                int32_t ticksPerFrame, float growth, float ambient, int32_t capacity,
                                Particle2DCollisionFn collision) {
    // Returns null before Open, after Close, or when the task cannot be made.
    if (Particle2DDynCubeObj_t.eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* task = QTask_NewFn(parent, Particle2DDynCubeObj_t.eQTaskType, nullptr);
    if (!task) return nullptr;
    Particle2DDynCubeObjTask* p = Get(task);
    World_InitDynCubeObj(task);
    p->ptWorld = world;
    const Real64x3 origin{0.0, 0.0, 0.0};
    // Registered at the origin with a 4096-unit radius until the first tick's UpdateBox moves it
    // to the particles.
    if (world) World_RegisterDynCubeObjFirstTimeRadius(world, task, &origin, 4096.0f, DYNCUBEOBJ_REGISTRATION_CLASS);
    // A negative capacity counts as none.
    p->nMaxParticle = capacity > 0 ? capacity : 0;
    // acceleration and colour are read through, so both must point to values; the pointers
    // themselves are not kept.
    p->tAcceleration = *acceleration;
    p->tColor = *colour;
    p->tSize = Real32x2{width, height};
    p->vRange = range;
    // PARTICLE2D_FLAG_ALWAYS is added to whatever flags were passed.
    p->nSpriteFlags = spriteFlags | PARTICLE2D_FLAG_ALWAYS;
    p->nTicksPerFrame = ticksPerFrame;
    p->vGrowth = growth;
    p->vAmbient = ambient;
    p->pfCollision = collision;
    p->ptSprite = sprite;
    p->isAnimated = p->nAnimSteps > 0 ? 1 : 0;
    AllocParticles(p);
    return task;
}

void Particle2DDynCubeObj_AddParticle(QTask* system, const Real64x3* position, const Real32x3* velocity,
                                      float intensity, float rotationSpeed, float angle, float size, int32_t delay,
                                      int32_t lifetime) {
    Particle2DDynCubeObjTask* p = Get(system);
    // When the system is full, the particle is dropped without notice.
    if (p->nParticle >= p->nMaxParticle) return;
    Particle2D* q = p->aptParticle[p->nParticle];
    // The last trace point starts at the spawn, so the first traced segment begins there.
    q->tPos = q->tLastTracePos = *position;
    q->tVelocity = *velocity;
    Particle2DModule& m = Particle2DDynCubeObj_t;
    // nTest cycles from 0 to 15 across all systems, staggering first traces.
    q->nCollisionDelay = static_cast<int16_t>(m.nTest);
    m.nTest = static_cast<uint16_t>((m.nTest + 1) % 16);
    q->nFrame = q->nFrameTick = 0;
    // A delay the 16-bit counter cannot hold would wrap to a negative count.
    q->nDelay = static_cast<int16_t>(delay < 0 ? 0 : (delay > INT16_MAX ? INT16_MAX : delay));
    q->vIntensity = intensity;
    q->vRotationSpeed = rotationSpeed;
    q->vAngle = angle;
    q->vSize = size;
    // A lifetime of 0 or less fades by 1 per tick, so a particle of intensity 1 or less goes on
    // its first fading tick.
    q->vFade = lifetime > 0 ? 1.0f / static_cast<float>(lifetime) : 1.0f;
    ++p->nParticle;
}

void Particle2DDynCubeObj_AddConeParticle(QTask* system, const Real64x3* position, const Real32x3* direction,
                                          float spread, float minSpeed, float maxSpeed, float intensity,
                                          float rotationSpeed, float angle, float size, int32_t delay,
                                          int32_t lifetime) {
    // d is the unit direction. The helper axis h is y when d lies close to the x axis and x
    // otherwise, so the cross product never comes from nearly parallel vectors; s and u then
    // complete a right-angled frame around d. A zero direction makes all three zero, and so gives
    // a zero velocity.
    const Real32x3 d = Effects_Unit(*direction);
    const Real32x3 h = std::fabs(d.x) > 0.75f ? Real32x3{0.0f, 1.0f, 0.0f} : Real32x3{1.0f, 0.0f, 0.0f};
    const Real32x3 s = Effects_Unit(Effects_Cross(h, d));
    const Real32x3 u = Effects_Cross(s, d);
    // Columns u, s, d.
    const Real32x9 frame{u.x, s.x, d.x, u.y, s.y, d.y, u.z, s.z, d.z, 0};
    // t lies between 0 and spread, so the first angle passed to Real32x9_Create lies within half
    // the spread either side of zero; turn is a random angle about the direction.
    const float t = Random01() * spread;
    const float turn = Random01() * REAL32_2PI;
    Real32x9 r;
    Real32x9_Create(&r, spread * 0.5f - t, 0.0f, REAL32_PI - turn);
    // The matrix's third column is taken as a direction in the frame's own axes, then carried into
    // world axes by the frame.
    const Real32x3 local{r.m02, r.m12, r.m22};
    Real32x3 tilted;
    Real32x9_MulReal32x3(&tilted, &frame, &local);
    const Real32x3 dir = Effects_Unit(tilted);
    // The speed lies between minSpeed and maxSpeed, and it does so in either order of the two.
    const float speed = minSpeed + Random01() * (maxSpeed - minSpeed);
    const Real32x3 velocity{dir.x * speed, dir.y * speed, dir.z * speed};
    Particle2DDynCubeObj_AddParticle(system, position, &velocity, intensity, rotationSpeed, angle, size, delay,
                                     lifetime);
}

void Particle2DDynCubeObj_SetDestruct(QTask* system, int32_t isDestruct) {
    // Stored in 8 bits, so only the low byte counts; for example, 256 turns self-deletion off.
    Get(system)->isDestruct = static_cast<uint8_t>(isDestruct);
}

void Particle2DDynCubeObj_SetIntensity(QTask* system, float intensity) {
    Particle2DDynCubeObjTask* p = Get(system);
    // Overwrites every live intensity; fading continues from the new value.
    for (int32_t i = 0; i < p->nParticle; ++i) p->aptParticle[i]->vIntensity = intensity;
}

void Particle2DDynCubeObj_SetRange(QTask* system, float range) { Get(system)->vRange = range; }

// tLastTracePos is not shifted, so each particle's next trace runs from its old place to its new
// one; the box follows on the next tick.
void Particle2DDynCubeObj_MoveParticles(QTask* system, const Real64x3* offset) {
    Particle2DDynCubeObjTask* p = Get(system);
    for (int32_t i = 0; i < p->nParticle; ++i) {
        Real64x3& v = p->aptParticle[i]->tPos;
        v = Real64x3{v.x + offset->x, v.y + offset->y, v.z + offset->z};
    }
}

// The records stay in their slots for reuse; while isDestruct is set, the next tick deletes the
// system.
void Particle2DDynCubeObj_RemoveParticles(QTask* system) { Get(system)->nParticle = 0; }
