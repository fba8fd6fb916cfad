/*
 * Draws lens flares. Open registers the flare and item task types, their handlers and their editor
 * parameter lists in one module state. That state also holds the ten sprite textures:
 * InitResources loads them, and each item picks one by index in its update handler. A created
 * flare joins its world's manual object list. On each enter event the flare takes its sun's
 * direction and colour, projects a point far along that direction from the active camera, smooths
 * the line-of-sight visibility into fIntensity, and registers one quad strip per item child on the
 * line from the sun's screen point through the screen centre. Sprites must be loaded before items
 * update, or those items keep a null texture and draw nothing.
 */
#include "presentation/lighting/lensflareqtask.h"

#include <cstddef>
#include <cstdio>

#include "environment/dirlighttask.h"
#include "foundation/file.h"
#include "foundation/resource.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/qvertex.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"
#include "presentation/texture.h"
#include "presentation/transcontext.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// An item of size 64 gets an edge of 63.36 pixels. In mirror mode the four quarters meet at the
// item's position.
constexpr float kItemEdge = 0.99f;  // of the size: the quad's edge
// The UVs run from 0.01 to 0.99, so each quad samples just inside the sprite's border.
constexpr float kUVLow = 0.01f;
constexpr float kUVHigh = 0.99f;

// The single state of the module, reset as a whole by Open and Close. aisTexLoaded marks which
// sprite slot holds a loaded texture that has to be freed.
struct LensflareModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eItemType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptItemParameterList = nullptr;
    int32_t eRangeReal32 = -1;
    int32_t isDisabled = 0;
    Texture atTexInfo[LENSFLARE_SPRITES] = {};
    int32_t aisTexLoaded[LENSFLARE_SPRITES] = {};
};

LensflareModule LensflareQTask_t;

// These casts hold only for tasks of the flare or item type registered in Open, whose records have
// the sizes of these structs.
Lensflare* AsFlare(QTask* task) { return reinterpret_cast<Lensflare*>(task); }
LensflareItem* AsItem(QTask* task) { return reinterpret_cast<LensflareItem*>(task); }

// Answers the get-parameter-list event by writing the module's list into the ParameterList* that
// the context points to.
void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = LensflareQTask_t.ptParameterList;
    return nullptr;
}
void* GetItemList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = LensflareQTask_t.ptItemParameterList;
    return nullptr;
}

// Undoes the create handler's registration on the world's manual list. A flare created with no
// active world was never registered.
void* DeleteHandler(QTask* task) {
    Lensflare* f = AsFlare(task);
    if (f->ptWorld) World_RemoveManualObj(f->ptWorld, task);
    return nullptr;
}

// One quad of the item: corner (x, y), the far corner at (x + dx, y + dy).
void RegisterQuad(float x, float y, float dx, float dy, const Real32x3& colour) {
    // The vertex order (corner, along x, along y, far corner) makes a four-vertex strip of two
    // triangles. A negative dx or dy places the quad on the other side of (x, y) while its UVs
    // stay the same, so the sprite shows mirrored.
    const QVertex v[4] = {
        {x, y, LENSFLARE_ITEM_DEPTH, kUVLow, kUVLow, 1.0f, colour.x, colour.y, colour.z},
        {x + dx, y, LENSFLARE_ITEM_DEPTH, kUVHigh, kUVLow, 1.0f, colour.x, colour.y, colour.z},
        {x, y + dy, LENSFLARE_ITEM_DEPTH, kUVLow, kUVHigh, 1.0f, colour.x, colour.y, colour.z},
        {x + dx, y + dy, LENSFLARE_ITEM_DEPTH, kUVHigh, kUVHigh, 1.0f, colour.x, colour.y, colour.z},
    };
    QVertexStrip strip{0, LENSFLARE_ITEM_RENDER_FLAGS, -1, 4, v};
    // The strip goes through the active render mode, using the QVertex_ptActiveTexture that the
    // caller set.
    RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
}

}  // namespace

QTaskType LensflareQTask_GetQTaskType() { return LensflareQTask_t.eType; }
QTaskType LensflareItemQTask_GetQTaskType() { return LensflareQTask_t.eItemType; }
// Stored inverted, so the zeroed module left by Open has flares enabled.
void LensflareQTask_EnableLensflares(int32_t flag) { LensflareQTask_t.isDisabled = flag == 0 ? 1 : 0; }
int32_t LensflareQTask_IsLensflaresEnabled() { return LensflareQTask_t.isDisabled ? 0 : 1; }

void LensflareItemQTask_InitResources(const char* base) {
    LensflareModule& m = LensflareQTask_t;
    for (int32_t i = 0; i < LENSFLARE_SPRITES; ++i) {
        char path[FILE_MAX_PATH];
        // A null base gives the names "0.tex" to "9.tex". A name that does not fit the buffer is
        // never loaded, but the old sprite in that slot is still freed.
        const int32_t n = std::snprintf(path, sizeof path, "%s%d.tex", base ? base : "", i);
        const bool fits = n > 0 && n < static_cast<int32_t>(sizeof path);
        // Each slot is freed before it is reloaded, so a second call with another base replaces
        // the sprites. A slot whose resource is not loaded ends empty.
        if (m.aisTexLoaded[i]) {
            Texture_Free(&m.atTexInfo[i]);
            m.aisTexLoaded[i] = 0;
        }
        if (fits && Resource_IsLoaded(path)) {
            Texture_Load(&m.atTexInfo[i], nullptr, path);
            m.aisTexLoaded[i] = 1;
        }
    }
}

void LensflareItemQTask_DeinitResources() {
    LensflareModule& m = LensflareQTask_t;
    for (int32_t i = 0; i < LENSFLARE_SPRITES; ++i) {
        if (!m.aisTexLoaded[i]) continue;
        Texture_Free(&m.atTexInfo[i]);
        m.aisTexLoaded[i] = 0;
    }
}

Texture* LensflareItemQTask_GetSpriteTexture(int32_t index) {
    LensflareModule& m = LensflareQTask_t;
    // Out-of-range indices and empty slots both give null, which the draw call treats as nothing
    // to draw.
    if (index < 0 || index >= LENSFLARE_SPRITES || !m.aisTexLoaded[index]) return nullptr;
    return &m.atTexInfo[index];
}

void* LensflareQTask_GetDirlightDirectionAndColor(QTask* task, void*) {
    Lensflare* f = AsFlare(task);
    // With id -1 the flare follows its parent; otherwise it follows the level task with that id,
    // wherever that task sits in the tree.
    QTask* source = f->nDirlightID == -1 ? task->ptParent : Level_GetQTaskFromLevelQTaskID(f->nDirlightID);
    const QTaskType sun = DirlightQTask_GetQTaskType();
    // Only a task derived from the directional light type is read. In every other case, including
    // an unregistered light type, the flare keeps its last direction and colour, which at first
    // are the create defaults.
    if (!source || sun == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(source->nType, sun)) return nullptr;
    const Dirlight* d = reinterpret_cast<const Dirlight*>(source);
    f->vDirection = d->vDirection;
    f->vColour = d->vFrontColour;
    return nullptr;
}

float Lensflaretask_CalcIntensity(Lensflare* flare) {
    if (!flare->ptWorld) return 0.0f;
    // The sun is stood in by a point LENSFLARE_SUN_DISTANCE along the direction from the camera,
    // computed in doubles to keep precision at that range.
    const Real64x3 camera = TransContext_tActiveTransContext.vCamera;
    const Real64x3 sun{camera.x + flare->vDirection.x * LENSFLARE_SUN_DISTANCE,
                       camera.y + flare->vDirection.y * LENSFLARE_SUN_DISTANCE,
                       camera.z + flare->vDirection.z * LENSFLARE_SUN_DISTANCE};
    // The line-of-sight result is the visibility. A flare with no world always reads 0.
    return static_cast<float>(World_LineOfSight(flare->ptWorld, &camera, &sun, QTASK_EVENT_NULL, nullptr,
                                                0xFFFFFFFFu, 0xFFFFFFFFu, nullptr));
}

void Lensflaretask_DrawLensflareItem(LensflareItem* item, float intensity, const Real32x2* position) {
    // Items without a sprite are skipped before the active texture is touched.
    if (!item->ptTexture) return;
    QVertex_ptActiveTexture = item->ptTexture;
    const float e = item->fSize * kItemEdge;
    // Intensity scales the vertex colour: at intensity 0.5 a white item is drawn at half
    // brightness.
    const Real32x3 c{intensity * item->vColour.x, intensity * item->vColour.y, intensity * item->vColour.z};
    const float x = position->x, y = position->y;
    RegisterQuad(x, y, e, e, c);
    // Without mirroring, only one quad is drawn, running from the position towards increasing x
    // and y.
    if (!item->isMirror) return;
    // The other three quarters, mirrored about the position.
    RegisterQuad(x, y, -e, e, c);
    RegisterQuad(x, y, e, -e, c);
    RegisterQuad(x, y, -e, -e, c);
}

// ---- Handlers ----

void* LensflareQTask_CreateHandler(QTask* task, void*) {
    Lensflare* f = AsFlare(task);
    // The world object part is set up before the flare joins the world's manual list.
    World_InitDynCubeObj(task);
    f->ptWorld = World_ptActiveWorld;
    // Until a directional light is read, the sun lies along +z and is white.
    f->vDirection = Real32x3{0.0f, 0.0f, 1.0f};
    f->vColour = Real32x3{1.0f, 1.0f, 1.0f};
    f->nDirlightID = -1;
    for (int32_t& w : f->anSpare) w = 0;
    // Intensity starts at 0 and rises through the smoothing, so a new flare fades in.
    f->fIntensity = 0.0f;
    if (f->ptWorld) World_RegisterManualObj(f->ptWorld, task, 0);
    return nullptr;
}

void* LensflareQTask_EnterHandler(QTask* task, void*) {
    // While flares are disabled nothing is updated, so fIntensity stays frozen until they are
    // enabled again.
    if (LensflareQTask_t.isDisabled) return nullptr;
    Lensflare* f = AsFlare(task);
    // Read again on every enter, so the flare follows a sun that moves or changes colour.
    LensflareQTask_GetDirlightDirectionAndColor(task);
    // A flare without children skips the visibility test and its smoothing altogether.
    if (!QTask_GetFirstChild(task)) return nullptr;

    const Real64x3& camera = TransContext_tActiveTransContext.vCamera;
    const Real64x3 sun{camera.x + f->vDirection.x * LENSFLARE_SUN_DISTANCE,
                       camera.y + f->vDirection.y * LENSFLARE_SUN_DISTANCE,
                       camera.z + f->vDirection.z * LENSFLARE_SUN_DISTANCE};
    Real32x2 s{};
    float depth = 0.0f;
    // Behind the camera the projection gives a depth but no screen point: the
    // intensity still decays, but there is no line to draw the items on.
    const bool hasPoint = TransContext_ProjectWorldPos(&s, &depth, &sun) != 0;
    const RenderContext& rc = RenderContext_tActiveRenderContext;
    // The bounds are half-open against the active render context, so a point exactly on fEndX or
    // fEndY counts as off screen.
    const bool isOnScreen = hasPoint && s.x >= rc.fOriginX && s.x < rc.fEndX && s.y >= rc.fOriginY && s.y < rc.fEndY;
    // The line-of-sight test runs only when the sun point is on screen and at least
    // LENSFLARE_MIN_DEPTH ahead.
    const float visibility = depth < LENSFLARE_MIN_DEPTH || !isOnScreen ? 0.0f : Lensflaretask_CalcIntensity(f);
    // With LENSFLARE_KEEP at 0.8, a clear sun raises the intensity from 0 to 0.2, 0.36 and 0.488
    // over three frames. Once the sun is blocked, an intensity of 1 decays as 0.8 to the power n
    // and falls below LENSFLARE_MIN_INTENSITY after 21 frames (0.8^21 is about 0.0092).
    f->fIntensity = LENSFLARE_KEEP * f->fIntensity + (1.0f - LENSFLARE_KEEP) * visibility;
    if (f->fIntensity < LENSFLARE_MIN_INTENSITY || !hasPoint) return nullptr;

    // mirrored is the sun point reflected through the screen centre. On a 640 by 480 context with
    // the sun at (100, 100), the centre is (320, 240) and mirrored is (540, 380).
    const Real32x2 centre{(rc.fOriginX + rc.fEndX) * 0.5f, (rc.fOriginY + rc.fEndY) * 0.5f};
    const Real32x2 mirrored{centre.x + (centre.x - s.x), centre.y + (centre.y - s.y)};
    const QTaskType itemType = LensflareQTask_t.eItemType;
    for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c)) {
        // Only direct children of the item type are drawn; other children are passed over.
        if (c->nType != itemType) continue;
        LensflareItem* item = AsItem(c);
        // Positions are truncated to whole pixels. In the example above, fPosition 0.5 gives (320,
        // 240) and fPosition 1 gives (540, 380); values outside 0..1 extend past either end.
        const Real32x2 at{static_cast<float>(static_cast<int32_t>(s.x + (mirrored.x - s.x) * item->fPosition)),
                          static_cast<float>(static_cast<int32_t>(s.y + (mirrored.y - s.y) * item->fPosition))};
        Lensflaretask_DrawLensflareItem(item, f->fIntensity, &at);
    }
    return nullptr;
}

void* LensflareItemQTask_CreateHandler(QTask* task, void*) {
    LensflareItem* i = AsItem(task);
    i->ptWorld = World_ptActiveWorld;
    // By default an item is a 64-pixel white sprite 0 at the sun point, drawn mirrored. ptTexture
    // stays null until the update handler resolves the index.
    i->fSize = 64.0f;
    i->fPosition = 0.0f;
    i->vColour = Real32x3{1.0f, 1.0f, 1.0f};
    i->ptTexture = nullptr;
    i->nSpriteIndex = 0;
    i->isMirror = 1;
    return nullptr;
}

void* LensflareItemQTask_UpdateInternalDataHandler(QTask* task, void*) {
    LensflareItem* i = AsItem(task);
    // The index is clamped and written back: an edited 12 becomes 9 and -3 becomes 0.
    if (i->nSpriteIndex < 0) i->nSpriteIndex = 0;
    if (i->nSpriteIndex > LENSFLARE_SPRITES - 1) i->nSpriteIndex = LENSFLARE_SPRITES - 1;
    // The pointer names the module's slot. If the slot is empty at this moment, the item has no
    // texture until it is updated again.
    i->ptTexture = LensflareItemQTask_GetSpriteTexture(i->nSpriteIndex);
    return nullptr;
}

// ---- Module ----

void LensflareQTask_Open() {
    LensflareModule& m = LensflareQTask_t;
    // The module is reset first, so a second Open starts with flares enabled and no sprite marked
    // as loaded.
    m = LensflareModule{};
    const QTaskType base = QTask_GetBaseQTaskType();
    // Both types derive from the base task type. The record sizes give each task room for its
    // struct's fields.
    m.eType = QTask_NewQTaskType("Lensflare", sizeof(Lensflare), base, 0);
    m.eItemType = QTask_NewQTaskType("LensflareItem", sizeof(LensflareItem), base, 0);
    const QTaskEvent getList = ParameterList_GetGetParameterListQTaskEvent();
    const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, LensflareQTask_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, getList, GetList);
    // Running the light lookup on parameter updates applies a changed light id at once, before the
    // next enter.
    QTask_LinkQTaskEventHandlerFn(m.eType, update, LensflareQTask_GetDirlightDirectionAndColor);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_ENTER, LensflareQTask_EnterHandler);
    // Linked empty, so that no inherited handler puts the flare into the cube tree.
    QTask_LinkQTaskEventHandlerFn(m.eType, DynCubeObj_GetRegisterQTaskEvent(), QTask_NullHandler);
    // The remove event is emptied as well; the flare leaves its world through the delete handler
    // instead.
    QTask_LinkQTaskEventHandlerFn(m.eType, DynCubeObj_GetRemoveQTaskEvent(), QTask_NullHandler);
    QTask_LinkQTaskEventHandlerFn(m.eItemType, QTASK_EVENT_CREATE, LensflareItemQTask_CreateHandler);
    // Items hold no registration, so their delete does nothing.
    QTask_LinkQTaskEventHandlerNoContextFn(m.eItemType, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(m.eItemType, getList, GetItemList);
    QTask_LinkQTaskEventHandlerFn(m.eItemType, update, LensflareItemQTask_UpdateInternalDataHandler);

    // Position uses its own parameter type derived from Real32, kept in the module so Close can
    // delete it.
    m.eRangeReal32 = ParameterList_NewParameterType("RangeReal32", Level_GetParameterTypeReal32());
    const int32_t r32 = Level_GetParameterTypeReal32(), rgb = Level_GetParameterTypeRGB();
    const int32_t i32 = Level_GetParameterTypeint32();
    ParameterList* l = ParameterList_New(3);
    l = ParameterList_AddParameter(l, offsetof(Lensflare, vDirection), Level_GetParameterTypeReal32x3(), "Direction",
                                   7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Lensflare, vColour), rgb, "Color", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Lensflare, nDirlightID), i32, "Dirlight QTask ID", 7, nullptr);
    m.ptParameterList = l;
    ParameterList* k = ParameterList_New(5);
    k = ParameterList_AddParameter(k, offsetof(LensflareItem, vColour), rgb, "Color", 7, nullptr);
    k = ParameterList_AddParameter(k, offsetof(LensflareItem, fPosition), m.eRangeReal32, "Position", 7, nullptr);
    k = ParameterList_AddParameter(k, offsetof(LensflareItem, fSize), r32, "Size", 7, nullptr);
    k = ParameterList_AddParameter(k, offsetof(LensflareItem, nSpriteIndex), i32, "SpriteIndex", 7, nullptr);
    k = ParameterList_AddParameter(k, offsetof(LensflareItem, isMirror), Level_GetParameterTypebool8(), "Mirror?", 7,
                                   nullptr);
    m.ptItemParameterList = k;
}

void LensflareQTask_Close() {
    LensflareModule& m = LensflareQTask_t;
    // Sprites are freed before the lists and types go, and the module is reset at the end, so a
    // later Open starts from defaults.
    LensflareItemQTask_DeinitResources();
    ParameterList_DeleteParameterType(m.eRangeReal32);
    ParameterList_Delete(m.ptItemParameterList);
    ParameterList_Delete(m.ptParameterList);
    if (m.eItemType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eItemType);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = LensflareModule{};
}
