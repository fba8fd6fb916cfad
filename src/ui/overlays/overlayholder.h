// Overlay holder: a level object that shows a view overlay under the game
// screen's viewport while its visible expression holds, and may set the
// infrared tint by a second expression.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "level/levelexpression.h"
#include "level/parameterenumlist.h"

enum : int32_t { OVERLAY_BINOCULAR = 0, OVERLAY_ZOOM = 1, OVERLAY_SNIPER = 2, OVERLAY_LASERDESIGNATOR = 3 };
constexpr int32_t OVERLAYHOLDER_TYPES = 4;

struct OverlayHolder {
    QTask tQTask;
    QReference* ptOverlay;  // null: none made yet
    LevelExpression tVisible;
    LevelExpression tInfrared;
    uint8_t isShowDistance;
    int32_t nVisible;
    int32_t eOverlayType;
};

void OverlayHolder_Open();
void OverlayHolder_Close();
QTaskType OverlayHolder_GetQTaskType();

void* OverlayHolder_CreateHandler(QTask* task, void* context);
void* OverlayHolder_RunHandler(QTask* task);
void* OverlayHolder_DeleteHandler(QTask* task);
void* OverlayHolder_GetParameterListHandler(QTask* task, void* context);
void* OverlayHolder_UpdateInternalDataHandler(QTask* task, void* context);
void* OverlayHolder_RemoveHandler(QTask* task, void* context);
void OverlayHolder_DisableOverlay(OverlayHolder* holder);
