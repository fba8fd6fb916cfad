/*
 * Draws a blob shadow as a textured two-triangle ground decal that follows pointers into its
 * owner's record. Shadow_New points both polygons' vertices and colour into the task's own corners
 * and colour, then creates the polygon list around them. Each magic-object enter rewrites those in
 * place and re-enters the list at the extrapolated position. Shadow_Open must run before
 * Shadow_New so the type exists.
 */
#include "presentation/shadow.h"

#include "level/flowclock.h"
#include "models/magicobj.h"
#include "world/world.h"

namespace {

QTaskType Shadow_eQTaskType = QTASK_TYPE_UNDEFINED;

constexpr Real32x3 kDefaultColour{0.9f, 0.9f, 0.9f};
// Lifts the quad off the ground along its normal.
constexpr float kLift = 10.0f;
constexpr float kLogicTicksPerSecond = 30.0f;

}  // namespace

// Linear fade scaled by 0.8, then clamped to [0.3, 1]: height 0 gives 0.8, half of maxHeight gives
// 0.4, and 0.7 of it gives 0.24, which is raised to 0.3.
float Shadow_CalcIntensity(float height, float maxHeight) {
    float intensity = (1.0f - height / maxHeight) * 0.8f;
    if (intensity < 0.3f) intensity = 0.3f;
    return intensity > 1.0f ? 1.0f : intensity;
}

void* Shadow_MagicObjEnterHandler(QTask* task, void* /*context*/) {
    Shadow* s = Shadow_Get(task);
    // While hidden, the corners, colour and list keep their last values and the list is not
    // entered.
    if (!*s->pisVisible1 || !*s->pisVisible2) return nullptr;
    const float intensity = Shadow_CalcIntensity(*s->pfHeight, s->fMaxHeight);
    const Real32x3 base = s->isGrey ? Real32x3{s->fGrey, s->fGrey, s->fGrey} : kDefaultColour;
    s->vColour = {base.x * intensity, base.y * intensity, base.z * intensity};

    Real32x9 m;
    // The matrix built from the ground normal turns the flat local quad, lifted kLift along local
    // z, into the world-axis corners the polygons point at.
    Real32x9_FromReal32x3(&m, s->ptGroundNormal);
    const float z = s->fSize;
    const Real32x3 local[4] = {{z, -z, kLift}, {-z, -z, kLift}, {z, z, kLift}, {-z, z, kLift}};
    for (int32_t i = 0; i < 4; ++i) Real32x9_MulReal32x3(&s->avCorner[i], &m, &local[i]);

    // Extrapolated to the moment of drawing.
    Real64x3 at = *s->ptPosition;
    if (s->ptVelocity) {
        // The draw delta times the frequency over 1000 gives elapsed logic ticks: 16 and 30 give
        // 0.48, so a velocity of 10 a tick shifts the quad 4.8 units.
        const double ticks = static_cast<double>(FlowClock_GetDrawDeltaTime()) * FlowClock_GetFrequency() / 1000.0;
        at.x += s->ptVelocity->x * ticks;
        at.y += s->ptVelocity->y * ticks;
        at.z += s->ptVelocity->z * ticks;
    }
    PolyListDynCubeObj_SetPos(s->ptPolyList, &at);
    // Copied on every draw so that Shadow_ResetTexture takes effect at the next enter.
    s->atPolygon[0].ptTexture = s->atPolygon[1].ptTexture = s->ptTexture;
    QTask_TriggerQTaskEvent(s->ptPolyList, QTASK_EVENT_ENTER, nullptr);
    return nullptr;
}

void* Shadow_RunHandler(QTask* task) {
    Shadow* s = Shadow_Get(task);
    // The last step may pass the full size.
    if (s->fFullSize > s->fSize) s->fSize += s->fGrowthStep;
    return nullptr;
}

void* Shadow_DeleteHandler(QTask* task) {
    Shadow* s = Shadow_Get(task);
    QTask_Delete(s->ptPolyList);
    s->ptPolyList = nullptr;
    return nullptr;
}

QTask* Shadow_New(QTask* parent, const Real64x3* position, const Real32x3* velocity, const int32_t* visible1,
                  const int32_t* visible2, const float* height, const Real32x3* groundNormal, float maxHeight,
                  float fullSize, Texture* texture) {
    QTask* task = QTask_NewFn(parent, Shadow_eQTaskType, nullptr);
    Shadow* s = Shadow_Get(task);
    s->ptWorld = World_ptActiveWorld;
    // Pointers are kept, not values, so the owner's record must outlive this task.
    s->ptPosition = position;
    s->ptVelocity = velocity;
    s->pisVisible1 = visible1;
    s->pisVisible2 = visible2;
    s->pfHeight = height;
    s->ptGroundNormal = groundNormal;
    s->fMaxHeight = maxHeight;
    // Starting at full size leaves the run handler idle until Shadow_StretchFromPoint.
    s->fFullSize = s->fSize = fullSize;
    s->ptTexture = texture;
    s->vColour = kDefaultColour;

    // Corners 0, 1, 2 and 1, 3, 2 of the quad.
    static constexpr int32_t kCorners[2][3] = {{0, 1, 2}, {1, 3, 2}};
    static constexpr float kU[2][3] = {{0, 0, 1}, {0, 1, 1}};
    static constexpr float kV[2][3] = {{0, 1, 0}, {1, 1, 0}};
    for (int32_t p = 0; p < 2; ++p) {
        PolyListPolygon& poly = s->atPolygon[p];
        for (int32_t k = 0; k < 3; ++k) {
            // u follows each corner's y sign and v its x sign, so corner 0 maps to (0,0) and
            // corner 3 to (1,1).
            poly.aptVertex[k] = &s->avCorner[kCorners[p][k]];
            poly.aptColour[k] = &s->vColour;
            poly.afU[k] = kU[p][k];
            poly.afV[k] = kV[p][k];
            poly.afAlpha[k] = 1.0f;
        }
        poly.ptTexture = texture;
    }
    const Real32x9 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    s->ptPolyList = PolyListDynCubeObj_New(s->ptWorld, nullptr, position, &identity, s->atPolygon, 2,
                                           POLYLIST_RENDER_GROUND_DECAL, 0, 0, 1, 0, nullptr);
    return task;
}

void Shadow_ResetTexture(QTask* shadow, Texture* texture) { Shadow_Get(shadow)->ptTexture = texture; }

void Shadow_SetLight(QTask* shadow, float grey) {
    Shadow* s = Shadow_Get(shadow);
    s->fGrey = grey;
    // Nothing here clears the flag, so this grey stays in use from then on.
    s->isGrey = 1;
}

void Shadow_StretchFromPoint(QTask* shadow, float seconds) {
    Shadow* s = Shadow_Get(shadow);
    s->fSize = 0.0f;
    // With a full size of 20 over 2 seconds, the step is 20 / 60 = 0.333, and the shadow is back
    // to full size after 60 runs.
    s->fGrowthStep = s->fFullSize / (seconds * kLogicTicksPerSecond);
}

void Shadow_Open() {
    const QTaskType t = Shadow_eQTaskType =
        QTask_NewQTaskType("Shadow", sizeof(Shadow), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, MagicObj_GetMagicObjEnterEvent(), Shadow_MagicObjEnterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Shadow_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Shadow_DeleteHandler);
}

void Shadow_Close() {
    if (Shadow_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Shadow_eQTaskType);
    Shadow_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType Shadow_GetQTaskType() { return Shadow_eQTaskType; }
