/*
 * Registers a TextureModifier task type on the DynCubeObj type and forwards creation, update,
 * deletion, copying and bitmap saving to one TerrainPatchKind kept in module state. On
 * enter-immediately events a modifier's render index is pushed onto a stack whose depth lives in
 * World_tImmediateStackItems. The four innermost indices, each plus one, are also packed into a
 * 32-bit word with the newest in the low byte, and the leave handler pops both in reverse. The
 * ground-material handler appends to the same stack for point queries. TextureModifier_Open must
 * run before any handler, and TextureModifier_Close undoes it so Open can run again.
 */
#include "environment/texturemodifier.h"

#include <cstddef>

#include "foundation/ldebug.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "world/world.h"

namespace {

struct TextureModifierModule {
    TerrainPatchKind tKind{};
    ParameterList* ptParameterList = nullptr;
    // Render indices of the stack. Its depth counter is
    // World_tImmediateStackItems.nTextureModifier, shared by the enter, leave and ground-material
    // handlers.
    int32_t aiStackItem[TEXTUREMODIFIER_STACK_SIZE] = {};
};

TextureModifierModule TextureModifier_t;

TextureModifier* AsModifier(QTask* task) { return reinterpret_cast<TextureModifier*>(task); }

void* TextureModifier_CreateHandler(QTask* task, void*) {
    TerrainPatch_Create(&TextureModifier_t.tKind, task);
    TextureModifier* t = AsModifier(task);
    // Defaults: level 10, bitmap ID -1 (which every handler rejects), size 32, and both buttons
    // unpressed.
    t->tPatch.nLevel = 10;
    t->tPatch.nBitmapID = -1;
    t->tPatch.nSize = 32;
    t->isSave = t->isFixUpAll = 0;
    return nullptr;
}

void* TextureModifier_UpdateInternalDataHandler(QTask* task, void*) {
    TerrainPatch_Update(&TextureModifier_t.tKind, task);
    return nullptr;
}

void* TextureModifier_DeleteHandler(QTask* task) {
    TerrainPatch_Delete(&TextureModifier_t.tKind, task);
    return nullptr;
}

void* TextureModifier_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = TextureModifier_t.ptParameterList;
    return nullptr;
}

void* TextureModifier_DynCubeObjInGameEvalHandler(QTask*, void* context) {
    if (context) *static_cast<void**>(context) = nullptr;
    return nullptr;
}

}  // namespace

void* TextureModifier_EnterHandler(QTask* task, void*) {
    World* world = World_ptActiveWorld;
    if (!World_IsTerrainLoaded(world)) return nullptr;
    TerrainPatch* p = &AsModifier(task)->tPatch;
    const WorldBitmapTable* table = World_GetMaterialBitmapTable(world);
    // A modifier is pushed only when its bitmap slot is in range and loaded and it has a render
    // index. Otherwise isInStack is 0, and the leave handler pops nothing for it.
    if (table && p->nBitmapID >= 0 && p->nBitmapID < WORLD_BITMAP_SLOTS && table->atSlot[p->nBitmapID].pbData &&
        p->nRenderIndex >= 0) {
        int32_t& depth = World_tImmediateStackItems.nTextureModifier;
        if (depth >= TEXTUREMODIFIER_STACK_SIZE) LDebug_Fatal("Too many items in texture modifier stack!");
        p->isInStack = 1;
        TextureModifier_t.aiStackItem[depth++] = p->nRenderIndex;
        uint32_t& current = World_tImmediateStackItems.biTextureModifier;
        // Adding 1 keeps a zero byte meaning empty: render indices 3 then 5 give 0x0406. A fifth
        // push shifts the oldest out of the top byte.
        current = current << 8 | static_cast<uint32_t>(p->nRenderIndex + 1);
    } else {
        p->isInStack = 0;
    }
    return nullptr;
}

void* TextureModifier_LeaveHandler(QTask* task, void*) {
    if (!World_IsTerrainLoaded(World_ptActiveWorld) || !AsModifier(task)->tPatch.isInStack) return nullptr;
    int32_t& depth = World_tImmediateStackItems.nTextureModifier;
    if (depth > 0) --depth;
    uint32_t& current = World_tImmediateStackItems.biTextureModifier;
    // Shifting right drops the newest index.
    current >>= 8;
    // The four bytes name the four innermost again.
    if (depth >= 4) current |= static_cast<uint32_t>(TextureModifier_t.aiStackItem[depth - 4] + 1) << 24;
    return nullptr;
}

void* TextureModifier_ModifyGroundMaterialHandler(QTask* task, void*) {
    const TerrainPatch* p = &AsModifier(task)->tPatch;
    // Only render items with a bitmap are collected. Unlike the enter handler, this neither
    // updates the packed word nor sets isInStack.
    if (p->nBitmapID < 0 || p->nRenderIndex < 0 || p->nRenderIndex >= TERRAINPATCH_MAX ||
        !TextureModifier_t.tKind.atRenderItem[p->nRenderIndex].pbBitmap)
        return nullptr;
    int32_t& depth = World_tImmediateStackItems.nTextureModifier;
    // A point query collects at most a stack's worth.
    if (depth < TEXTUREMODIFIER_STACK_SIZE) TextureModifier_t.aiStackItem[depth++] = p->nRenderIndex;
    return nullptr;
}

void TextureModifier_Open() {
    TextureModifierModule& m = TextureModifier_t;
    TerrainPatch_InitKind(&m.tKind, 0, 50);
    const QTaskType t = m.tKind.eType =
        QTask_NewQTaskType("TextureModifier", sizeof(TextureModifier), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_MODIFY_GROUND_MATERIAL, TextureModifier_ModifyGroundMaterialHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, TextureModifier_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_LEAVE_IMMEDIATELY, TextureModifier_LeaveHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, TextureModifier_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  TextureModifier_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  TextureModifier_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER_IMMEDIATELY, TextureModifier_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCube_GetDynCubeObjInGameEvalQTaskEvent(),
                                  TextureModifier_DynCubeObjInGameEvalHandler);
    TerrainPatch_LinkNoQueries(t);

    const int32_t i32 = Level_GetParameterTypeint32(), flag = Level_GetParameterTypebool8();
    const int32_t button = Level_GetParameterTypePushButton();
    // Sized for the nine parameters below; each call's returned list feeds the next, and the last
    // one is stored.
    ParameterList* l = ParameterList_New(9);
    l = ParameterList_AddParameter(l, offsetof(TextureModifier, tPatch.vPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TextureModifier, tPatch.nLevel), i32, "Level", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TextureModifier, tPatch.nMaterialIndex), i32, "Material Index", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(TextureModifier, tPatch.nBitmapID), i32, "Bitmap ID", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TextureModifier, tPatch.nSize), i32, "Size", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TextureModifier, tPatch.isEdit), flag, "isEdit", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TextureModifier, isSave), button, "Save", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TextureModifier, isFixUpAll), button, "FIXUPALL", 6, nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(TextureModifier, tPatch.isMultipleHeight), flag,
                                                   "MULTIPLE HEIGHT", 6, nullptr);
    // Starts with an empty stack.
    TextureModifier_ClearStack();
}

void TextureModifier_Close() {
    TextureModifierModule& m = TextureModifier_t;
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.tKind.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.tKind.eType);
    m.ptParameterList = nullptr;
    // Resetting the kind and marking the type undefined lets Open run again, and until then
    // TextureModifier_GetQTaskType returns QTASK_TYPE_UNDEFINED.
    m.tKind = TerrainPatchKind{};
    m.tKind.eType = QTASK_TYPE_UNDEFINED;
}

QTaskType TextureModifier_GetQTaskType() { return TextureModifier_t.tKind.eType; }
int32_t TextureModifier_SnapSize(int32_t size) { return TerrainPatch_SnapSize(size); }

QTask* TextureModifier_NewCopy(QTask* parent, QTask* primary, const Real64x3* position) {
    return TerrainPatch_NewCopy(&TextureModifier_t.tKind, parent, primary, position);
}

void TextureModifier_SaveBitmap(World* world) { TerrainPatch_SaveBitmap(&TextureModifier_t.tKind, world, ".bit"); }

int32_t TextureModifier_GetCount() { return TextureModifier_t.tKind.nPatches; }

QTask* TextureModifier_GetPatch(int32_t index) {
    // Patches are bounded by the live patch count, while render items are bounded by
    // TERRAINPATCH_MAX.
    return index >= 0 && index < TextureModifier_t.tKind.nPatches ? TextureModifier_t.tKind.aptPatch[index] : nullptr;
}

const WorldPatchRenderItem* TextureModifier_GetRenderItem(int32_t index) {
    return index >= 0 && index < TERRAINPATCH_MAX ? &TextureModifier_t.tKind.atRenderItem[index] : nullptr;
}

int32_t TextureModifier_GetStackDepth() { return World_tImmediateStackItems.nTextureModifier; }

int32_t TextureModifier_GetStackItem(int32_t index) {
    // Returns -1 for any index outside the current depth.
    return index >= 0 && index < World_tImmediateStackItems.nTextureModifier ? TextureModifier_t.aiStackItem[index]
                                                                              : -1;
}

uint32_t TextureModifier_GetCurrent() { return World_tImmediateStackItems.biTextureModifier; }

// Only the depth and the packed word are reset. Old array entries remain, but every read checks
// the depth first.
void TextureModifier_ClearStack() {
    World_tImmediateStackItems.nTextureModifier = 0;
    World_tImmediateStackItems.biTextureModifier = 0;
}

void TextureModifier_ForgetBitmap(const uint8_t* bitmap) {
    TerrainPatch_ForgetBitmap(&TextureModifier_t.tKind, bitmap);
}
