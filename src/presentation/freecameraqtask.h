// The free camera: while switched on, it sets its engine camera from its own
// pose each tick with priority 100.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/camqtask.h"

struct QCamera;

constexpr float FREECAMERA_PRIORITY = 100.0f;

struct FreeCameraQTask {
    QTask tQTask;
    CamQTaskPose tPose;
    int32_t nWord;  // 1, not read
    uint8_t isOn;   // nothing in this program switches it on
    QCamera* ptCamera;
};

void FreeCameraQTask_Open();
void FreeCameraQTask_Close();
QTaskType FreeCameraQTask_GetQTaskType();
QTask* FreeCameraQTask_New(QTask* parent, QCamera* camera);

void* FreeCameraQTask_RunHandler(QTask* task);
void* FreeCameraQTask_DeleteHandler(QTask* task);
