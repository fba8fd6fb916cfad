// A world with the draw traversal's modules open, a camera at the origin
// looking along +y (view x = world x, view y = world z, depth = world y) and
// a test object type whose Enter calls are counted.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "common/world_modules.h"
#include "foundation/callqueue.h"
#include "presentation/cubeocclusion.h"
#include "presentation/dyncubelight.h"
#include "presentation/hazinglayers.h"
#include "presentation/lightsource.h"
#include "presentation/qcube.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"
#include "presentation/viewport.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace drawtest {

// Per-object record for the counted type, registered with sizeof(Counted); the handlers below cast
// a QTask pointer straight to Counted, so tDynCubeObj must stay the first member for the counters
// to land past the object's own data.
struct Counted {
    DynCubeObj tDynCubeObj;
    int32_t nEnter;
    int32_t nCameraCube;
};

// Every counted object's Enter in call order; cleared in SetUp, so within one test it lists the
// draw's Enter order and can be compared with an expected sequence.
inline std::vector<QTask*> gEntered;

inline void* CountedEnter(QTask* task, void* /*context*/) {
    ++reinterpret_cast<Counted*>(task)->nEnter;
    gEntered.push_back(task);
    return nullptr;
}
// One handler serves both Enter- and LeaveCameraCube, so one draw that sends both adds 2 to
// nCameraCube.
inline void* CountedCameraCube(QTask* task, void* /*context*/) {
    ++reinterpret_cast<Counted*>(task)->nCameraCube;
    return nullptr;
}

class DrawFixture : public testing::Test {
protected:
    // Modules are opened before the type and world are made, and TearDown closes them in the
    // reverse order; the counted type derives from DynCubeObj's type, so only the three linked
    // events behave differently.
    void SetUp() override {
        gEntered.clear();
        RenderMode_Open();
        TransContext_Open();
        vaq2test::OpenWorldModules();
        Lightsource_Open();
        CubeOcclusion_Open();
        Viewport_Open();
        QCube_Open();
        Hazinglayers_Open();
        DynCubeLight_Open();
        type_ = QTask_NewQTaskType("CountedDynCubeObj", sizeof(Counted), DynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(type_, QTASK_EVENT_ENTER, CountedEnter);
        QTask_LinkQTaskEventHandlerFn(type_, QTASK_EVENT_ENTER_CAMERA_CUBE, CountedCameraCube);
        QTask_LinkQTaskEventHandlerFn(type_, QTASK_EVENT_LEAVE_CAMERA_CUBE, CountedCameraCube);
        world_ = World_New(20000);
        World_ptActiveWorld = world_;
        QCube_SetDynCubeDetailLevel(QCUBE_DEFAULT_DETAIL_LEVEL);
        // The cube hash is allocated after the detail level is set; the camera then sits at the
        // origin at zoom 1.
        QCube_AllocHashCubeData();
        LookAlongY(Real64x3{0, 0, 0}, 1.0f);
    }
    void TearDown() override {
        // Each placed object leaves the world before its task is deleted.
        for (QTask* t : objects_) {
            World_RemoveDynCubeObj(world_, t);
            QTask_Delete(t);
        }
        // Tests may point these at their own buffers or at locals, so they are cleared before
        // World_Delete sees the world.
        world_->ptCubeTree = world_->ptCubeMesh = nullptr;
        world_->ptFlatWater = nullptr;
        World_ptActiveWorld = nullptr;
        World_Delete(world_);
        QTask_DeleteQTaskType(type_);
        DynCubeLight_Close();
        Hazinglayers_Close();
        QCube_Close();
        Viewport_Close();
        CubeOcclusion_Close();
        Lightsource_Close();
        vaq2test::CloseWorldModules();
        TransContext_Close();
        RenderMode_Close();
        // Tests set this flag directly and no module close resets it, so it is cleared here to
        // keep the next test renderer-free.
        QCube_isTerrainRendererAttached = 0;
    }

    // Writes the global active context: a camera matrix that swaps y and z, the given position and
    // zoom, a derived scale equal to the zoom, and isDraw on so World_Draw does more than reset.
    static void LookAlongY(Real64x3 at, float zoom) {
        TransContext& t = TransContext_tActiveTransContext;
        t.mCamera = Real32x9{1, 0, 0, 0, 0, 1, 0, 1, 0, 0};
        t.vCamera = at;
        t.fZoom = zoom;
        t.fDerivedScale = zoom;
        t.isDraw = 1;
    }
    // Looking up +z (view x = world x, view y = world y).
    static void LookAlongZ(Real64x3 at, float zoom) {
        // Keeps LookAlongY's position, zoom and draw flag and replaces only the matrix with the
        // identity.
        LookAlongY(at, zoom);
        TransContext_tActiveTransContext.mCamera = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    }

    // A counted object of radius 1 in the world.
    QTask* Place(Real64x3 at, float radius = 1.0f) {
        // Each object is recorded in objects_ so TearDown removes and deletes it.
        QTask* t = QTask_NewFn(nullptr, type_, nullptr);
        World_InitDynCubeObj(t);
        World_RegisterDynCubeObjFirstTimeRadius(world_, t, &at, radius, DYNCUBEOBJ_REGISTRATION_CLASS);
        objects_.push_back(t);
        return t;
    }
    static int32_t Entered(QTask* t) { return reinterpret_cast<Counted*>(t)->nEnter; }
    static int32_t CameraCubeCalls(QTask* t) { return reinterpret_cast<Counted*>(t)->nCameraCube; }

    QTaskType type_ = QTASK_TYPE_UNDEFINED;
    World* world_ = nullptr;
    std::vector<QTask*> objects_;
};

}  // namespace drawtest
