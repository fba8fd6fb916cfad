// Magic-object configuration tasks: magic-object types declared in a task
// file. Each configuration names an attach point, the model and the task type
// to create, keeps the type's parameters as tag items beneath it, and keeps
// one entry of the magic-object type table in step with its values.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/magicobj.h"

struct ParameterEnumList;

struct MagicObjConfig {
    QTask tQTask;
    char zName[MAGICOBJ_NAME_SIZE];
    char zModel[MAGICOBJ_NAME_SIZE];
    MagicObjType* ptEntry;  // the entry it made, or null
    int32_t nTaskType;  // used as a 16-bit type id
    // The type's parameters (Mem_Alloc). The entry the configuration made
    // owns it; without an entry the configuration does.
    void* pParameters;
};

// The argument of "MagicObjUpdateTagItems". The answering part type releases
// the configuration's block (Mem_DeAlloc) when there is one, stores a new one
// (Mem_Alloc) and fills it from the tag items under ptTagItemOwner, creating
// each missing one with its default.
struct MagicObjUpdateTagItemsRequest {
    QTask* ptTagItemOwner;
    MagicObjConfig* ptConfig;
};

void MagicObjConfig_Open();
void MagicObjConfig_Close();

QTaskType MagicObjConfig_GetQTaskType();
ParameterEnumList* MagicObjConfig_GetTaskTypeEnumList();
QTaskEvent MagicObjConfig_GetUpdateTagItemsQTaskEvent();

// A type entry under the name (at most 16 characters compared and copied),
// replacing the entry of that name; null for an empty name or a full table.
MagicObjType* MagicObjConfig_AllocMagicObj(const char* name, const char* model, int32_t taskType, void* parameters);
// Whether the type id is the value of a script constant the task-type list
// offers: only those part types are made from configurations.
int32_t MagicObjConfig_IsListedTaskType(int32_t taskType);
