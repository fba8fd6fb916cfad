/*
 * Registers a task type for polygon lists and a primitive type whose Direct3D method is the draw
 * handler. A list's enter event projects the list's position and queues a sort item that holds the
 * task; DrawSorted, or Draw through a frame primitive, later hands the task to the draw handler
 * directly. The handler runs the device state setters only when a state changes and packs each
 * polygon's vertices into one shared batch array. It splits batches on a texture change or at 63
 * polygons and records the outcome in draw stats. All module state lives in one static, set up by
 * Open and reset by Close.
 */
#include "presentation/polylistdyncubeobj.h"

#include "foundation/qreference.h"
#include "models/mesh3d.h"
#include "presentation/primitive.h"
#include "presentation/rendermode.h"
#include "presentation/sortrender.h"
#include "presentation/transcontext.h"
#include "world/world.h"

namespace {

// The primitive header followed by the list's task; the draw handler reads only ptList.
struct PolyListPrimitive {
    Primitive tHeader;
    QTask* ptList;
};

// One prepared device vertex.
struct PolyListVertex {
    float fX, fY, fZ;
    uint32_t nColour;
    float fU, fV;
};

using StateSetter = void (*)();
// The order of these kinds must match the order of kSetters, which MakeCurrent indexes by the same
// value.
enum PolyListState { STATE_TEXTURE, STATE_BLEND, STATE_GENERIC, STATE_CLIPPING, STATE_COUNT };
constexpr StateSetter kSetters[STATE_COUNT] = {PolyListDynCubeObj_SetTextureState, PolyListDynCubeObj_SetBlendState,
                                               PolyListDynCubeObj_SetGenericState,
                                               PolyListDynCubeObj_SetClippingState};

struct PolyListModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    int32_t ePrimType = -1;
    // aeState holds the ids from RenderState_NewState; aeCurrent records which id each setter last
    // applied.
    int32_t aeState[STATE_COUNT] = {-1, -1, -1, -1};
    int32_t aeCurrent[STATE_COUNT] = {-1, -1, -1, -1};  // the device's current state of each kind; -1 none
    PolyListMaterial tMaterial{};
    PolyListDrawStats tStats{};
    // One batch array is shared by every list and refilled for each batch: 63 polygons of 3
    // vertices each.
    PolyListVertex atBatch[POLYLIST_BATCH_POLYGONS * 3];
    Texture* ptBatchTexture = nullptr;
};
PolyListModule PolyList_t;

uint32_t Channel(float v) { return PolyListDynCubeObj_PackChannel(v); }

// A setter runs only when its state is not already the device's.
void MakeCurrent(PolyListState state) {
    // Open resets aeCurrent to -1, so the first draw after Open runs each setter it asks for;
    // later draws skip them.
    if (PolyList_t.aeCurrent[state] == PolyList_t.aeState[state]) return;
    kSetters[state]();
    PolyList_t.aeCurrent[state] = PolyList_t.aeState[state];
}

// The device behind the batch is not part of the server; what it would be
// handed is counted.
void FlushBatch(int32_t polygons) {
    PolyListDrawStats& s = PolyList_t.tStats;
    // Only the first 64 batch sizes are stored, but nBatches keeps counting past that limit.
    if (s.nBatches < POLYLIST_MAX_REPORTED) s.anBatchPolygons[s.nBatches] = polygons;
    ++s.nBatches;
}

void* PolyListDynCubeObj_EnterHandler(QTask* task, void*) {
    PolyListDynCubeObj* p = PolyListDynCubeObj_Get(task);
    // An empty list queues nothing; the handler returns null in every case.
    if (p->nPolygons <= 0) return nullptr;
    Real32x2 screen{};
    float depth = 0.0f;
    // Only the depth is used, as the sort key of the item.
    TransContext_ProjectWorldPos(&screen, &depth, &p->tDynCubeObj.tQObj.vPosition);
    // The item holds only the task pointer; if the allocation fails, the list is not drawn from
    // the sort this frame.
    void* item = SortRender_AllocItem(PolyListDynCubeObj_DrawSorted, static_cast<int32_t>(sizeof(QTask*)), depth);
    if (item) *static_cast<QTask**>(item) = task;
    return nullptr;
}

void* PolyListDynCubeObj_DeleteHandler(QTask* task) {
    PolyListDynCubeObj* p = PolyListDynCubeObj_Get(task);
    // This undoes what New registered: the manual-list entry and the parent reference, which is
    // cleared once released.
    if (p->isManual && p->ptWorld) World_RemoveManualObj(p->ptWorld, task);
    if (p->ptParentReference) QTask_DeleteQTaskRef(p->ptParentReference);
    p->ptParentReference = nullptr;
    return nullptr;
}

}  // namespace

void PolyListDynCubeObj_Open() {
    // The type derives from DynCubeObj, and PolyListDynCubeObj_Get reinterprets the task as the
    // list struct.
    PolyList_t.eType = QTask_NewQTaskType("PolyListDynCubeObj", sizeof(PolyListDynCubeObj),
                                          DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(PolyList_t.eType, QTASK_EVENT_ENTER, PolyListDynCubeObj_EnterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(PolyList_t.eType, QTASK_EVENT_DELETE, PolyListDynCubeObj_DeleteHandler);
    PolyList_t.ePrimType = Primitive_NewPrimType("PolyListDynCubeObjPrimitive");
    // The primitive's method is set only for the Direct3D render mode.
    RenderMode_SetMethod(Direct3D_GetRenderMode(), PolyList_t.ePrimType, PolyListDynCubeObj_Direct3DDrawHandler);
    // Reopening allocates new state ids, and resetting aeCurrent forces every setter to run again.
    for (int32_t& state : PolyList_t.aeState) state = RenderState_NewState();
    for (int32_t& current : PolyList_t.aeCurrent) current = -1;
    PolyList_t.tMaterial = PolyListMaterial{};
    PolyList_t.tStats = PolyListDrawStats{};
}

void PolyListDynCubeObj_Close() {
    for (int32_t& state : PolyList_t.aeState) {
        RenderState_DeleteState(nullptr, state);
        state = -1;
    }
    if (PolyList_t.ePrimType >= 0) Primitive_DeletePrimType(PolyList_t.ePrimType);
    PolyList_t.ePrimType = -1;
    if (PolyList_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(PolyList_t.eType);
    PolyList_t.eType = QTASK_TYPE_UNDEFINED;
}

QTaskType PolyListDynCubeObj_GetQTaskType() { return PolyList_t.eType; }
int32_t PolyListDynCubeObj_GetPrimType() { return PolyList_t.ePrimType; }

QTask* PolyListDynCubeObj_New(World* world, QTask* parent, const Real64x3* position, const Real32x9* orientation,
                              PolyListPolygon* polygons, int32_t count, uint32_t renderFlags, int32_t isManual,
                              int32_t isAmbient, int32_t creatorFlag, int32_t creatorWord, PolyListDrawFn draw) {
    // New returns null before Open and after Close.
    if (PolyList_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* task = QTask_NewFn(parent, PolyList_t.eType, nullptr);
    if (!task) return nullptr;
    PolyListDynCubeObj* p = PolyListDynCubeObj_Get(task);
    p->ptWorld = world;
    p->ptPolygons = polygons;
    p->nPolysPerItem = 0;
    // A negative count is stored as 0, so nothing is drawn.
    p->nPolygons = count > 0 ? count : 0;
    p->nRenderFlags = renderFlags;
    p->isAmbient = isAmbient;
    p->isManual = isManual;
    p->nCreatorFlag = creatorFlag;
    p->pfDraw = draw;
    p->nCreatorWord = creatorWord;
    p->isNormalView = 1;
    // The reference to the parent is held until the delete handler releases it.
    p->ptParentReference = parent ? QTask_NewQTaskRef(parent) : nullptr;
    p->tDynCubeObj.tQObj.vPosition = *position;
    p->mOrientation = *orientation;
    if (isManual && world) World_RegisterManualObj(world, task);
    return task;
}

void PolyListDynCubeObj_SetPos(QTask* list, const Real64x3* position) {
    PolyListDynCubeObj_Get(list)->tDynCubeObj.tQObj.vPosition = *position;
}
void PolyListDynCubeObj_SetOrientation(QTask* list, const Real32x9* orientation) {
    PolyListDynCubeObj_Get(list)->mOrientation = *orientation;
}
Real64x3* PolyListDynCubeObj_GetPos(QTask* list) { return &PolyListDynCubeObj_Get(list)->tDynCubeObj.tQObj.vPosition; }
void PolyListDynCubeObj_SetNumPolysPerItem(QTask* list, int32_t n) { PolyListDynCubeObj_Get(list)->nPolysPerItem = n; }

void PolyListDynCubeObj_DrawSorted(void* data) {
    if (!data) return;
    // This primitive lives on the stack for this one call and is never linked into a bucket.
    PolyListPrimitive primitive{};
    primitive.tHeader.eType = PolyList_t.ePrimType;
    primitive.ptList = *static_cast<QTask**>(data);
    PolyListDynCubeObj_Direct3DDrawHandler(&primitive);
}

void PolyListDynCubeObj_Draw(QTask* list) {
    if (PolyListDynCubeObj_Get(list)->nPolygons <= 0) return;
    // When the frame's primitive buffer is full the list is skipped; otherwise it is drawn at
    // once, not queued.
    void* memory = Primitive_GetNextFreePrimitive(static_cast<int32_t>(sizeof(PolyListPrimitive)));
    if (!memory) return;
    auto* primitive = static_cast<PolyListPrimitive*>(memory);
    primitive->tHeader.ptNext = nullptr;
    primitive->tHeader.eType = PolyList_t.ePrimType;
    primitive->ptList = list;
    PolyListDynCubeObj_Direct3DDrawHandler(primitive);
}

const PolyListDrawStats* PolyListDynCubeObj_GetDrawStats() { return &PolyList_t.tStats; }

void* PolyListDynCubeObj_Direct3DDrawHandler(void* argument) {
    // The stats are reset on every call, even with a null argument, so they always describe the
    // latest call.
    PolyList_t.tStats = PolyListDrawStats{};
    if (!argument) return nullptr;
    const PolyListDynCubeObj* p = PolyListDynCubeObj_Get(static_cast<PolyListPrimitive*>(argument)->ptList);
    if (!p || !p->ptPolygons || p->nPolygons <= 0) return nullptr;
    MakeCurrent(STATE_TEXTURE);
    MakeCurrent(STATE_BLEND);
    MakeCurrent(STATE_GENERIC);
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float offset[3] = {0.0f, 0.0f, 0.0f};
    // For ambient lists each channel becomes c * scale + offset, where offset is the ambient
    // component and scale is 1 - offset when offset exceeds 1, otherwise 0. An ambient of 0.3
    // gives scale 0, so every vertex channel is 0.3; an ambient of 1.2 gives scale -0.2, so a
    // channel of 1 becomes 1.0.
    if (p->isAmbient) {
        const Real32x3& a = Mesh3D_atAmbientColor[1];
        const float channel[3] = {a.x, a.y, a.z};
        for (int32_t c = 0; c < 3; ++c) {
            offset[c] = channel[c];
            scale[c] = offset[c] > 1.0f ? 1.0f - offset[c] : 0.0f;
        }
    }
    // First-person objects are drawn with the override field of view.
    const TransContext saved = TransContext_tActiveTransContext;
    if (!p->isNormalView) {
        TransContext firstPerson = saved;
        TransContext_SetZoom(&firstPerson, Mesh3D_avOverrideFOV[0]);
        TransContext_SetActiveTransContext(&firstPerson);
    }
    const TransContext& view = TransContext_tActiveTransContext;
    const Real64x3& at = p->tDynCubeObj.tQObj.vPosition;
    PolyList_t.tStats.vToCamera = Real32x3{static_cast<float>(at.x - view.vCamera.x),
                                           static_cast<float>(at.y - view.vCamera.y),
                                           static_cast<float>(at.z - view.vCamera.z)};
    Real32x9_Multiply(&PolyList_t.tStats.mToCamera, &view.mCamera, &p->mOrientation);
    PolyList_t.tStats.fZoom = view.fZoom;
    // The near plane would move out to 1.01 around the polygons; no back end
    // here has that method (TransContext_GetSetNearClippingPlaneMethod).
    int32_t inBatch = 0;
    for (int32_t i = 0; i < p->nPolygons; ++i) {
        const PolyListPolygon& poly = p->ptPolygons[i];
        // A batch takes its texture from its first polygon.
        if (inBatch == 0) PolyList_t.ptBatchTexture = poly.ptTexture;
        for (int32_t k = 0; k < 3; ++k) {
            PolyListVertex& v = PolyList_t.atBatch[inBatch * 3 + k];
            const Real32x3* at = poly.aptVertex[k];
            const Real32x3* rgb = poly.aptColour[k];
            // A missing vertex pointer yields the origin, and a missing colour pointer yields
            // white.
            v.fX = at ? at->x : 0.0f;
            v.fY = at ? at->y : 0.0f;
            v.fZ = at ? at->z : 0.0f;
            const float r = rgb ? rgb->x : 1.0f, g = rgb ? rgb->y : 1.0f, b = rgb ? rgb->z : 1.0f;
            // Packed as alpha, red, green, blue from the top byte down. Alpha 1, r 1, g 0.5 and b
            // 0 with no ambient give 0xFFFF7F00, because 0.5 * 255 = 127.5 is truncated to 0x7F.
            v.nColour = Channel(poly.afAlpha[k]) << 24 | Channel(r * scale[0] + offset[0]) << 16 |
                        Channel(g * scale[1] + offset[1]) << 8 | Channel(b * scale[2] + offset[2]);
            v.fU = poly.afU[k];
            v.fV = poly.afV[k];
        }
        // At i == 0 the first polygon fills slot 0, so this is the first vertex's colour.
        if (i == 0) PolyList_t.tStats.nFirstColour = PolyList_t.atBatch[0].nColour;
        ++inBatch;
        // A batch continues while the next polygon shares its texture and the batch is not full:
        // 130 polygons of one texture give batches of 63, 63 and 4.
        const bool more = i + 1 < p->nPolygons && p->ptPolygons[i + 1].ptTexture == PolyList_t.ptBatchTexture &&
                          inBatch < POLYLIST_BATCH_POLYGONS;
        if (!more) {
            FlushBatch(inBatch);
            inBatch = 0;
        }
    }
    if (!p->isNormalView) TransContext_SetActiveTransContext(&saved);
    return nullptr;
}

void PolyListDynCubeObj_SetTextureState() {}
void PolyListDynCubeObj_SetBlendState() {}
// The generic setter is the only one that writes anything: a material with diffuse and ambient
// both 1.
void PolyListDynCubeObj_SetGenericState() { PolyList_t.tMaterial = PolyListMaterial{1.0f, 1.0f}; }
void PolyListDynCubeObj_SetClippingState() {}
const PolyListMaterial* PolyListDynCubeObj_GetMaterial() { return &PolyList_t.tMaterial; }
