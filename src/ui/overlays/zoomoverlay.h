// Zoom overlay: the overlay type of a plain zoom. It carries a sprite file
// name from the Zoom fire type's tag items and draws nothing.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t ZOOMOVERLAY_NAME_SIZE = 256;

struct ZoomOverlay {
    QTask tQTask;
    char zSpriteFilename[ZOOMOVERLAY_NAME_SIZE];
};

void ZoomOverlay_Open();
void ZoomOverlay_Close();
QTaskType ZoomOverlay_GetQTaskType();

void* ZoomOverlay_CreateHandler(QTask* task, void* context);
// Type level; context a WeaponTypeCreateParametersContext.
void* ZoomOverlay_CreateParameterHandler(QTask* task, void* context);
void* ZoomOverlay_StatusDisplayHandler(QTask* task, void* context);
