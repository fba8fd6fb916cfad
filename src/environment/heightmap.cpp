/*
 * Registers the HeightMap task type as a terrain-patch kind derived from the dynamic cube object
 * type, with its editor parameter list, and keeps a small stack of height-map render indices for
 * the immediate traversal. Creation, update, deletion, copying and bitmap saving go through the
 * TerrainPatch functions, using the module's one shared kind. Entering a patch whose bitmap slot
 * holds data pushes its render index plus one and makes that the world's active height map.
 * Leaving pops it and restores the entry below, or 0. The depth lives in the world's immediate
 * stack items and the values live here, so HeightMap_Open must run before any task of this type is
 * made.
 */
#include "environment/heightmap.h"

#include <cstddef>

#include "level/level.h"
#include "level/parameterlist.h"
#include "world/world.h"

namespace {

// State shared by every HeightMap task: the patch kind passed to each TerrainPatch call, the
// parameter list handed out on request, and the stack values.
struct HeightMapModule {
    TerrainPatchKind tKind{};
    ParameterList* ptParameterList = nullptr;
    // Only entries below World_tImmediateStackItems.nHeightMap count; entries above it keep stale
    // values from earlier pushes.
    int32_t aiStackItem[HEIGHTMAP_STACK_SIZE] = {};
};

HeightMapModule HeightMap_t;

// Reads the task as a HeightMap; the type is registered with sizeof(HeightMap), so each task of it
// has that much storage.
HeightMap* AsHeightMap(QTask* task) { return reinterpret_cast<HeightMap*>(task); }

// True only when the active world has a height-bitmap table, the patch's bitmap ID is a slot index
// from 0 to WORLD_BITMAP_SLOTS - 1, and that slot holds data. The ID is range-checked before the
// table is indexed.
bool HasBitmap(const TerrainPatch* p) {
    const WorldBitmapTable* table = World_GetHeightBitmapTable(World_ptActiveWorld);
    return table && p->nBitmapID >= 0 && p->nBitmapID < WORLD_BITMAP_SLOTS && table->atSlot[p->nBitmapID].pbData;
}

// The render index is checked against TERRAINPATCH_MAX before the kind's render items are indexed.
// A negative bitmap ID counts as no bitmap, whatever the render item holds.
bool IsRenderItemBitmap(const TerrainPatch* p) {
    return p->nBitmapID >= 0 && p->nRenderIndex >= 0 && p->nRenderIndex < TERRAINPATCH_MAX &&
           HeightMap_t.tKind.atRenderItem[p->nRenderIndex].pbBitmap;
}

// A stack of ten: a deeper nesting is not pushed.
void Push(int32_t value) {
    // A reference, so the increment writes the depth back into the world's stack items.
    int32_t& depth = World_tImmediateStackItems.nHeightMap;
    if (depth < HEIGHTMAP_STACK_SIZE) HeightMap_t.aiStackItem[depth++] = value;
}

// Lets the TerrainPatch code set up the patch first, then gives the editor fields their defaults;
// every push button and flag starts at 0.
void* HeightMap_CreateHandler(QTask* task, void*) {
    TerrainPatch_Create(&HeightMap_t.tKind, task);
    HeightMap* h = AsHeightMap(task);
    h->tPatch.nLevel = 12;
    h->tPatch.nBitmapID = 255;
    h->tPatch.nSize = 128;
    h->nNormalSmooth = 8;
    h->nBlurSmooth = h->nHeightSmooth = 7;
    h->isSave = h->isTraceTop = 0;
    h->isFixUpAll = h->isAutoSmooth = h->isAutoSmoothAll = 0;
    return nullptr;
}

// Runs after the editor applies parameters, so the patch code picks up the new values.
void* HeightMap_UpdateInternalDataHandler(QTask* task, void*) {
    TerrainPatch_Update(&HeightMap_t.tKind, task);
    return nullptr;
}

void* HeightMap_DeleteHandler(QTask* task) {
    TerrainPatch_Delete(&HeightMap_t.tKind, task);
    return nullptr;
}

// The caller passes a ParameterList** in context, and the type's one list is written there.
void* HeightMap_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = HeightMap_t.ptParameterList;
    return nullptr;
}

// Accepts a null context; otherwise it reports back no object.
void* HeightMap_DynCubeObjInGameEvalHandler(QTask*, void* context) {
    if (context) *static_cast<void**>(context) = nullptr;
    return nullptr;
}

}  // namespace

// Does nothing until the world's terrain is loaded. isInStack records whether this entry pushed,
// so the matching leave pops only in that case. The pushed and active value is the render index
// plus one, which keeps 0 free to mean none: a patch with render index 0 pushes 1.
void* HeightMap_EnterHandler(QTask* task, void*) {
    if (!World_IsTerrainLoaded(World_ptActiveWorld)) return nullptr;
    TerrainPatch* p = &AsHeightMap(task)->tPatch;
    if (HasBitmap(p) && p->nRenderIndex >= 0) {
        p->isInStack = 1;
        Push(p->nRenderIndex + 1);
        World_tImmediateStackItems.biHeightMap = p->nRenderIndex + 1;
    } else {
        p->isInStack = 0;
    }
    return nullptr;
}

void* HeightMap_LeaveHandler(QTask* task, void*) {
    // Pops only for a patch whose entry pushed, and never below depth 0. The new active value is
    // the new top, or 0 when the stack is empty: with stack values 3 and 5 at depth 2, leaving
    // drops to depth 1 and makes 3 active.
    if (!World_IsTerrainLoaded(World_ptActiveWorld) || !AsHeightMap(task)->tPatch.isInStack) return nullptr;
    int32_t& depth = World_tImmediateStackItems.nHeightMap;
    if (depth > 0) --depth;
    World_tImmediateStackItems.biHeightMap = depth > 0 ? HeightMap_t.aiStackItem[depth - 1] : 0;
    return nullptr;
}

// Pushes the raw render index, not plus one, and changes neither isInStack nor the active value;
// it requires a render item that has a bitmap.
void* HeightMap_ModifyGroundMaterialHandler(QTask* task, void*) {
    const TerrainPatch* p = &AsHeightMap(task)->tPatch;
    if (IsRenderItemBitmap(p)) Push(p->nRenderIndex);
    return nullptr;
}

// Sets up the kind, registers the type under the dynamic cube object type and links its events,
// then builds the parameter list. Each AddParameter call returns the list to keep using, so the
// result is reassigned every time and only the last one is stored. Ends with an empty stack.
void HeightMap_Open() {
    HeightMapModule& m = HeightMap_t;
    TerrainPatch_InitKind(&m.tKind, 1, 200);
    const QTaskType t = m.tKind.eType =
        QTask_NewQTaskType("HeightMap", sizeof(HeightMap), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, HeightMap_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_MODIFY_GROUND_MATERIAL, HeightMap_ModifyGroundMaterialHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_LEAVE_IMMEDIATELY, HeightMap_LeaveHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, HeightMap_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), HeightMap_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  HeightMap_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER_IMMEDIATELY, HeightMap_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCube_GetDynCubeObjInGameEvalQTaskEvent(), HeightMap_DynCubeObjInGameEvalHandler);
    TerrainPatch_LinkNoQueries(t);

    const int32_t i32 = Level_GetParameterTypeint32(), flag = Level_GetParameterTypebool8();
    const int32_t button = Level_GetParameterTypePushButton();
    ParameterList* l = ParameterList_New(14);
    l = ParameterList_AddParameter(l, offsetof(HeightMap, tPatch.vPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HeightMap, tPatch.nLevel), i32, "Level", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HeightMap, tPatch.nSize), i32, "Size", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HeightMap, tPatch.isEdit), flag, "isEdit", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HeightMap, isSave), flag, "isSave", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HeightMap, isFixUpAll), button, "FIXUPALL", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HeightMap, isAutoSmooth), button, "AUTOSMOOTH", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HeightMap, tPatch.isMultipleHeight), flag, "MULTIPLE HEIGHT", 6,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(HeightMap, tPatch.nBitmapID), i32, "Bitmap ID", 3, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HeightMap, nNormalSmooth), i32, "NORMALSMOOTH", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HeightMap, nBlurSmooth), i32, "BLURSMOOTH", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HeightMap, nHeightSmooth), i32, "HEIGHTSMOOTH", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HeightMap, isAutoSmoothAll), button, "AUTOSMOOTH ALL", 6, nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(HeightMap, isTraceTop), flag, "isTraceTop", 6, nullptr);
    HeightMap_ClearStack();
}

// Deletes the list and the type, then resets the kind and marks the type undefined, so a second
// close deletes nothing twice.
void HeightMap_Close() {
    HeightMapModule& m = HeightMap_t;
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.tKind.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.tKind.eType);
    m.ptParameterList = nullptr;
    m.tKind = TerrainPatchKind{};
    m.tKind.eType = QTASK_TYPE_UNDEFINED;
}

QTaskType HeightMap_GetQTaskType() { return HeightMap_t.tKind.eType; }
int32_t HeightMap_SnapSize(int32_t size) { return TerrainPatch_SnapSize(size); }

QTask* HeightMap_NewCopy(QTask* parent, QTask* primary, const Real64x3* position) {
    return TerrainPatch_NewCopy(&HeightMap_t.tKind, parent, primary, position);
}

// The bitmaps' files take the ".hmp" extension.
void HeightMap_SaveBitmap(World* world) { TerrainPatch_SaveBitmap(&HeightMap_t.tKind, world, ".hmp"); }

// Drawing into a bitmap is the editor's; nothing draws here.
void HeightMap_DrawInBitmap() {}

int32_t HeightMap_GetCount() { return HeightMap_t.tKind.nPatches; }

// Null for an index outside the patches in use.
QTask* HeightMap_GetPatch(int32_t index) {
    return index >= 0 && index < HeightMap_t.tKind.nPatches ? HeightMap_t.tKind.aptPatch[index] : nullptr;
}

// Null outside 0 to TERRAINPATCH_MAX - 1.
const WorldPatchRenderItem* HeightMap_GetRenderItem(int32_t index) {
    return index >= 0 && index < TERRAINPATCH_MAX ? &HeightMap_t.tKind.atRenderItem[index] : nullptr;
}

int32_t HeightMap_GetStackDepth() { return World_tImmediateStackItems.nHeightMap; }

// Returns -1 for an index at or above the current depth, so stale entries are never returned.
int32_t HeightMap_GetStackItem(int32_t index) {
    return index >= 0 && index < World_tImmediateStackItems.nHeightMap ? HeightMap_t.aiStackItem[index] : -1;
}

// Only the depth and the active value are reset; the stored values remain but fall outside the
// depth.
void HeightMap_ClearStack() {
    World_tImmediateStackItems.nHeightMap = 0;
    World_tImmediateStackItems.biHeightMap = 0;
}

void HeightMap_ForgetBitmap(const uint8_t* bitmap) { TerrainPatch_ForgetBitmap(&HeightMap_t.tKind, bitmap); }
