// Player camera.
#pragma once
#include "foundation/qtask.h"

struct QCamera;

void HumanCamera_Open();
void HumanCamera_Close();

QTask* HumanCamera_New(QTask* parent, QCamera* camera);
void HumanCamera_SetHumanQTask(QTask* camera, QTask* human);
// The humans the camera may follow.
void HumanCamera_RegisterHumanInCameraList(QTask* human);
void HumanCamera_RemoveHumanFromCameraList(QTask* human);
