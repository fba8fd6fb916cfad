/*
 * Builds a particle system whose particles are each drawn as one textured quad that dims with view
 * depth. SpriteParticle_Open must run before SpriteParticle_New, because it registers the task
 * type that New passes to ParticleSystem_New; SpriteParticle_Close removes that type. Update and
 * Draw are handed to ParticleSystem_New as callbacks. Update sets one alpha for the whole field
 * from the callback. Draw, given a cell centre, projects every particle through the active
 * TransContext, rewrites the four vertices of the single shared QSpriteEx and registers it, so
 * that one sprite record is reused for every particle drawn.
 */
#include "presentation/spriteparticle.h"

#include <cmath>
#include <cstring>

#include "presentation/picture.h"
#include "presentation/transcontext.h"
#include "presentation/viewport.h"

int32_t SpriteParticle_isInitialised = 0;

namespace {

QTaskType SpriteParticle_eQTaskType = QTASK_TYPE_UNDEFINED;

// Returns the variant stored in the last four bytes of particle record i; with the 36-byte record,
// i = 2 reads bytes 104 to 107 of the particle buffer.
int32_t& VariantOf(ParticleSystemDynCubeObj* s, int32_t i) {
    return *reinterpret_cast<int32_t*>(s->pbParticles + static_cast<size_t>(s->nRecordSize) * i + s->nRecordSize -
                                       static_cast<int32_t>(sizeof(int32_t)));
}

// Rounds to the nearest integer with halves away from zero, so 10.5 gives 11 and -10.5 gives -11.
int16_t Round16(float v) { return static_cast<int16_t>(std::lround(v)); }

}  // namespace

QTaskType SpriteParticle_GetQTaskType() { return SpriteParticle_eQTaskType; }

QTask* SpriteParticle_New(QTask* parent, int32_t particles, int32_t cellSize, int32_t halfCount, int32_t size,
                          int32_t /*unused*/, QSpriteEx* sprite, SpriteParticleAlphaFn alpha, World* world) {
    QTask* task = ParticleSystem_New(parent, particles, cellSize, SPRITEPARTICLE_RECORD_SIZE, halfCount,
                                     SpriteParticle_Update, SpriteParticle_Draw, world, SpriteParticle_eQTaskType);
    SpriteParticleSystemDynCubeObj* p = SpriteParticle_Get(task);
    p->ptSprite = sprite;
    // The fade distance is two cells short of halfCount cells but never below one cell: cellSize
    // 100 with halfCount 5 gives 300, and with halfCount 2 gives 0, which becomes 100.
    const int32_t fade = (halfCount - 2) * cellSize;
    p->nFadeDistance = fade > cellSize ? fade : cellSize;
    p->nSize = size;
    p->pfAlpha = alpha;
    p->isFirstUpdate = 1;
    // Variants cycle 0, 1, 2, 3 by particle index, so neighbouring particles show the sprite
    // turned differently.
    for (int32_t i = 0; i < particles; ++i) VariantOf(&p->tSystem, i) = i & 3;
    return task;
}

void SpriteParticle_Delete(QTask* system) { QTask_Delete(system); }

void SpriteParticle_Update(QTask* system) {
    SpriteParticleSystemDynCubeObj* p = SpriteParticle_Get(system);
    // The target is taken in full at once, so nAlpha never lags behind it.
    p->nTargetAlpha = p->pfAlpha ? p->pfAlpha(&p->tSystem.vPreviousCamera) : 255;
    p->nAlpha = p->nTargetAlpha;
    p->isFirstUpdate = 0;
    p->nDrawn = 0;
}

void SpriteParticle_Draw(QTask* system, const Real64x3* cell) {
    SpriteParticleSystemDynCubeObj* p = SpriteParticle_Get(system);
    ParticleSystemDynCubeObj* s = &p->tSystem;
    if (p->nAlpha == 0) return;
    const TransContext& tc = TransContext_tActiveTransContext;
    const Real32x9& m = tc.mCamera;
    const double half = s->nCellSize / 2;
    // Particle positions are relative to the cell's low corner, one half cell back from the
    // centre: a cell at (150, 150, 150) of size 100 gives the origin (100, 100, 100).
    const Real64x3 origin{cell->x - half, cell->y - half, cell->z - half};
    for (int32_t i = 0; i < s->nParticles; ++i) {
        const Real64x3* q = ParticleSystem_GetParticle(s, i);
        const Real32x3 d{static_cast<float>(q->x + origin.x - tc.vCamera.x),
                         static_cast<float>(q->y + origin.y - tc.vCamera.y),
                         static_cast<float>(q->z + origin.z - tc.vCamera.z)};
        const Real32x3 v{m.m00 * d.x + m.m01 * d.y + m.m02 * d.z, m.m10 * d.x + m.m11 * d.y + m.m12 * d.z,
                         m.m20 * d.x + m.m21 * d.y + m.m22 * d.z};
        const int32_t z = static_cast<int32_t>(v.z);
        // Depth fade runs from 128 at the camera down to 0 at nFadeDistance: z 100 with a fade
        // distance of 400 gives 128 - 32 = 96.
        int32_t a = z >= p->nFadeDistance ? 0 : 128 - (z * 128) / p->nFadeDistance;
        // Particles at or behind the camera plane, or fully faded, are skipped; this also keeps
        // the divisions below away from zero or negative depth.
        if (v.z <= 0.0f || a == 0) continue;
        // Perspective projection: the far corner adds nSize world units before the divide, so the
        // quad shrinks with depth.
        const float x0 = v.x / v.z * tc.fScaleX + tc.fCentreX, y0 = v.y / v.z * tc.fScaleY + tc.fCentreY;
        const float x1 = (v.x + p->nSize) / v.z * tc.fScaleX + tc.fCentreX;
        const float y1 = (v.y + p->nSize) / v.z * tc.fScaleY + tc.fCentreY;
        // A field alpha below 255 scales the fade: 96 at alpha 200 gives 96 * 200 >> 8 = 75, while
        // 255 leaves it unchanged.
        if (p->nAlpha <= 254) a = a * p->nAlpha >> 8;
        if (a > 128) a = 128;
        // The quad widens as depth falls, so particles very near the camera reach 1024 pixels and
        // are dropped.
        if (std::fabs(x1 - x0) >= SPRITEPARTICLE_MAX_WIDTH) continue;
        if (!p->ptSprite) continue;
        // The variant turns the sprite by quarter turns.
        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        const int32_t turn = VariantOf(s, i) & 3;
        QSpriteEx& sprite = *p->ptSprite;
        for (int32_t k = 0; k < 4; ++k) {
            // Vertex k takes corner k + turn, so turn 1 puts the top-right corner first.
            const float* c = corners[(k + turn) & 3];
            QVertex& out = sprite.atVertices[k];
            out.fX = Round16(c[0]);
            out.fY = Round16(c[1]);
            // The faded alpha, 0..128, becomes the grey level of all three channels.
            out.fRed = out.fGreen = out.fBlue = static_cast<float>(a);
        }
        sprite.nPri = Viewport_GetLogZ(v.z);
        QSpriteEx_Register(&sprite);
        ++p->nDrawn;
    }
}

void SpriteParticle_Open() {
    SpriteParticle_eQTaskType = QTask_NewQTaskType("SpriteParticleSystemDynCubeObj",
                                                   sizeof(SpriteParticleSystemDynCubeObj),
                                                   ParticleSystem_GetQTaskType(), 0);
    SpriteParticle_isInitialised = 1;
}

void SpriteParticle_Close() {
    // After Close the type reads undefined again, so a second Close deletes nothing.
    if (SpriteParticle_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(SpriteParticle_eQTaskType);
    SpriteParticle_eQTaskType = QTASK_TYPE_UNDEFINED;
    SpriteParticle_isInitialised = 0;
}
