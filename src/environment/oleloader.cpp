/*
 * Registers the OLELoader task type, saved with the level, whose parameters name a terrain's base
 * file name. Applying the parameters unloads whatever terrain is loaded and then loads the named
 * one; deleting the loader only unloads. Unloading first deletes every height-map and
 * texture-modifier patch in the whole task tree, starting from the root. It then unloads the
 * active world's terrain and empties the cube hash.
 */
#include "environment/oleloader.h"

#include <cstddef>
#include <cstdio>

#include "environment/heightmap.h"
#include "environment/texturemodifier.h"
#include "foundation/resource.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/qcube.h"
#include "world/world.h"
#include "world/worldterrain.h"

namespace {

// Written into the loader's name field when loading fails, so the editor shows the reason.
constexpr char kNotFound[] = "file not found";

struct OLELoaderModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};

OLELoaderModule OLELoader_t;

OLELoader* AsLoader(QTask* task) { return reinterpret_cast<OLELoader*>(task); }

// A task counts as a patch when its type derives from either the height-map type or the
// texture-modifier type.
bool IsPatch(const QTask* task) {
    return QTask_IsQTaskTypeDerived(task->nType, HeightMap_GetQTaskType()) ||
           QTask_IsQTaskTypeDerived(task->nType, TextureModifier_GetQTaskType());
}

void* OLELoader_CreateHandler(QTask* task, void*) {
    OLELoader* l = AsLoader(task);
    l->zTerrainFileName[0] = 0;
    l->isAutoLoad = 1;
    l->isLoad = l->isUnload = 0;
    return nullptr;
}

void* OLELoader_UpdateInternalDataHandler(QTask* task, void*) {
    OLELoader_UnloadTerrain(task);
    OLELoader_LoadTerrain(task);
    return nullptr;
}

void* OLELoader_DeleteHandler(QTask* task) {
    OLELoader_UnloadTerrain(task);
    return nullptr;
}

void* OLELoader_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = OLELoader_t.ptParameterList;
    return nullptr;
}

}  // namespace

// A patch is deleted whole and not searched further. The next sibling is fetched before recursing
// because the recursion may delete the child and unlink it.
void OLELoader_DeleteHeightmapsAndLightmaps(QTask* task) {
    if (IsPatch(task)) {
        QTask_Delete(task);
        return;
    }
    for (QTask* child = QTask_GetFirstChild(task); child;) {
        QTask* next = QTask_GetNextSibling(child);
        OLELoader_DeleteHeightmapsAndLightmaps(child);
        child = next;
    }
}

// Climbs to the root so that patches anywhere in the tree are removed, not only those under the
// loader.
void OLELoader_UnloadTerrain(QTask* task) {
    QTask* root = task;
    while (root->ptParent) root = root->ptParent;
    OLELoader_DeleteHeightmapsAndLightmaps(root);
    World* world = World_ptActiveWorld;
    // Unloads and empties the hash only when a world with loaded terrain exists; the patches are
    // deleted either way.
    if (world && World_IsTerrainLoaded(world)) {
        World_UnloadTerrain(world);
        QCube_EmptyHash();
    }
}

// Copies the name into a local buffer before the field can be overwritten. The texture buffer is
// four bytes longer to fit ".tex". An empty name or a missing texture resource writes the message
// into the field and loads nothing. The cube hash is emptied before the texture data, and then the
// terrain, are loaded.
void OLELoader_LoadTerrain(QTask* task) {
    OLELoader* l = AsLoader(task);
    char name[OLELOADER_NAME_SIZE];
    char texture[OLELOADER_NAME_SIZE + 4];
    std::snprintf(name, sizeof name, "%s", l->zTerrainFileName);
    std::snprintf(texture, sizeof texture, "%s.tex", name);
    World* world = World_ptActiveWorld;
    if (!name[0] || !Resource_Exists(texture)) {
        std::snprintf(l->zTerrainFileName, sizeof l->zTerrainFileName, "%s", kNotFound);
        return;
    }
    if (!world) return;
    QCube_EmptyHash();
    World_LoadTerrainTextureData(world, name);
    World_LoadTerrain(world, name);
}

// Registers the type on the base task type, links its handlers and marks it saved. It then builds
// the four-entry parameter list, reassigning the list from each AddParameter call.
void OLELoader_Open() {
    OLELoaderModule& m = OLELoader_t;
    const QTaskType t = m.eType = QTask_NewQTaskType("OLELoader", sizeof(OLELoader), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, OLELoader_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  OLELoader_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), OLELoader_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, OLELoader_DeleteHandler);
    Level_SetQTaskTypeSaved(t);
    const int32_t flag = Level_GetParameterTypebool8(), button = Level_GetParameterTypePushButton();
    ParameterList* l = ParameterList_New(4);
    l = ParameterList_AddParameter(l, offsetof(OLELoader, zTerrainFileName), Level_GetParameterTypeString256(),
                                   "Terrain filename", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(OLELoader, isAutoLoad), flag, "AutoLoad", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(OLELoader, isLoad), button, "Load", 6, nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(OLELoader, isUnload), button, "Unload", 6, nullptr);
}

void OLELoader_Close() {
    OLELoaderModule& m = OLELoader_t;
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    // Resetting the module marks the type undefined and drops the list, so a second close deletes
    // nothing.
    m = OLELoaderModule{};
}

QTaskType OLELoader_GetQTaskType() { return OLELoader_t.eType; }
