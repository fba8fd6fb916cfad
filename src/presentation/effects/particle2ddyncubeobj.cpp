#include "presentation/effects/particle2ddyncubeobj.h"

#include "foundation/memory.h"

namespace {

QTaskType Particle2DDynCubeObj_eQTaskType = QTASK_TYPE_UNDEFINED;

Particle2DDynCubeObjTask* Get(QTask* task) { return reinterpret_cast<Particle2DDynCubeObjTask*>(task); }

// STAND-IN: the particles' tick (motion, fading, collision traces) replaces
// this: each particle counts its ticks down and goes, and an empty object
// that deletes itself goes.
void* Particle2DDynCubeObj_RunHandler(QTask* task) {
    Particle2DDynCubeObjTask* p = Get(task);
    if (p->nParticle == 0) {
        if (p->isDestruct) QTask_Delete(task);
        return nullptr;
    }
    for (int32_t i = 0; i < p->nParticle;) {
        if (--p->pnLife[i] > 0) {
            ++i;
            continue;
        }
        p->pnLife[i] = p->pnLife[--p->nParticle];
    }
    return nullptr;
}

void* Particle2DDynCubeObj_DeleteHandler(QTask* task) {
    Particle2DDynCubeObjTask* p = Get(task);
    if (p->pnLife) Mem_DeAllocFn(p->pnLife);
    p->pnLife = nullptr;
    return nullptr;
}

}  // namespace

// STAND-IN: the module's registrations (pool, collision event, drawing and
// world registration) replace this bare type.
void Particle2DDynCubeObj_Open() {
    Particle2DDynCubeObj_eQTaskType = QTask_NewQTaskType("Particle2DDynCubeObjTask", sizeof(Particle2DDynCubeObjTask),
                                                         QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(Particle2DDynCubeObj_eQTaskType, QTASK_EVENT_RUN,
                                           Particle2DDynCubeObj_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Particle2DDynCubeObj_eQTaskType, QTASK_EVENT_DELETE,
                                           Particle2DDynCubeObj_DeleteHandler);
}

void Particle2DDynCubeObj_Close() {
    if (Particle2DDynCubeObj_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Particle2DDynCubeObj_eQTaskType);
    Particle2DDynCubeObj_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType Particle2DDynCubeObj_GetQTaskType() { return Particle2DDynCubeObj_eQTaskType; }

// STAND-IN: the real creation (world registration, particle memory, drawing
// values) replaces this record of the capacity, range and callback.
QTask* Particle2DDynCubeObj_New(QTask* parent, World* /*world*/, QSprite* /*sprite*/, const Real32x3* /*acceleration*/,
                                const Real32x3* /*colour*/, float /*width*/, float /*height*/, float range,
                                int32_t /*spriteFlags*/, int32_t /*ticksPerFrame*/, float /*growth*/,
                                float /*ambient*/, int32_t capacity, Particle2DCollisionFn collision) {
    if (Particle2DDynCubeObj_eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* task = QTask_NewFn(parent, Particle2DDynCubeObj_eQTaskType, nullptr);
    if (!task) return nullptr;
    Particle2DDynCubeObjTask* p = Get(task);
    p->nParticle = 0;
    p->nMaxParticle = capacity > 0 ? capacity : 0;
    p->pfCollision = collision;
    p->isDestruct = 1;
    p->pnLife = p->nMaxParticle > 0
                    ? static_cast<int32_t*>(Mem_Alloc(sizeof(int32_t) * static_cast<size_t>(p->nMaxParticle)))
                    : nullptr;
    p->fRange = range;
    p->fIntensity = 0.0f;
    p->vMoved = Real64x3{0.0, 0.0, 0.0};
    return task;
}

// STAND-IN: the particle records replace this count of ticks.
void Particle2DDynCubeObj_AddParticle(QTask* system, const Real64x3* /*position*/, const Real32x3* /*velocity*/,
                                      float /*intensity*/, float /*rotationSpeed*/, float /*angle*/, float /*size*/,
                                      int32_t delay, int32_t lifetime) {
    Particle2DDynCubeObjTask* p = Get(system);
    if (p->nParticle >= p->nMaxParticle) return;
    const int64_t ticks = static_cast<int64_t>(delay > 0 ? delay : 0) + (lifetime > 0 ? lifetime : 0);
    p->pnLife[p->nParticle++] = ticks < 1 ? 1 : (ticks > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ticks));
}

// STAND-IN: the cone's random velocity replaces this count.
void Particle2DDynCubeObj_AddConeParticle(QTask* system, const Real64x3* position, const Real32x3* /*direction*/,
                                          float /*spread*/, float /*minSpeed*/, float /*maxSpeed*/, float intensity,
                                          float rotationSpeed, float angle, float size, int32_t delay,
                                          int32_t lifetime) {
    const Real32x3 still{0, 0, 0};
    Particle2DDynCubeObj_AddParticle(system, position, &still, intensity, rotationSpeed, angle, size, delay, lifetime);
}

// STAND-IN: the particle records replace these values kept for the whole object.
void Particle2DDynCubeObj_SetDestruct(QTask* system, int32_t isDestruct) {
    Get(system)->isDestruct = isDestruct ? 1 : 0;
}
void Particle2DDynCubeObj_SetRange(QTask* system, float range) { Get(system)->fRange = range; }
void Particle2DDynCubeObj_MoveParticles(QTask* system, const Real64x3* offset) {
    Real64x3& m = Get(system)->vMoved;
    m = Real64x3{m.x + offset->x, m.y + offset->y, m.z + offset->z};
}
void Particle2DDynCubeObj_SetParticleIntensity(QTask* system, float intensity) {
    Get(system)->fIntensity = intensity;
}
void Particle2DDynCubeObj_RemoveParticles(QTask* system) { Get(system)->nParticle = 0; }
