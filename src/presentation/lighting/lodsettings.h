// Level-of-detail settings: the model renderer's global switch and cut-off
// factors (LODSettings) and per-model explicit distances (ModelLODSettings),
// kept as children of two containers: the global one the flow creates from
// "lod.qsc" and a level's own one read from "MISSION:lod.qsc". Level settings
// are applied after the global ones and so win.
#pragma once
#include <cstdint>

#include "foundation/file.h"
#include "foundation/qtask.h"

constexpr int32_t LODSETTINGS_NAME_SIZE = 16;
constexpr int32_t LODSETTINGS_PATH_SIZE = 256;
constexpr int32_t LODSETTINGS_INFO_SIZE = 32;
// Distances to LOD 2, 3, 4, 5 and the cut-off.
constexpr int32_t LODSETTINGS_DISTANCES = 5;

struct LODSettings {
    QTask tQTask;
    float fSplineDistance;  // first switch, relative to the object radius
    float fRigidDistance;
    float fBoneDistance;
    float fSplineCutoff;  // relative to the object radius
    float fRigidCutoff;
    float fBoneCutoff;
    float fRadiusImpact;  // 0..1
    float fIdealRadius;   // metres
};

struct ModelLODSettings {
    QTask tQTask;
    char zModel[LODSETTINGS_NAME_SIZE];
    float avDistance[LODSETTINGS_DISTANCES];  // metres, non-decreasing once applied
};

// The record of both container types.
struct ModelLODSettingsContainer {
    QTask tQTask;
    uint8_t isSave;  // push button; has no effect
    FileTime nFileTime;  // of the settings file last loaded
    char zPath[LODSETTINGS_PATH_SIZE];
};

// What an editor placement handler answers: where a new task goes, and
// whether it may be placed at all.
struct LODSettingsPlacement {
    QTask* ptParent;
    int32_t isAllowed;
};

void LODSettings_Open();
void LODSettings_Close();

// Re-applies every setting of the global container, then of the local one.
void LODSettings_Update();

QTaskType LODSettings_GetQTaskType();
QTaskType ModelLODSettings_GetQTaskType();
QTaskType ModelLODSettingsContainer_GetQTaskType();
QTaskType LocalModelLODSettingsContainer_GetQTaskType();
// Null while none exists.
QTask* ModelLODSettingsContainer_GetQTask();
QTask* LocalModelLODSettingsContainer_GetQTask();

// 1 when another ModelLODSettings among the parent's children of that type, or
// below one of them, names the same model regardless of letter case.
int32_t ModelLODSettings_IsDuplicate(QTask* parent, QTask* settings);
// The first direct ModelLODSettings child of the container with exactly this
// model name, other than exclude; null when none (or no container).
QTask* ModelLODSettings_FindSettingsForModel(QTask* container, const char* model, QTask* exclude);
// Reads the container's settings file under it; a file that cannot be opened
// is skipped silently. Answers the file-time query's result (0 when skipped).
int32_t ModelLODSettingsContainer_LoadSettings(QTask* container);

void* LODSettings_CreateHandler(QTask* task, void* context);
void* LODSettings_UpdateInternalDataHandler(QTask* task, void* context);
void* ModelLODSettings_CreateHandler(QTask* task, void* context);
void* ModelLODSettings_DeleteHandler(QTask* task);
void* ModelLODSettings_UpdateInternalDataHandler(QTask* task, void* context);
void* ModelLODSettings_PrintQTaskInfoHandler(QTask* task, void* context);
void* ModelLODSettingsContainer_CreateHandler(QTask* task, void* context);
void* LocalModelLODSettingsContainer_CreateHandler(QTask* task, void* context);

// Editor placement (context: LODSettingsPlacement); linked to no event.
void* ModelLODSettings_DUVCreateHandler(QTask* chosen, void* context);
void* ModelLODSettingsContainer_DUVCreateHandler(QTask* chosen, void* context);
void* LocalModelLODSettingsContainer_DUVCreateHandler(QTask* chosen, void* context);
