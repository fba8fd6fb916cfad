// The sky task: a world object whose enter event asks the sky to draw itself
// with a height displacement and a rotation of the sky model.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "world/dyncubeobj.h"

struct World;

// Kept on its world's manual list, so it begins with a world object's fields.
struct SkyTask {
    DynCubeObj tDynCubeObj;
    World* ptWorld;  // the world it registered in
    float fGammaRotation;  // about the vertical axis, radians
    float fZDisplacement;
};

void SkyQTask_Open();
void SkyQTask_Close();
QTaskType SkyQTask_GetQTaskType();

void* SkyQTask_CreateHandler(QTask* task, void* context);
void* SkyQTask_DeleteHandler(QTask* task);
void* SkyQTask_EnterHandler(QTask* task, void* context);
