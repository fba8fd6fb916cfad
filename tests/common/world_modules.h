// The modules beneath the world, opened in their order and closed in reverse:
// script language, task system, call queue, object bases, camera, cube
// objects and the world. Shared by the world and stream tests, the world
// benchmarks and the fuzz targets that place bodies.
#pragma once

#include "foundation/callqueue.h"
#include "foundation/qtask.h"
#include "script/script.h"
#include "world/dyncubeobj.h"
#include "world/qcamera.h"
#include "world/qobj.h"
#include "world/world.h"

namespace vaq2test {

inline void OpenWorldModules() {
    Script_Open();
    QTask_Open();
    CallQueue_Open();
    QObj_Open();
    QCamera_Open();
    DynCubeObj_Open();
    World_Open();
}

inline void CloseWorldModules() {
    World_Close();
    DynCubeObj_Close();
    QCamera_Close();
    QObj_Close();
    QTask_Close();
    Script_Close();
}

}  // namespace vaq2test
