/*
 * Makes and draws the laser dot, a two-triangle textured square held in the active world's
 * manual-object list. Create builds the square inside the dot and hands it to a child poly list.
 * LaserDot_SetPosAndNormal moves and turns it. The Enter handler passes the draw on to the poly
 * list only when drawing is enabled, the override is on and the dot lies in front of the camera.
 * Open must run before dots are made, since it registers the type and loads the texture the
 * squares use.
 */
#include "weapons/laserdot.h"

#include "world/gamefunctions.h"
#include "presentation/transcontext.h"
#include "world/world.h"

namespace {

struct LaserDotModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    // Loaded at open; squares built while it is null get no texture.
    GameTextureItem* ptTexture = nullptr;
};
LaserDotModule LaserDot_t;

LaserDot* AsDot(QTask* task) { return reinterpret_cast<LaserDot*>(task); }

// Two triangles over the four corners; the corner arrays live in the dot.
void BuildSquare(LaserDot* d) {
    constexpr float s = LASERDOT_HALF_SIZE;
    // The orientation's third axis is the surface normal.
    d->avCorner[0] = Real32x3{-s, -s, 0.0f};
    d->avCorner[1] = Real32x3{s, -s, 0.0f};
    d->avCorner[2] = Real32x3{s, s, 0.0f};
    d->avCorner[3] = Real32x3{-s, s, 0.0f};
    constexpr float grey = 128.0f / 255.0f;
    d->vColour = Real32x3{grey, grey, grey};
    for (Real32x3& n : d->avNormal) n = Real32x3{0.0f, 0.0f, 1.0f};
    // Triangles 0-1-2 and 0-2-3 cover the square. U and V run from 0 to 1 across the corners, so
    // corner 2 takes texture coordinate (1,1).
    constexpr int32_t kCorners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    constexpr float kV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Texture* texture = LaserDot_t.ptTexture ? &LaserDot_t.ptTexture->tTexture : nullptr;
    for (int32_t p = 0; p < 2; ++p) {
        PolyListPolygon& poly = d->atPolygon[p];
        poly = PolyListPolygon{};
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t c = kCorners[p][i];
            // Vertices and colour are pointers into the dot, so the polygons read its current
            // corner and colour values.
            poly.aptVertex[i] = &d->avCorner[c];
            poly.aptColour[i] = &d->vColour;
            poly.afU[i] = kU[c];
            poly.afV[i] = kV[c];
            poly.afAlpha[i] = 1.0f;
        }
        poly.ptTexture = texture;
    }
}

void* Create(QTask* task, void*) {
    LaserDot* d = AsDot(task);
    World_InitDynCubeObj(task);
    // Hidden until LaserDot_EnableDrawing turns drawing on.
    d->isDrawingEnabled = 0;
    d->isDrawOverride = 1;
    d->vPosition = Real64x3{0.0, 0.0, 0.0};
    const Real32x3 up{0.0f, 0.0f, 1.0f};
    Real32x9_FromReal32x3(&d->mOrientation, &up);
    d->ptWorld = World_ptActiveWorld;
    // Without an active world the dot is not registered, and Delete then has nothing to remove.
    if (d->ptWorld) World_RegisterManualObj(d->ptWorld, task);
    BuildSquare(d);
    // The poly list is given pointers to the dot's position, its orientation and its two polygons.
    d->ptPolyList = PolyListDynCubeObj_New(d->ptWorld, task, &d->vPosition, &d->mOrientation, d->atPolygon, 2, 0, 0, 0,
                                           0, 0, nullptr);
    return nullptr;
}

void* Delete(QTask* task) {
    LaserDot* d = AsDot(task);
    if (d->ptWorld) World_RemoveManualObj(d->ptWorld, task);
    // Cleared, so a repeated delete skips the removal.
    d->ptWorld = nullptr;
    return nullptr;
}

// Drawn only in front of the camera.
void* Enter(QTask* task, void* context) {
    LaserDot* d = AsDot(task);
    if (!d->isDrawingEnabled || !d->isDrawOverride || !d->ptPolyList) return nullptr;
    Real32x2 screen{};
    float depth = 0.0f;
    TransContext_ProjectWorldPos(&screen, &depth, &d->vPosition);
    // A depth that is not above zero, NaN included, means the dot is not in front of the camera,
    // so nothing is drawn.
    if (!(depth > 0.0f)) return nullptr;
    // The pose is copied into the poly list right before the same enter context is forwarded.
    PolyListDynCubeObj_SetPos(d->ptPolyList, &d->vPosition);
    PolyListDynCubeObj_SetOrientation(d->ptPolyList, &d->mOrientation);
    QTask_TriggerQTaskEvent(d->ptPolyList, QTASK_EVENT_ENTER, context);
    return nullptr;
}

}  // namespace

void LaserDot_Open() {
    LaserDotModule& m = LaserDot_t;
    m.eType = QTask_NewQTaskType("LaserDot", sizeof(LaserDot), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_ENTER, Enter);
    m.ptTexture = GameFunctions_RegisterGameTexture("laserdot.tga");
}

void LaserDot_Close() {
    LaserDotModule& m = LaserDot_t;
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = LaserDotModule{};
}

QTaskType LaserDot_GetQTaskType() { return LaserDot_t.eType; }

QTask* LaserDot_New() {
    if (LaserDot_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_NewFn(nullptr, LaserDot_t.eType, nullptr);
}

void LaserDot_SetPosAndNormal(QTask* dot, const Real64x3* position, const Real32x3* normal) {
    LaserDot* d = AsDot(dot);
    // The orientation is rebuilt from the normal, as in Create, and all four normals take the same
    // value.
    Real32x9_FromReal32x3(&d->mOrientation, normal);
    d->vPosition = *position;
    for (Real32x3& n : d->avNormal) n = *normal;
}

void LaserDot_EnableDrawing(QTask* dot, int32_t on) { AsDot(dot)->isDrawingEnabled = on; }
void LaserDot_OverrideDraw(QTask* dot, int32_t on) { AsDot(dot)->isDrawOverride = on; }
