/*
 * Keeps the model renderer's level-of-detail parameters in QTask records and pushes them into the
 * Mesh3D globals and the per-model LODVirModel slots. LODSettings_Open registers four task types,
 * links their event handlers and builds the parameter lists the editor reads. All module state
 * lives in the single LODSettings_t. A container's create or after-load handler runs a script file
 * whose tasks become its children, and each record's update-internal-data handler writes its
 * values out as it is applied. Global records are applied first and local ones after, so for a
 * model named in both, the local distances are the ones left in the slot.
 */
#include "presentation/lighting/lodsettings.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/lstring.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/mesh3d.h"
#include "models/mtp.h"
#include "script/script.h"

namespace {

// Scales the radius-relative distances into the renderer's globals: a distance of 1500 becomes 30,
// and a cut-off of 10000 becomes 200.
constexpr float kDistanceScale = 0.02f;
// Multiplier from the stored per-model distances and the ideal radius to the values the slots and
// globals hold: a distance of 10 becomes 40960.
constexpr float kWorldMetre = 4096.0f;
constexpr char kGlobalPath[] = "lod.qsc";
// Default for the local container; it is replaced when the level file stores a path.
constexpr char kLocalPath[] = "MISSION:lod.qsc";

// Shared module state: the task types LODSettings_Open registers, the parameter lists handed to
// callers, the live container tasks and the info text buffer. LODSettings_Close frees and resets
// all of it.
struct LODSettingsModule {
    QTaskType eLODSettings = QTASK_TYPE_UNDEFINED;
    QTaskType eModelLODSettings = QTASK_TYPE_UNDEFINED;
    QTaskType eContainer = QTASK_TYPE_UNDEFINED;
    // Registered as derived from eContainer, so IsContainer accepts both container types.
    QTaskType eLocalContainer = QTASK_TYPE_UNDEFINED;
    ParameterList* ptLODSettingsList = nullptr;
    ParameterList* ptModelList = nullptr;
    ParameterList* ptContainerList = nullptr;
    // Set by the container create handlers and cleared by their delete handlers; null means no
    // such container exists.
    QTask* ptContainer = nullptr;
    QTask* ptLocalContainer = nullptr;
    // Backing store for the string the print-info handler hands out; each call overwrites it.
    char zInfo[LODSETTINGS_INFO_SIZE] = "";
};

// The one module instance, which every function here reads or writes.
LODSettingsModule LODSettings_t;

// These casts rely on each record starting with its QTask, as the header's structs do.
LODSettings* AsLODSettings(QTask* task) { return reinterpret_cast<LODSettings*>(task); }
ModelLODSettings* AsModel(QTask* task) { return reinterpret_cast<ModelLODSettings*>(task); }
ModelLODSettingsContainer* AsContainer(QTask* task) { return reinterpret_cast<ModelLODSettingsContainer*>(task); }

// The field need not be terminated: a name of 16 characters fills it.
size_t NameLength(const ModelLODSettings* s) { return strnlen(s->zModel, LODSETTINGS_NAME_SIZE); }

// One byte longer than the field, so a full 16-character name still gets a terminator.
struct ModelName {
    char z[LODSETTINGS_NAME_SIZE + 1];
};

// Copies at most 16 characters and terminates them, so the result can go to C string functions
// even when zModel fills its whole field.
ModelName NameOf(const ModelLODSettings* s) {
    ModelName name;
    const size_t n = NameLength(s);
    std::memcpy(name.z, s->zModel, n);
    name.z[n] = 0;
    return name;
}

// Case-insensitive, unlike the exact compare in ModelLODSettings_FindSettingsForModel.
bool SameNameIgnoringCase(const ModelLODSettings* a, const ModelLODSettings* b) {
    return stricmp(NameOf(a).z, NameOf(b).z) == 0;
}

// The model's slot, or null when no loaded package holds it.
LODVirModel* SlotOf(const ModelLODSettings* s) { return MTP_GetLODVirModelExists(NameOf(s).z); }

// Also true for the local container, whose type derives from eContainer; a null task gives false.
bool IsContainer(const QTask* task) {
    return task && QTask_IsQTaskTypeDerived(task->nType, LODSettings_t.eContainer);
}

// Get-parameter-list handler: stores the module's list through the ParameterList** passed as
// context, which must not be null.
void* GetLODSettingsList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = LODSettings_t.ptLODSettingsList;
    return nullptr;
}
void* GetModelList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = LODSettings_t.ptModelList;
    return nullptr;
}
void* GetContainerList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = LODSettings_t.ptContainerList;
    return nullptr;
}

// Clearing the pointer stops LODSettings_Update, the placement handlers and the getters from
// reaching a deleted task.
void* ContainerDeleteHandler(QTask*) {
    LODSettings_t.ptContainer = nullptr;
    return nullptr;
}
void* LocalContainerDeleteHandler(QTask*) {
    LODSettings_t.ptLocalContainer = nullptr;
    return nullptr;
}
// Runs in the level's after-load pass, so any path read from the level file is already in zPath.
void* LocalContainerAfterLoadHandler(QTask* task) {
    ModelLODSettingsContainer_LoadSettings(task);
    return nullptr;
}

void InitContainer(QTask* task, const char* path) {
    ModelLODSettingsContainer* c = AsContainer(task);
    c->isSave = 0;
    // snprintf cuts the path to fit zPath and always terminates it.
    std::snprintf(c->zPath, sizeof c->zPath, "%s", path);
}

// Until an LODSettings record is applied.
void ResetRendererValues() {
    // Distances 0 and cut-offs 10 stay in effect until an LODSettings record's update handler
    // overwrites them.
    Mesh3D_vSplineObjDistance = Mesh3D_vRigidObjDistance = Mesh3D_vBoneObjDistance = 0.0f;
    Mesh3D_vSplineObjCutoff = Mesh3D_vRigidObjCutoff = Mesh3D_vBoneObjCutoff = 10.0f;
    Mesh3D_vRadiusImpact = 1.0f;
    Mesh3D_vIdealRadius = 0.0f;
}

}  // namespace

QTaskType LODSettings_GetQTaskType() { return LODSettings_t.eLODSettings; }
QTaskType ModelLODSettings_GetQTaskType() { return LODSettings_t.eModelLODSettings; }
QTaskType ModelLODSettingsContainer_GetQTaskType() { return LODSettings_t.eContainer; }
QTaskType LocalModelLODSettingsContainer_GetQTaskType() { return LODSettings_t.eLocalContainer; }
QTask* ModelLODSettingsContainer_GetQTask() { return LODSettings_t.ptContainer; }
QTask* LocalModelLODSettingsContainer_GetQTask() { return LODSettings_t.ptLocalContainer; }

// Skips a missing container. Triggering the local container second lets its per-model records
// overwrite global ones in the slots.
void LODSettings_Update() {
    const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
    if (LODSettings_t.ptContainer) QTask_TriggerQTaskEventRecursively(LODSettings_t.ptContainer, update, nullptr);
    if (LODSettings_t.ptLocalContainer)
        QTask_TriggerQTaskEventRecursively(LODSettings_t.ptLocalContainer, update, nullptr);
}

// Depth-first over the parent's ModelLODSettings children, skipping settings itself and also
// searching below each child; it stops at the first match. Example: with children "Tree" and
// "TREE", checking the second against the parent finds the first and answers 1.
int32_t ModelLODSettings_IsDuplicate(QTask* parent, QTask* settings) {
    if (!parent || !settings) return 0;
    const QTaskType type = LODSettings_t.eModelLODSettings;
    for (QTask* c = QTask_GetFirstChildOfType(parent, type); c; c = QTask_GetNextSiblingOfType(c, type)) {
        if (c == settings) continue;
        if (SameNameIgnoringCase(AsModel(c), AsModel(settings))) return 1;
        if (ModelLODSettings_IsDuplicate(c, settings)) return 1;
    }
    return 0;
}

QTask* ModelLODSettings_FindSettingsForModel(QTask* container, const char* model, QTask* exclude) {
    if (!container || !model) return nullptr;
    const QTaskType type = LODSettings_t.eModelLODSettings;
    for (QTask* c = QTask_GetFirstChildOfType(container, type); c; c = QTask_GetNextSiblingOfType(c, type)) {
        if (c == exclude) continue;
        // Exact comparison: a search for "tree" does not find a record named "Tree".
        if (std::strcmp(NameOf(AsModel(c)).z, model) == 0) return c;
    }
    return nullptr;
}

int32_t ModelLODSettingsContainer_LoadSettings(QTask* container) {
    ModelLODSettingsContainer* c = AsContainer(container);
    char path[LODSETTINGS_PATH_SIZE];
    // "%.*s" with the field size never reads past zPath, even when the field holds no terminator;
    // the copy is cut to 255 characters.
    std::snprintf(path, sizeof path, "%.*s", static_cast<int>(sizeof c->zPath), c->zPath);
    Script* script = Script_New(path);
    // Without a script nothing is loaded and nFileTime keeps its old value.
    if (!script) return 0;
    // The file's tasks become the container's children; every record applies
    // itself as it is read. The nested form keeps the reading of a level file
    // that is under way (the local container loads from its after-load pass).
    Level_RunNestedTaskFile(script, container);
    Script_Delete(script);
    // Records the time of the file just read, so nFileTime reflects this load.
    return File_GetFileTime(&c->nFileTime, path);
}

// ---- Handlers ----

void* LODSettings_CreateHandler(QTask* task, void*) {
    LODSettings* s = AsLODSettings(task);
    s->fSplineDistance = s->fRigidDistance = s->fBoneDistance = 0.0f;
    s->fSplineCutoff = s->fRigidCutoff = s->fBoneCutoff = 0.0f;
    s->fRadiusImpact = 1.0f;
    // Default ideal radius of 4 becomes 16384 once applied.
    s->fIdealRadius = 4.0f;
    return nullptr;
}

// Overwrites the Mesh3D globals outright, so with several LODSettings records the last one updated
// wins.
void* LODSettings_UpdateInternalDataHandler(QTask* task, void*) {
    const LODSettings* s = AsLODSettings(task);
    Mesh3D_vSplineObjDistance = s->fSplineDistance * kDistanceScale;
    Mesh3D_vRigidObjDistance = s->fRigidDistance * kDistanceScale;
    Mesh3D_vBoneObjDistance = s->fBoneDistance * kDistanceScale;
    Mesh3D_vSplineObjCutoff = s->fSplineCutoff * kDistanceScale;
    Mesh3D_vRigidObjCutoff = s->fRigidCutoff * kDistanceScale;
    Mesh3D_vBoneObjCutoff = s->fBoneCutoff * kDistanceScale;
    Mesh3D_vRadiusImpact = s->fRadiusImpact;
    // Ideal radius is scaled by kWorldMetre, not kDistanceScale: 4 becomes 16384.
    Mesh3D_vIdealRadius = s->fIdealRadius * kWorldMetre;
    return nullptr;
}

void* ModelLODSettings_CreateHandler(QTask* task, void*) {
    ModelLODSettings* s = AsModel(task);
    // An empty name matches no slot, so a new record has no effect until it is named.
    std::memset(s->zModel, 0, sizeof s->zModel);
    // The loop stops one short of LODSETTINGS_DISTANCES, so this handler sets no value for the
    // last entry, the cut-off.
    for (int32_t i = 0; i < LODSETTINGS_DISTANCES - 1; ++i) s->avDistance[i] = 0.0f;
    return nullptr;
}

// Acts only for models that have a slot. Passing task as the exclusion keeps the record being
// deleted from finding itself among the remaining settings.
void* ModelLODSettings_DeleteHandler(QTask* task) {
    ModelLODSettings* s = AsModel(task);
    LODVirModel* slot = SlotOf(s);
    if (!slot) return nullptr;
    const ModelName name = NameOf(s);
    QTask* global = ModelLODSettings_FindSettingsForModel(LODSettings_t.ptContainer, name.z, task);
    QTask* local = ModelLODSettings_FindSettingsForModel(LODSettings_t.ptLocalContainer, name.z, task);
    if (!global && !local) {
        // Back to automatic distances; the stored ones stay.
        slot->isExplicitDistance = 0;
        return nullptr;
    }
    // The local one last, so that it ends up in the slot.
    if (global) ModelLODSettings_UpdateInternalDataHandler(global, nullptr);
    if (local) ModelLODSettings_UpdateInternalDataHandler(local, nullptr);
    return nullptr;
}

void* ModelLODSettings_UpdateInternalDataHandler(QTask* task, void*) {
    ModelLODSettings* s = AsModel(task);
    // Trims trailing whitespace in place, so "Tree  " becomes "Tree" before the duplicate check
    // and the slot lookup.
    size_t n = NameLength(s);
    while (n > 0 && std::strchr(" \t\r\n", s->zModel[n - 1])) s->zModel[--n] = 0;
    // Two records naming one model in a container: neither applies.
    if (n > 0 && ModelLODSettings_IsDuplicate(task->ptParent, task)) return nullptr;
    // Makes the distances non-decreasing by raising each to its predecessor: {10, 5, 20, 15, 100}
    // becomes {10, 10, 20, 20, 100}, and the record keeps the corrected values.
    for (int32_t i = 1; i < LODSETTINGS_DISTANCES; ++i)
        if (s->avDistance[i] < s->avDistance[i - 1]) s->avDistance[i] = s->avDistance[i - 1];
    LODVirModel* slot = SlotOf(s);
    // A record whose model has no slot is still trimmed and corrected, but writes nothing.
    if (!slot) return nullptr;
    // The delete handler clears this flag when no record for the model remains.
    slot->isExplicitDistance = 1;
    // Each stored distance is scaled on its way into the slot: 20 becomes 81920.
    for (int32_t i = 0; i < LODSETTINGS_DISTANCES; ++i) slot->avDistance[i] = s->avDistance[i] * kWorldMetre;
    return nullptr;
}

// Answers "Number of LODs: n" through the const char** context. Because the text lives in the
// shared buffer, the caller must use it before the next call. Without a slot or a context, nothing
// is written.
void* ModelLODSettings_PrintQTaskInfoHandler(QTask* task, void* context) {
    const LODVirModel* slot = SlotOf(AsModel(task));
    if (!slot || !context) return nullptr;
    std::snprintf(LODSettings_t.zInfo, sizeof LODSettings_t.zInfo, "Number of LODs: %d", slot->nLevels);
    *static_cast<const char**>(context) = LODSettings_t.zInfo;
    return nullptr;
}

void* ModelLODSettingsContainer_CreateHandler(QTask* task, void*) {
    // Recorded before loading, so the getter and LODSettings_Update see the container as soon as
    // it exists.
    LODSettings_t.ptContainer = task;
    // A path without a device: the default device, the server's run directory.
    InitContainer(task, kGlobalPath);
    // The global container loads at once; the local one waits for the level's after-load pass.
    ModelLODSettingsContainer_LoadSettings(task);
    return nullptr;
}

void* LocalModelLODSettingsContainer_CreateHandler(QTask* task, void*) {
    LODSettings_t.ptLocalContainer = task;
    // Loaded once the level is: a path stored in the level file replaces this.
    InitContainer(task, kLocalPath);
    return nullptr;
}

// ---- Editor placement ----

void* ModelLODSettings_DUVCreateHandler(QTask* chosen, void* context) {
    auto* placement = static_cast<LODSettingsPlacement*>(context);
    if (!placement) return nullptr;
    QTask* parent = chosen;
    while (parent && !IsContainer(parent)) parent = parent->ptParent;
    if (!parent) parent = LODSettings_t.ptContainer;
    *placement = LODSettingsPlacement{parent, parent ? 1 : 0};
    return nullptr;
}

void* ModelLODSettingsContainer_DUVCreateHandler(QTask* chosen, void* context) {
    auto* placement = static_cast<LODSettingsPlacement*>(context);
    // The chosen task becomes the parent; placement is allowed only while no global container
    // exists.
    if (placement) *placement = LODSettingsPlacement{chosen, LODSettings_t.ptContainer ? 0 : 1};
    return nullptr;
}

void* LocalModelLODSettingsContainer_DUVCreateHandler(QTask*, void* context) {
    auto* placement = static_cast<LODSettingsPlacement*>(context);
    // Always placed under the level task, and allowed only while no local container exists.
    if (placement) *placement = LODSettingsPlacement{Level_GetLevelQTask(), LODSettings_t.ptLocalContainer ? 0 : 1};
    return nullptr;
}

// ---- Module ----

void LODSettings_Open() {
    LODSettingsModule& m = LODSettings_t;
    // Clears any state left from an earlier open before the types are registered.
    m = LODSettingsModule{};
    ResetRendererValues();
    const QTaskType base = QTask_GetBaseQTaskType();
    m.eLODSettings = QTask_NewQTaskType("LODSettings", sizeof(LODSettings), base, 0);
    m.eModelLODSettings = QTask_NewQTaskType("ModelLODSettings", sizeof(ModelLODSettings), base, 0);
    m.eContainer = QTask_NewQTaskType("ModelLODSettingsContainer", sizeof(ModelLODSettingsContainer), base, 0);
    // Uses the same record size as its base, since both container types share the
    // ModelLODSettingsContainer layout.
    m.eLocalContainer = QTask_NewQTaskType("LocalModelLODSettingsContainer", sizeof(ModelLODSettingsContainer),
                                           m.eContainer, 0);
    // ModelLODSettings records are written to the level file.
    Level_SetQTaskTypeSaved(m.eModelLODSettings);
    // The level file keeps the container and its path; the records come from the path's file.
    Level_SetQTaskTypeSavedNoChildren(m.eLocalContainer);

    const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
    const QTaskEvent getList = ParameterList_GetGetParameterListQTaskEvent();
    QTask_LinkQTaskEventHandlerFn(m.eLODSettings, QTASK_EVENT_CREATE, LODSettings_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(m.eLODSettings, update, LODSettings_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(m.eLODSettings, getList, GetLODSettingsList);
    QTask_LinkQTaskEventHandlerFn(m.eModelLODSettings, QTASK_EVENT_CREATE, ModelLODSettings_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eModelLODSettings, QTASK_EVENT_DELETE, ModelLODSettings_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eModelLODSettings, update, ModelLODSettings_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(m.eModelLODSettings, getList, GetModelList);
    QTask_LinkQTaskEventHandlerFn(m.eModelLODSettings, Level_GetPrintQTaskInfoQTaskEvent(),
                                  ModelLODSettings_PrintQTaskInfoHandler);
    QTask_LinkQTaskEventHandlerFn(m.eContainer, QTASK_EVENT_CREATE, ModelLODSettingsContainer_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eContainer, QTASK_EVENT_DELETE, ContainerDeleteHandler);
    // The container has nothing of its own to apply on update.
    QTask_LinkQTaskEventHandlerFn(m.eContainer, update, QTask_NullHandler);
    QTask_LinkQTaskEventHandlerFn(m.eContainer, getList, GetContainerList);
    QTask_LinkQTaskEventHandlerFn(m.eLocalContainer, QTASK_EVENT_CREATE, LocalModelLODSettingsContainer_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eLocalContainer, QTASK_EVENT_DELETE, LocalContainerDeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eLocalContainer, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           LocalContainerAfterLoadHandler);

    // Every value in both records is edited as a 32-bit real.
    const int32_t r32 = Level_GetParameterTypeReal32();
    struct Ranged {
        size_t nOffset;
        const char* zLabel;
        double fMaximum;
    };
    // Each entry becomes a field ranged from 0 to its maximum.
    const Ranged global[] = {
        {offsetof(LODSettings, fSplineDistance),
         "Distance to first switch, relative to object radius (Spline Objects)", 1500.0},
        {offsetof(LODSettings, fRigidDistance), "Distance to first switch, relative to object radius (Rigid Objects)",
         1500.0},
        {offsetof(LODSettings, fBoneDistance), "Distance to first switch, relative to object radius (Bone Objects)",
         1500.0},
        {offsetof(LODSettings, fSplineCutoff), "Cutoff distance, relative to object radius (Spline Objects)", 10000.0},
        {offsetof(LODSettings, fRigidCutoff), "Cutoff distance, relative to object radius (Rigid Objects)", 10000.0},
        {offsetof(LODSettings, fBoneCutoff), "Cutoff distance, relative to object radius (Bone Objects)", 10000.0},
        {offsetof(LODSettings, fRadiusImpact), "Degree to which radius affects LOD", 1.0},
    };
    m.ptLODSettingsList = ParameterList_New(8);
    for (const Ranged& r : global)
        m.ptLODSettingsList = ParameterList_AddParameterMinMax(m.ptLODSettingsList, static_cast<int32_t>(r.nOffset),
                                                               r32, r.zLabel, 7, 0.0, r.fMaximum);
    // The ideal radius is added without a range.
    m.ptLODSettingsList = ParameterList_AddParameter(m.ptLODSettingsList, offsetof(LODSettings, fIdealRadius), r32,
                                                     "Ideal radius", 7, nullptr);

    static const char* const kDistanceLabels[LODSETTINGS_DISTANCES] = {
        "Distance to LOD 2", "Distance to LOD 3", "Distance to LOD 4", "Distance to LOD 5", "Distance to cutoff"};
    m.ptModelList = ParameterList_New(6);
    m.ptModelList = ParameterList_AddParameter(m.ptModelList, offsetof(ModelLODSettings, zModel),
                                               Level_GetParameterTypeString16(), "Model", 7, nullptr);
    for (int32_t i = 0; i < LODSETTINGS_DISTANCES; ++i) {
        const auto offset = static_cast<int32_t>(offsetof(ModelLODSettings, avDistance) + sizeof(float) * i);
        // The first four distances are limited to 1000 and the cut-off to 100000.
        const double maximum = i < LODSETTINGS_DISTANCES - 1 ? 1000.0 : 100000.0;
        m.ptModelList = ParameterList_AddParameterMinMax(m.ptModelList, offset, r32, kDistanceLabels[i], 7, 0.0,
                                                         maximum);
    }

    m.ptContainerList = ParameterList_New(2);
    m.ptContainerList = ParameterList_AddParameter(m.ptContainerList, offsetof(ModelLODSettingsContainer, isSave),
                                                   Level_GetParameterTypePushButton(), "Save", 6, nullptr);
    m.ptContainerList = ParameterList_AddParameter(m.ptContainerList, offsetof(ModelLODSettingsContainer, zPath),
                                                   Level_GetParameterTypeString256(), "Path", 3, nullptr);
}

void LODSettings_Close() {
    LODSettingsModule& m = LODSettings_t;
    ParameterList_Delete(m.ptModelList);
    ParameterList_Delete(m.ptContainerList);
    ParameterList_Delete(m.ptLODSettingsList);
    // Deletes types in reverse order of creation, the derived local type before its base, and
    // skips any type that was never registered.
    for (QTaskType type : {m.eLocalContainer, m.eContainer, m.eModelLODSettings, m.eLODSettings})
        if (type != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(type);
    // After this, the getters answer undefined types and null tasks until the next Open.
    m = LODSettingsModule{};
}
