// Buildings as level files place them: a sector object whose model's attach
// points become its rooms, set by a position, an orientation and a model
// name, with the colour of the light inside.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "world/buildings/sectorobject.h"

constexpr int32_t BUILDING_NAME_SIZE = 16;
constexpr int32_t BUILDING_PARAMETERS = 4;
// The cube-tree selector buildings register with.
constexpr int32_t BUILDING_REGISTRATION_CLASS = 8;

struct Building {
    SectorObject tSectorObject;
    Real32x9 mOrientation;  // "Orientation"
    char zModel[BUILDING_NAME_SIZE];  // "Model"
    Real64x3 vPosition;  // "Position"
};

inline Building* Building_Get(QTask* task) { return reinterpret_cast<Building*>(task); }

void Building_Open();
void Building_Close();
QTaskType Building_GetQTaskType();

void* Building_CreateHandler(QTask* task, void* context);
void* Building_DeleteHandler(QTask* task);
void* Building_GetParameterListHandler(QTask* task, void* context);
void* Building_UpdateInternalDataHandler(QTask* task, void* context);
void* Building_UpdateInternalDataAfterLoadHandler(QTask* task);
void* Building_RemoveHandler(QTask* task, void* context);
void* Building_RegisterHandler(QTask* task, void* context);
void* Building_UpdateAttachmentHandler(QTask* task);
