/*
 * Flies tracer rounds. Each tracer is a task derived from DynCubeObj that moves its tail from the
 * shot's start towards its end at a fixed speed, then deletes itself once it has covered the
 * distance. Tracerbullet_Open builds one four-triangle ribbon shared by all tracers.
 * Tracerbullet_New copies those triangles with the tracer's texture and hands them to a
 * PolyListDynCubeObj child, along with the tracer's position and orientation. Run moves the tracer
 * each tick. Enter passes the drawing to the child once the tracer is 10 m out and does not
 * straddle the camera in a way that would sweep across the view.
 */
#include "presentation/effects/tracerbullet.h"

#include <cmath>

#include "level/gamestate.h"
#include "presentation/effects/effects_internal.h"
#include "presentation/rendercontext.h"
#include "presentation/transcontext.h"
#include "world/gamefunctions.h"
#include "world/world.h"

// Corners A to D in tracer space, set once at Open; every tracer's triangles point into this
// array.
Real32x3 Tracerbullet_atTracerbulletVertex[4];
Real32x2 Tracerbullet_atTracerbulletTexCoord[4];
PolyListPolygon Tracerbullet_atTracerbulletPoly[TRACERBULLET_POLYS];

namespace {

struct TracerbulletModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
};
TracerbulletModule Tracerbullet_t;

const Real32x3 kWhite{1.0f, 1.0f, 1.0f};
constexpr float kAlpha = 0.5f;
// Corners of each triangle (A 0, B 1, C 2, D 3); the last two are the first
// two wound the other way, so the ribbon shows from both sides.
constexpr int32_t kTriangle[TRACERBULLET_POLYS][3] = {{0, 1, 3}, {3, 1, 2}, {1, 0, 3}, {1, 3, 2}};

void Tracerbullet_InitTracerbulletPolys() {
    const float length = TRACERBULLET_LENGTH, width = TRACERBULLET_WIDTH;
    // A is the tail and B the head 15 m along y; C and D are the head and tail moved the 0.03 m
    // width along z.
    const Real32x3 corners[4] = {{0, 0, 0}, {0, length, 0}, {0, length, width}, {0, 0, width}};
    const Real32x2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int32_t k = 0; k < 4; ++k) {
        Tracerbullet_atTracerbulletVertex[k] = corners[k];
        Tracerbullet_atTracerbulletTexCoord[k] = uv[k];
    }
    for (int32_t q = 0; q < TRACERBULLET_POLYS; ++q) {
        PolyListPolygon& poly = Tracerbullet_atTracerbulletPoly[q];
        poly = PolyListPolygon{};
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t c = kTriangle[q][k];
            poly.aptVertex[k] = &Tracerbullet_atTracerbulletVertex[c];
            // Each polygon keeps pointers to the shared corners and to white, so the copies each
            // tracer makes still read these same values.
            poly.aptColour[k] = &kWhite;
            poly.afU[k] = Tracerbullet_atTracerbulletTexCoord[c].x;
            poly.afV[k] = Tracerbullet_atTracerbulletTexCoord[c].y;
            poly.afAlpha[k] = kAlpha;
        }
    }
}

// The tracer's own records: the shared corners, its texture.
void Tracerbullet_InitRandomPolys(Tracerbullet* t) {
    for (int32_t q = 0; q < TRACERBULLET_POLYS; ++q) {
        t->atPoly[q] = Tracerbullet_atTracerbulletPoly[q];
        t->atPoly[q].ptTexture = t->ptTexInfo;
    }
}

void* Tracerbullet_CreateHandler(QTask* task, void*) {
    Tracerbullet* t = Tracerbullet_Get(task);
    World_InitDynCubeObj(task);
    t->tPos = Real64x3{0.0, 0.0, 0.0};
    t->tVelocity = Real32x3{0.0f, 0.0f, 0.0f};
    t->vSpeed = t->vLength = t->vTravelled = 0.0f;
    t->ptPolyList = nullptr;
    t->ptTexInfo = nullptr;
    t->ptPalInfo = nullptr;
    // Identity orientation until Tracerbullet_New sets the real one.
    t->tOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    t->isRegistered = 0;
    // The tracer is registered only when a world exists at creation; isRegistered records this, so
    // Delete removes only what was added.
    if (World* world = GameState_GetWorld()) {
        World_RegisterManualObj(world, task);
        t->isRegistered = 1;
    }
    return nullptr;
}

void* Tracerbullet_DeleteHandler(QTask* task) {
    Tracerbullet* t = Tracerbullet_Get(task);
    World* world = GameState_GetWorld();
    if (t->isRegistered && world) World_RemoveManualObj(world, task);
    t->isRegistered = 0;
    return nullptr;
}

void* Tracerbullet_RunHandler(QTask* task) {
    Tracerbullet* t = Tracerbullet_Get(task);
    QObj& o = t->tDynCubeObj.tQObj;
    // The world object is placed at the tail before this tick's step, so it lags the ribbon by one
    // tick.
    o.vPosition = t->tPos;
    o.fRadius = TRACERBULLET_RADIUS;
    t->tPos.x += t->tVelocity.x;
    t->tPos.y += t->tVelocity.y;
    t->tPos.z += t->tVelocity.z;
    t->vTravelled += t->vSpeed;
    // The tracer deletes itself once it has covered the shot's length: a 100 m shot (409600 units)
    // at 900 m/s (122880 units a tick) goes on the fourth tick, when 491520 is reached.
    if (!(t->vTravelled < t->vLength)) QTask_Delete(task);
    return nullptr;
}

// Whether a point behind the camera, projected through its negative depth,
// lands inside the viewport: then the ribbon would sweep across the view.
bool BehindPointInView(const Real64x3& point) {
    const TransContext& tc = TransContext_tActiveTransContext;
    const Real32x3 rel{static_cast<float>(point.x - tc.vCamera.x), static_cast<float>(point.y - tc.vCamera.y),
                       static_cast<float>(point.z - tc.vCamera.z)};
    Real32x3 view;
    Real32x9_MulReal32x3(&view, &tc.mCamera, &rel);
    // A point on the camera plane cannot be projected, so it counts as out of view.
    if (view.z == 0.0f) return false;
    Real32x2 screen;
    TransContext_ProjectRotatedPos(&screen, &view);
    const RenderContext& rc = RenderContext_tActiveRenderContext;
    const float width = rc.fEndX - rc.fOriginX, height = rc.fEndY - rc.fOriginY;
    // Strictly inside: a point on an edge counts as out of view.
    return screen.x > 0.0f && screen.x < width && screen.y > 0.0f && screen.y < height;
}

void* Tracerbullet_EnterHandler(QTask* task, void*) {
    Tracerbullet* t = Tracerbullet_Get(task);
    // Nothing is drawn over the first 10 m of flight, or when no poly list was made.
    if (t->vTravelled < TRACERBULLET_HIDDEN || !t->ptPolyList) return nullptr;
    const Real32x9& m = t->tOrientation;
    // The head lies one ribbon length along the orientation's second column, the direction of
    // flight.
    const Real64x3 head{t->tPos.x + m.m01 * TRACERBULLET_LENGTH, t->tPos.y + m.m11 * TRACERBULLET_LENGTH,
                        t->tPos.z + m.m21 * TRACERBULLET_LENGTH};
    Real32x2 tailScreen{0.0f, 0.0f}, headScreen{0.0f, 0.0f};
    float tailDepth = 0.0f, headDepth = 0.0f;
    TransContext_ProjectWorldPos(&tailScreen, &tailDepth, &t->tPos);
    TransContext_ProjectWorldPos(&headScreen, &headDepth, &head);
    // When one end is in front of the camera and the other behind it, the end with the smaller
    // depth is the one behind; if that end projects into the viewport, the ribbon is skipped this
    // frame.
    if ((tailDepth > 0.0f) != (headDepth > 0.0f) && BehindPointInView(tailDepth < headDepth ? t->tPos : head))
        return nullptr;
    // The child is moved to the tail first and then sent the ENTER event that draws it.
    PolyListDynCubeObj_SetPos(t->ptPolyList, &t->tPos);
    QTask_TriggerQTaskEvent(t->ptPolyList, QTASK_EVENT_ENTER, nullptr);
    return nullptr;
}

}  // namespace

void Tracerbullet_Open() {
    const QTaskType t = Tracerbullet_t.eQTaskType =
        QTask_NewQTaskType("Tracerbullet", sizeof(Tracerbullet), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Tracerbullet_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Tracerbullet_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Tracerbullet_RunHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, Tracerbullet_EnterHandler);
    // The shared ribbon is built here, so Open must come before any New.
    Tracerbullet_InitTracerbulletPolys();
}

void Tracerbullet_Close() {
    if (Tracerbullet_t.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Tracerbullet_t.eQTaskType);
    Tracerbullet_t.eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType Tracerbullet_GetQTaskType() { return Tracerbullet_t.eQTaskType; }

QTask* Tracerbullet_New(QTask* parent, GameTextureItem* texture, int32_t /*palette*/, const Real64x3* from,
                        const Real64x3* to, float speed) {
    // Null while the module is closed.
    if (Tracerbullet_t.eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    const Real32x3 d{static_cast<float>(to->x - from->x), static_cast<float>(to->y - from->y),
                     static_cast<float>(to->z - from->z)};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Metres a second become world units a tick at 4096 units a metre and 30 ticks a second: 900
    // m/s gives 122880.
    const float perTick = speed * 4096.0f / 30.0f;
    // Neither a tracer of no length nor one that never gets there (no speed,
    // or a length or speed off the number line) is made.
    if (!(length > 0.0f) || !std::isfinite(length) || !(perTick > 0.0f) || !std::isfinite(perTick)) return nullptr;
    QTask* task = QTask_NewFn(parent, Tracerbullet_t.eQTaskType, nullptr);
    if (!task) return nullptr;
    Tracerbullet* t = Tracerbullet_Get(task);

    Real32x3 up{0.0f, 0.0f, 1.0f};
    Real32x3 side = Effects_Unit(Effects_Cross(d, up));
    // A flight along z leaves side at zero; x then serves as the side, and up is rebuilt from the
    // direction and that side.
    if (side.x == 0.0f && side.y == 0.0f && side.z == 0.0f) {
        side = Real32x3{1.0f, 0.0f, 0.0f};
        up = Effects_Unit(Effects_Cross(d, side));
    }
    const Real32x3 dir{d.x / length, d.y / length, d.z / length};
    // The columns are side, direction and up, the layout Enter reads when it finds the head along
    // the second column.
    t->tOrientation = Real32x9{side.x, dir.x, up.x, side.y, dir.y, up.y, side.z, dir.z, up.z, 0};
    t->tPos = *from;
    t->vLength = length;
    t->vSpeed = perTick;
    t->tVelocity = Real32x3{dir.x * perTick, dir.y * perTick, dir.z * perTick};
    t->ptTexInfo = texture ? &texture->tTexture : nullptr;
    t->ptPalInfo = nullptr;
    Tracerbullet_InitRandomPolys(t);
    // The poly list is made with the tracer as its parent; it is given the addresses of the
    // tracer's own position and orientation and of its private polygon copies.
    t->ptPolyList = PolyListDynCubeObj_New(GameState_GetWorld(), task, &t->tPos, &t->tOrientation, t->atPoly,
                                           TRACERBULLET_POLYS, TRACERBULLET_RENDER_FLAGS, 0, 0, 0, 0, nullptr);
    return task;
}
