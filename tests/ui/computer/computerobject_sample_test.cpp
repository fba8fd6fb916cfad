// The map computer's objects in the sample mission on a dedicated server: a
// spawn point turned toward its objective's marker, a vehicle's box by zoom
// level, and a marker drawing the rigid object it names on the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/sample_game_fixture.h"
#include "common/view_camera.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "humans/player/humanplayer.h"
#include "models/modelobj.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "multiplayer/spawnpoint.h"
#include "objects/scamera.h"
#include "presentation/display.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "presentation/strip_recorder.h"
#include "script/script.h"
#include "ui/computer/computerhilight.h"
#include "ui/computer/computerobject.h"
#include "ui/computer/map_fixture.h"
#include "world/dyncubeobj.h"
#include "world/gamefunctions.h"
#include "world/qcamera.h"
#include "world/qobj.h"

namespace {

using striptest::gStrips;

// Each test here runs against the sample mission loaded by the base fixture. SetUp also sets a 640
// x 480 display and a map camera at 921600 units above the origin with zoom 1. TearDown puts the
// script's zoom level back to 0 because the tests change it through the script. It frees the view
// camera before it clears the display mode.
class SampleMapTest : public vaq2test::SampleGameFixture {
protected:
    void SetUp() override {
        SampleGameFixture::SetUp();
        DisplayMode mode{};
        // At 640 x 480 the projected centre is (320, 240) and half the width is 320 pixels, which
        // is the scale the third test's expected x uses.
        mode.nWidth = 640;
        mode.nHeight = 480;
        Display_SetActiveModeForTest(&mode);
        view_ = std::make_unique<vaq2test::ViewCamera>();
        QCamera_Clear(&camera_);
        camera_.mOrientation = Real32x9{1, 0, 0, 0, -1, 0, 0, 0, -1, 0};
        // The third test's depth is this height less the ground's height, so a point on ground at
        // height 0 lies 921600 units deep.
        camera_.vPosition = Real64x3{0.0, 0.0, 921600.0};
        camera_.fZoom = 1.0f;
    }
    void TearDown() override {
        Script_ParseLineInt32("Computer_nZoomLevel = 0");
        view_.reset();
        Display_SetActiveModeForTest(nullptr);
        SampleGameFixture::TearDown();
    }
    // Each call builds a fresh draw record from the map camera, so a draw never sees the previous
    // draw's marker, position or title.
    ComputerObjectInfo Record() const { return maptest::CameraRecord(camera_); }
    static ComputerHilight* NewMarker(const char* ids, int32_t objective) {
        // The marker is a new ComputerHilight task under the level's dynamic task; the id string
        // and objective number go to the map fixture's setup.
        QTask* task = QTask_NewFn(Level_GetDynamicQTask(), ComputerHilight_GetQTaskType(), nullptr);
        return maptest::SetUpMarker(task, ids, objective);
    }

    QCamera camera_{};
    std::unique_ptr<vaq2test::ViewCamera> view_;
};

TEST_F(SampleMapTest, ASpawnPointFacesThePositionItsObjectivesMarkerReports) {
    // The bomb objective's marker names its bomb area (id 70, at (-20 m, 0)).
    NewMarker("70", 1);
    Real64x3 target{}, further{};
    ASSERT_EQ(ComputerHilight_GetEnumObjectivePos(&target, &further, 1), 1);
    // At 4096 units a metre, -20 m is -81920.
    EXPECT_DOUBLE_EQ(target.x, -81920.0);
    QTask* area = Level_GetQTaskFromLevelQTaskID(301);
    ASSERT_NE(area, nullptr);
    // The spawn point under test is the first child of level task 301.
    QTask* point = QTask_GetFirstChild(area);
    ASSERT_NE(point, nullptr);
    SpawnPoint_PointTowardsObjective(point);
    Real64x3 at{};
    float gamma = 0.0f;
    SpawnPoint_GetPositionAndOrientation(&at, &gamma, point);
    // Gamma 0 faces +y, a quarter turn less faces +x.
    const double dx = target.x - at.x, dy = target.y - at.y, length = std::hypot(dx, dy);
    EXPECT_NEAR(-std::sin(gamma), dx / length, 1e-4);
    EXPECT_NEAR(std::cos(gamma), dy / length, 1e-4);
}

TEST_F(SampleMapTest, VehiclesShowAYellowBoxOnlyAtZoomLevelsOneAndTwo) {
    const QTaskList* vehicles = GameFunctions_GetVehicleQTaskList();
    QTask* vehicle = nullptr;
    // The loop stops at the first vehicle registered as a dynamic cube; the `!vehicle` term ends
    // it once one is found.
    for (uint32_t i = 0; i < QTaskList_GetCount(vehicles) && !vehicle; ++i)
        if (DynCubeObj_IsRegistered(QTaskList_Get(vehicles, i))) vehicle = QTaskList_Get(vehicles, i);
    ASSERT_NE(vehicle, nullptr);
    striptest::StripRecorder recorder;
    const QTaskEvent event = ComputerObject_GetDrawComputerObjectQTaskEvent();
    for (int32_t zoom = 0; zoom <= 3; ++zoom) {
        Script_ParseLineInt32(("Computer_nZoomLevel = " + std::to_string(zoom)).c_str());
        ComputerObjectInfo info = Record();
        // Cleared before each draw so the count belongs to this zoom level alone.
        gStrips.clear();
        QTask_TriggerQTaskEvent(vehicle, event, &info);
        const bool shown = zoom == 1 || zoom == 2;
        // Zoom levels 1 and 2 give the box's four sides; levels 0 and 3 give nothing.
        EXPECT_EQ(gStrips.size(), shown ? 4u : 0u) << zoom;
        if (!shown) continue;
        EXPECT_EQ(info.eMarker, COMPUTEROBJECT_MARKER_BOX);
        EXPECT_EQ(info.eMarkerColor, 1);
        // Colour 1 is yellow at full intensity: 255 on a scale where 128 is full.
        EXPECT_FLOAT_EQ(gStrips[0].atVertex[0].fGreen, 255.0f / 128.0f);
    }
}

// The marker writes its look, the rigid object its place: the sprite lands
// on the ground under the object, and the label shows at zoom level 1.
TEST_F(SampleMapTest, AMarkerDrawsTheRigidObjectItNamesWithItsLook) {
    QTask* object = Level_GetQTaskFromLevelQTaskID(6);  // a box at (-20 m, 18 m)
    ASSERT_NE(object, nullptr);
    QSprite sprite{};
    // A 16 x 8 sprite; half its width (8 pixels) is subtracted from the expected left edge below.
    QSprite_Alloc(&sprite, 1, 0, 16, 8, 0, 1, 0);
    QSprite_InitFrame(&sprite, 0, 0, 16, 8, 0, 0, 16, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    ComputerHilight* m = NewMarker("6", -1);
    m->ptSprite = &sprite;
    m->isVisible = 1;
    m->eMarker = COMPUTEROBJECT_MARKER_BOX;
    m->eMarkerColor = 2;
    std::strcpy(m->zTitle, "MAP_BOX");
    Script_ParseLineInt32("Computer_nZoomLevel = 1");
    striptest::StripRecorder recorder;
    ComputerObjectInfo info = Record();
    QTask_TriggerQTaskEvent(&m->tQTask, ComputerObject_GetDrawComputerObjectQTaskEvent(), &info);
    // The record points at the object's own position rather than a copy of it.
    EXPECT_EQ(info.ptPos, &QObj_Get(object)->vPosition);
    EXPECT_STREQ(info.pzTitle, "MAP_BOX");
    ASSERT_EQ(gStrips.size(), 5u);  // the sprite, then the box's four sides
    Real64x3 ground{};
    ComputerObject_SnapToObject(&info, &ground);
    // The ground point must lie between 409600 units (100 m) below and 2048000 units (500 m) above
    // the object's height.
    EXPECT_LT(ground.z, QObj_Get(object)->vPosition.z + 2048000.0);
    EXPECT_GT(ground.z, QObj_Get(object)->vPosition.z - 409600.0);  // it hit something
    const double depth = camera_.vPosition.z - ground.z;
    // Expected x is 320 + x * 320 / depth - 8. For the box at -81920 with ground near 0, that is
    // 320 - 28.44 - 8 = 283.56.
    EXPECT_NEAR(gStrips[0].atVertex[0].fX, 320.0 + QObj_Get(object)->vPosition.x * 320.0 / depth - 8.0, 0.01);
    QSprite_DeAlloc(&sprite);
}

// A player of the defending team sees the security cameras' cones above zoom
// level 0; the attackers never do.
TEST_F(SampleMapTest, LensesAreDrawnOnlyForTheDefendingTeamAboveZoomZero) {
    QTaskList* lenses = SCamera_SCameraLensGetQTaskList();
    ASSERT_GT(QTaskList_GetCount(lenses), 0u);
    SCameraLens* lens = SCameraLens_Get(QTaskList_Get(lenses, 0));
    ModelObjCreateRecord record{};
    record.ptWorld = GameState_GetWorld();
    const Real64x3 at{0.0, 0.0, 0.0};
    QTask* player = HumanPlayer_New(Level_GetDynamicQTask(), &at, 0.0f, nullptr, 0, &record);
    ASSERT_EQ(HumanPlayer_GetQTask(), player);
    NetworkClientParams params{};
    params.nNetworkID = 7;
    params.zName = "Local";
    params.zSideName = "";
    // The client with network id 7 is made the local one by holding a reference to the player; its
    // nTeam then picks the side in each case.
    NetworkClient* local = Client_New(NetManager_GetQTask(), &params);
    ASSERT_NE(local, nullptr);
    local->ptHuman = QTask_NewQTaskRef(player);
    QTask* map = ComputerObject_New(Level_GetDynamicQTask());
    ComputerObject_SetDrawFlags(map, COMPUTEROBJECT_DRAW_ALL);
    const int32_t defending = NetMission_GetDefendingTeam();
    const struct {
        int32_t team, zoom;
        bool shown;
    } cases[] = {{defending, 1, true}, {defending, 3, true}, {defending, 0, false}, {1 - defending, 2, false}};
    for (const auto& c : cases) {
        local->nTeam = c.team;
        Script_ParseLineInt32(("Computer_nZoomLevel = " + std::to_string(c.zoom)).c_str());
        // The flag is set again each round, so a 0 after drawing shows that this round's draw sent
        // the cone event.
        lens->isShowConeThisFrame = 1;  // the cone event clears it
        QTask_TriggerQTaskEventNoContext(map, Screen_GetDrawQTaskEvent());
        EXPECT_EQ(lens->isShowConeThisFrame, c.shown ? 0 : 1) << c.team << " " << c.zoom;
    }
    QTask_Delete(map);
}

}  // namespace
