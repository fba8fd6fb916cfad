// The map computer's object drawing in tests: the start-up chain open, a map
// camera looking straight down from 300 m above the origin with a view tangent
// of 1, a 640 x 480 display, a level to place markers in, the flow's ticks
// and the zoom level set by the test, warnings kept, and
// the strips drawn recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/test_clock.h"
#include "common/view_camera.h"
#include "foundation/ldebug.h"
#include "foundation/qtask.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/display.h"
#include "presentation/screen.h"
#include "presentation/strip_recorder.h"
#include "presentation/uilink.h"
#include "script/script.h"
#include "ui/computer/computerhilight.h"
#include "ui/computer/computerobject.h"
#include "world/qcamera.h"

namespace maptest {

constexpr double kCameraZ = 1228800.0;
// Where a point at height 0 lands once snapped: 100 m lower, nothing being hit.
constexpr double kGroundDepth = kCameraZ + COMPUTEROBJECT_SNAP_BELOW;

inline QCamera gCamera;
using vaq2test::gTicks;
inline std::vector<std::string> gWarnings;

inline void KeepWarning(const char* text) { gWarnings.emplace_back(text ? text : ""); }

// "UpdateInternalData" as an edit sends it.
inline void SendUpdate(QTask* task) {
    int32_t notLoading = 0;
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
}
// A marker task given the ids it names and its objective, then updated.
inline ComputerHilight* SetUpMarker(QTask* task, const char* ids, int32_t objective) {
    ComputerHilight* m = ComputerHilight_Get(task);
    std::snprintf(m->zTaskID, sizeof m->zTaskID, "%s", ids);
    m->nObjective = objective;
    SendUpdate(task);
    return m;
}
// A record as a draw pass sets it up for the camera.
inline ComputerObjectInfo CameraRecord(const QCamera& camera) {
    ComputerObjectInfo info{};
    info.ptCameraPos = &camera.vPosition;
    info.ptCameraOrientation = &camera.mOrientation;
    info.vZoom = camera.fZoom;
    info.eMarker = COMPUTEROBJECT_MARKER_NONE;
    info.eMarkerColor = -1;
    return info;
}

inline constexpr GameViewTable kMapGame = {.pfGetQCamera = [] { return &gCamera; }};

// Screen x and y of a camera-space point as the map projects it (640 x 480).
inline float ScreenX(double x, double depth) { return static_cast<float>(320.0 + x * 320.0 / depth); }
inline float ScreenY(double y, double depth) { return static_cast<float>(240.0 + y * 320.0 / depth); }

class MapTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        view_ = std::make_unique<vaq2test::ViewCamera>();
        gTicks = 0;
        gWarnings.clear();
        LDebug_SetWarning(KeepWarning);
        FlowClock_InstallTable(&vaq2test::kTickClock);
        QCamera_Clear(&gCamera);
        // Looking down: camera x is world x, camera y is world -y, depth is height below.
        gCamera.mOrientation = Real32x9{1, 0, 0, 0, -1, 0, 0, 0, -1, 0};
        gCamera.vPosition = Real64x3{0.0, 0.0, kCameraZ};
        gCamera.fZoom = 1.0f;
        GameState_InstallViewTable(&kMapGame);
        oldMode_ = GameState_GetGameMode();
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        DisplayMode mode{};
        mode.nWidth = 640;
        mode.nHeight = 480;
        Display_SetActiveModeForTest(&mode);
        SetZoom(1);
        level_ = Level_New(nullptr);
        dynamic_ = QTask_NewFn(level_, Level_GetDynamicQTaskType(), nullptr);
        holder_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        QTask_Delete(holder_);
        QTask_Delete(level_);
        SetZoom(0);
        Display_SetActiveModeForTest(nullptr);
        GameState_SetGameMode(oldMode_);
        GameState_InstallViewTable(nullptr);
        FlowClock_InstallTable(nullptr);
        LDebug_SetWarning(nullptr);
        view_.reset();
        ChainFixture::TearDown();
    }

    static void SetZoom(int32_t level) {
        const std::string line = "Computer_nZoomLevel = " + std::to_string(level);
        Script_ParseLineInt32(line.c_str());
    }
    // "UpdateInternalData" as an edit sends it.
    static void Update(QTask* task) { SendUpdate(task); }
    QTask* WithId(QTaskType type, int32_t id) {
        QTask* task = QTask_NewFn(dynamic_, type, nullptr);
        if (id >= 0) Level_DefineQTaskID(id, task);
        return task;
    }
    ComputerHilight* Marker(const char* ids = "", int32_t objective = -1, int32_t id = -1) {
        return SetUpMarker(WithId(ComputerHilight_GetQTaskType(), id), ids, objective);
    }
    // One draw pass of a map page's drawing task with these groups.
    void DrawPass(int32_t flags) {
        QTask* task = ComputerObject_New(holder_);
        ASSERT_NE(task, nullptr);
        ComputerObject_SetDrawFlags(task, flags);
        QTask_TriggerQTaskEventNoContext(task, Screen_GetDrawQTaskEvent());
        QTask_Delete(task);
    }
    // A record as a draw pass sets it up.
    static ComputerObjectInfo Record() { return CameraRecord(gCamera); }

    QTask* level_ = nullptr;
    QTask* dynamic_ = nullptr;
    QTask* holder_ = nullptr;
    int32_t oldMode_ = 0;
    std::unique_ptr<vaq2test::ViewCamera> view_;
};

}  // namespace maptest
