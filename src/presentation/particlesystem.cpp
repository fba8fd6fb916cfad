/*
 * Creates and runs ambient particle fields. Each field is a task of a type derived from the
 * dynamic-cube object, held in the world's manual-object list rather than the cube tree.
 * ParticleSystem_New fills one block of particle records with random positions inside a single
 * cell. On each enter event the handler measures camera movement and runs the update callback. It
 * then walks a grid of cells around the camera and hands each cell that passes a sphere-in-view
 * test to the draw callback. ParticleSystem_Open must run first, as it registers the type, its
 * handlers and the shared random state.
 */
#include "presentation/particlesystem.h"

#include <cmath>

#include "presentation/transcontext.h"
#include "world/world.h"

// Shared by every field and seeded once in ParticleSystem_Open, so a field's positions depend on
// how many numbers earlier fields drew.
Random ParticleSystem_tRandomState;

namespace {

QTaskType ParticleSystem_eQTaskType = QTASK_TYPE_UNDEFINED;

constexpr float kCubeDiagonal = 1.732f;

}  // namespace

QTaskType ParticleSystem_GetQTaskType() { return ParticleSystem_eQTaskType; }

QTask* ParticleSystem_New(QTask* parent, int32_t particles, int32_t cellSize, int32_t recordSize, int32_t halfCount,
                          ParticleSystemUpdateFn update, ParticleSystemDrawFn drawCell, World* world, QTaskType type) {
    QTask* task = QTask_NewFn(parent, type, nullptr);
    World_InitDynCubeObj(task);
    ParticleSystemDynCubeObj* s = ParticleSystem_Get(task);
    s->nRecordSize = recordSize;
    s->nParticles = particles;
    s->nHalfCount = halfCount;
    s->nCellSize = cellSize;
    // A power-of-two size makes the mask keep the low bits. Size 64 gives mask 63, so coordinates
    // fall in 0..63, and the corner computation clears exactly those bits.
    s->nCellMask = cellSize - 1;
    s->ptWorld = world;
    // This is the cube's whole diagonal (√3 ≈ 1.732 sizes), so a sphere of this radius about any
    // point of a cell contains the entire cell.
    s->fCellRadius = static_cast<float>(cellSize) * kCubeDiagonal;
    s->pfUpdate = update;
    s->pfDrawCell = drawCell;
    // The first enter event then takes the current camera as the previous one, which makes the
    // first movement zero.
    s->isFirstDraw = s->isSecondFlag = 1;
    // The records are value-initialised, so any bytes after the position start at 0.
    s->pbParticles = new uint8_t[static_cast<size_t>(particles) * static_cast<size_t>(recordSize)]{};
    for (int32_t i = 0; i < particles; ++i) {
        Real64x3* p = ParticleSystem_GetParticle(s, i);
        const auto coordinate = [s] {
            return static_cast<double>(static_cast<uint32_t>(s->nCellMask) &
                                       Random_GetRandomNumber(&ParticleSystem_tRandomState));
        };
        p->x = coordinate();
        p->y = coordinate();
        p->z = coordinate();
    }
    World_RegisterManualObj(world, task);
    return task;
}

void ParticleSystem_Delete(QTask* system) { QTask_Delete(system); }

void* ParticleSystem_DeleteHandler(QTask* task) {
    ParticleSystemDynCubeObj* s = ParticleSystem_Get(task);
    // The field leaves the world's list before its records are freed, so the list stops reaching
    // it first.
    World_RemoveManualObj(s->ptWorld, task);
    delete[] s->pbParticles;
    s->pbParticles = nullptr;
    return nullptr;
}

int32_t ParticleSystem_isObjectVisible(const Real64x3* position, float radius) {
    const TransContext& tc = TransContext_tActiveTransContext;
    const Real32x9& m = tc.mCamera;
    const Real32x3 d{static_cast<float>(position->x - tc.vCamera.x), static_cast<float>(position->y - tc.vCamera.y),
                     static_cast<float>(position->z - tc.vCamera.z)};
    // Distance along the camera's forward row plus the radius. Below zero, the whole sphere lies
    // behind the camera.
    const float depth = d.x * m.m20 + d.y * m.m21 + d.z * m.m22 + radius;
    if (depth < 0.0f) return 0;
    const float x = std::fabs(d.x * m.m00 + d.y * m.m01 + d.z * m.m02) - radius;
    // A sphere is rejected sideways only when even its nearest edge is outside the zoom-scaled
    // extent at that depth; the y test uses fDerivedScale the same way.
    if (x >= 0.0f && x > depth * tc.fZoom) return 0;
    const float y = std::fabs(d.x * m.m10 + d.y * m.m11 + d.z * m.m12) - radius;
    if (y >= 0.0f && y > depth * tc.fDerivedScale) return 0;
    return 1;
}

void* ParticleSystem_EnterHandler(QTask* task, void*) {
    ParticleSystemDynCubeObj* s = ParticleSystem_Get(task);
    const Real64x3& cam = TransContext_tActiveTransContext.vCamera;
    if (s->isFirstDraw) s->vPreviousCamera = cam;
    s->isFirstDraw = 0;
    s->vCameraMove = {static_cast<float>(cam.x - s->vPreviousCamera.x),
                      static_cast<float>(cam.y - s->vPreviousCamera.y),
                      static_cast<float>(cam.z - s->vPreviousCamera.z)};
    s->vPreviousCamera = cam;
    // Called after vCameraMove is set, so the callback can read this frame's movement.
    if (s->pfUpdate) s->pfUpdate(task);
    // The corner of the cell holding the camera.
    const auto corner = [s](double v) {
        return static_cast<double>(static_cast<int32_t>(v) & ~s->nCellMask);
    };
    const double bx = corner(cam.x), by = corner(cam.y), bz = corner(cam.z);
    const int32_t n = s->nHalfCount, size = s->nCellSize;
    // Offsets run from n down to 2 - n cell sizes, 2n - 1 per axis. With n = 2 they are 2, 1 and
    // 0. The z position also gets half a cell added.
    for (int32_t i = 0; i <= 2 * n - 2; ++i) {
        for (int32_t j = 0; j <= 2 * n - 2; ++j) {
            for (int32_t k = 0; k <= 2 * n - 2; ++k) {
                const Real64x3 cell{bx + static_cast<double>(n - i) * size, by + static_cast<double>(n - j) * size,
                                    bz + static_cast<double>(n - k) * size + size / 2};
                if (ParticleSystem_isObjectVisible(&cell, s->fCellRadius) && s->pfDrawCell) s->pfDrawCell(task, &cell);
            }
        }
    }
    return nullptr;
}

void ParticleSystem_Open() {
    const QTaskType t = ParticleSystem_eQTaskType = QTask_NewQTaskType(
        "ParticleSystemDynCubeObj", sizeof(ParticleSystemDynCubeObj), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, ParticleSystem_EnterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, ParticleSystem_DeleteHandler);
    // Kept out of the cube tree: only the manual-object list holds it.
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), nullptr);
    Random_InitState(&ParticleSystem_tRandomState);
}

void ParticleSystem_Close() {
    // Only a registered type is deleted. Resetting the id makes a second Close do nothing.
    if (ParticleSystem_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ParticleSystem_eQTaskType);
    ParticleSystem_eQTaskType = QTASK_TYPE_UNDEFINED;
}
