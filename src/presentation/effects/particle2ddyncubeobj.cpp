#include "presentation/effects/particle2ddyncubeobj.h"

namespace {

QTaskType Particle2DDynCubeObj_eQTaskType = QTASK_TYPE_UNDEFINED;

Particle2DDynCubeObjTask* Get(QTask* task) { return reinterpret_cast<Particle2DDynCubeObjTask*>(task); }

// STAND-IN: the particles' tick (motion, fading, collision traces) replaces
// this: particles last one tick, and an empty object goes.
void* Particle2DDynCubeObj_RunHandler(QTask* task) {
    Particle2DDynCubeObjTask* p = Get(task);
    if (p->nParticle == 0) {
        if (p->isDestruct) QTask_Delete(task);
        return nullptr;
    }
    p->nParticle = 0;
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
}

void Particle2DDynCubeObj_Close() {
    if (Particle2DDynCubeObj_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Particle2DDynCubeObj_eQTaskType);
    Particle2DDynCubeObj_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType Particle2DDynCubeObj_GetQTaskType() { return Particle2DDynCubeObj_eQTaskType; }

// STAND-IN: the real creation (world registration, particle memory, drawing
// values) replaces this record of the capacity and callback.
QTask* Particle2DDynCubeObj_New(QTask* parent, World* /*world*/, QSprite* /*sprite*/, const Real32x3* /*acceleration*/,
                                const Real32x3* /*colour*/, float /*width*/, float /*height*/, float /*range*/,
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
    return task;
}

// STAND-IN: the particle records replace this count.
void Particle2DDynCubeObj_AddParticle(QTask* system, const Real64x3* /*position*/, const Real32x3* /*velocity*/,
                                      float /*intensity*/, float /*rotationSpeed*/, float /*angle*/, float /*size*/,
                                      int32_t /*delay*/, int32_t /*lifetime*/) {
    Particle2DDynCubeObjTask* p = Get(system);
    if (p->nParticle < p->nMaxParticle) ++p->nParticle;
}

// STAND-IN: the cone's random velocity replaces this count.
void Particle2DDynCubeObj_AddConeParticle(QTask* system, const Real64x3* position, const Real32x3* /*direction*/,
                                          float /*spread*/, float /*minSpeed*/, float /*maxSpeed*/, float intensity,
                                          float rotationSpeed, float angle, float size, int32_t delay,
                                          int32_t lifetime) {
    const Real32x3 still{0, 0, 0};
    Particle2DDynCubeObj_AddParticle(system, position, &still, intensity, rotationSpeed, angle, size, delay, lifetime);
}
