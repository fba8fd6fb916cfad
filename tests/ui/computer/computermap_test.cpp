// The map computer's satellite map: zoom, double clicks, the limit, gliding,
// following, remote mines and the camera kept across openings.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/tasklist.h"
#include "presentation/viewportqtask.h"
#include "script/script.h"
#include "ui/computer/computermap.h"
#include "ui/computer/page_fixture.h"
#include "ui/menu/gamescreen.h"
#include "weapons/mine.h"
#include "world/qobj.h"

namespace {

// Bits written into input port 0's current input. Holding a bit across ticks requests zoom in or
// zoom out.
constexpr uint64_t kZoomIn = 0x2000000;
constexpr uint64_t kZoomOut = 0x4000000;

// Fixture that builds a game screen whose viewport is clipped to 640 x 480, clears the zoom and
// puts the camera at the origin at map height before it creates the map. The map then registers
// itself as the current one.
class MapTest : public pagetest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        screen_ = GameScreen_New(holder_);
        ASSERT_NE(screen_, nullptr);
        QTask* viewport = GameScreen_GetViewportQTask(screen_);
        ASSERT_NE(viewport, nullptr);
        // With a 640 x 480 clip rectangle the centre is (320, 240), which is where Centre() puts
        // the pointer and where zooming recentres it.
        reinterpret_cast<ViewportQTask*>(viewport)->tClipRect = RenderRect{0.0f, 0.0f, 640.0f, 480.0f};
        // The zoom and camera are set before ComputerMap_New because they are kept outside the map
        // and carried across openings, as the last test shows.
        ComputerMap_ClearZoomLevel();
        const Real64x3 origin{0.0, 0.0, COMPUTERMAP_HEIGHT};
        ComputerMap_SetCameraPos(&origin);
        Centre();
        map_ = ComputerMap_New(holder_);
        ASSERT_NE(map_, nullptr);
        ASSERT_EQ(ComputerMap_GetComputerMap(), map_);
        LeaveItems();
    }
    void TearDown() override {
        // Some tests delete map_ themselves and clear or replace it, so TearDown deletes it only
        // when it is still set.
        if (map_) QTask_Delete(map_);
        map_ = nullptr;
        PageTest::TearDown();
    }
    ComputerMap* Map() { return reinterpret_cast<ComputerMap*>(map_); }
    static void Centre() {
        Menu().vPointerX = 320.0f;
        Menu().vPointerY = 240.0f;
    }
    // One tick with the menu's pressed bits, cleared afterwards.
    void Tick(int32_t pressed = 0) {
        // The pressed bits are set for exactly one Run and then cleared, so a call with no
        // argument is a tick with nothing pressed.
        Menu().nPressedButtons = pressed;
        Run(map_);
        Menu().nPressedButtons = 0;
    }
    // A task that answers the camera-target event with a position and the
    // follow event with the answer.
    struct Target {
        // tQTask must stay the first member, because the task pointer and the Target pointer are
        // cast into each other.
        QTask tQTask;
        Real64x3 vPosition;
        uint8_t isFollowable;
    };
    QTask* NewTarget(const Real64x3& at, bool isFollowable) {
        // The type is registered once per fixture, on the first call. Its camera-target handler
        // copies vPosition out, and its follow handler writes isFollowable into the byte that the
        // map passes in.
        if (targetType_ == QTASK_TYPE_UNDEFINED) {
            targetType_ = QTask_NewQTaskType("MapTarget", sizeof(Target), QTask_GetBaseQTaskType(), 0);
            QTask_LinkQTaskEventHandlerFn(targetType_, QTASK_EVENT_GET_CAMERA_TARGET, [](QTask* t, void* c) -> void* {
                static_cast<CameraTargetInfo*>(c)->vPosition = reinterpret_cast<Target*>(t)->vPosition;
                return nullptr;
            });
            QTask_LinkQTaskEventHandlerFn(targetType_, ComputerMap_GetFollowQTaskEvent(), [](QTask* t, void* c) -> void* {
                *static_cast<uint8_t*>(c) = reinterpret_cast<Target*>(t)->isFollowable;
                return nullptr;
            });
        }
        auto* t = reinterpret_cast<Target*>(QTask_NewFn(holder_, targetType_, nullptr));
        t->vPosition = at;
        t->isFollowable = isFollowable ? 1 : 0;
        return &t->tQTask;
    }

    QTask* screen_ = nullptr;
    QTask* map_ = nullptr;
    QTaskType targetType_ = QTASK_TYPE_UNDEFINED;
};

// nSelectClickTicks is reset in each round so that the previous round's click cannot pair up with
// this one. With a gap of 12, the second click comes 12 ticks after the first, counting the 11
// empty ticks in between, and zooms in. A gap of 13 does not zoom, and a gap of 1, on back-to-back
// ticks, does.
TEST_F(MapTest, TwoSelectClicksWithin12TicksZoomAndThirteenApartDoNot) {
    for (const int32_t gap : {12, 13, 1}) {
        ComputerMap_ClearZoomLevel();
        Map()->nSelectClickTicks = 0;
        Tick(MENUITEM_INPUT_SELECT);
        for (int32_t i = 1; i < gap; ++i) Tick();
        Tick(MENUITEM_INPUT_SELECT);
        EXPECT_EQ(ComputerMap_GetZoomLevel(), gap <= 12 ? 1 : 0) << gap << " ticks apart";
    }
    // The alternate button zooms out the same way.
    Tick(MENUITEM_INPUT_SELECT2);
    Tick(MENUITEM_INPUT_SELECT2);
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 0);
}

TEST_F(MapTest, ZoomInAtLevel3KeepsTheLevelButRecentresAndPicksAndZoomOutAt0DoesNothing) {
    // Holding zoom-in raises the level by one each tick, and each step plays one sound, so after
    // three ticks the level, the script variable and the sound count are all 3.
    InputPort_atInputPort[0].tInput.uiCurrent = kZoomIn;
    for (int32_t i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 3);
    EXPECT_EQ(Script_ParseLineInt32("Computer_nZoomLevel"), 3);
    EXPECT_EQ(ComputerPage_GetSoundCount(), 3);
    EXPECT_EQ(LastSound(), "mapcomp_03");
    Menu().vPointerX = 100.0f;
    Menu().vPointerY = 50.0f;
    // At level 3 a zoom-in changes neither the level nor the sound count. It still moves the
    // pointer back to (320, 240) and stores where the pointer was, (100, 50), as the lock point.
    Tick();
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 3);
    EXPECT_EQ(ComputerPage_GetSoundCount(), 3) << "no zoom sound at the last level";
    EXPECT_FLOAT_EQ(Menu().vPointerX, 320.0f);
    EXPECT_FLOAT_EQ(Menu().vPointerY, 240.0f);
    EXPECT_FLOAT_EQ(Map()->vLockX, 100.0f) << "the pick is at the pointer";
    EXPECT_FLOAT_EQ(Map()->vLockY, 50.0f);

    ComputerMap_ClearZoomLevel();
    InputPort_atInputPort[0].tInput.uiCurrent = kZoomOut;
    Menu().vPointerX = 100.0f;
    Tick();
    // At level 0 a zoom-out changes nothing, not even the pointer's position.
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 0);
    EXPECT_EQ(ComputerPage_GetSoundCount(), 3);
    EXPECT_FLOAT_EQ(Menu().vPointerX, 100.0f);
}

TEST_F(MapTest, TheViewTangentApproachesTheNewLevelByThirdsAndNeverReachesIt) {
    EXPECT_FLOAT_EQ(Map()->vFOV, 1.0f);
    InputPort_atInputPort[0].tInput.uiCurrent = kZoomIn;
    Tick();
    InputPort_atInputPort[0].tInput.uiCurrent = 0;
    // tan(0.2617994) is about 0.268. Each tick closes a third of the remaining gap: 1 gives about
    // 0.756, then about 0.593, and so on, always staying above the target.
    const float target = std::tan(0.2617994f);
    float expected = 1.0f + (target - 1.0f) / 3.0f;
    EXPECT_FLOAT_EQ(Map()->vFOV, expected);
    for (int32_t i = 0; i < 10; ++i) {
        Tick();
        expected = expected + (target - expected) / 3.0f;
        EXPECT_FLOAT_EQ(Map()->vFOV, expected);
        EXPECT_GT(Map()->vFOV, target);
    }
}

TEST_F(MapTest, TheLimitKeepsTheCameraInItsSquareAndRefusesAGlideOutside) {
    QTask* limit = NewLimit(Real64x3{409600.0, 0.0, 0.0}, 100.0f);  // a square of 409600 units
    struct Case {
        double x, y;
        int32_t isInside;
    };
    // The cases show a half-side of 204800 around (409600, 0) with edges that count as inside. The
    // corner (614400, -204800) passes, while 614400.5 or 204801 fails, and so does the origin.
    for (const Case c : {Case{409600.0, 0.0, 1}, Case{614400.0, -204800.0, 1}, Case{614400.5, 0.0, 0},
                         Case{409600.0, 204801.0, 0}, Case{0.0, 0.0, 0}}) {
        const Real64x3 p{c.x, c.y, 123.0};
        EXPECT_EQ(ComputerMap_CheckCameraPosAgainstLimit(map_, &p), c.isInside) << c.x << ", " << c.y;
    }
    const Real64x3 far{1.0e7, -1.0e7, 5.0};
    ComputerMap_SetCameraPos(&far);
    // One tick pulls a camera that is far outside onto the nearest corner of the square. Only x
    // and y are clamped, never z.
    Tick();
    EXPECT_DOUBLE_EQ(ComputerMap_GetCameraPos()->x, 614400.0);
    EXPECT_DOUBLE_EQ(ComputerMap_GetCameraPos()->y, -204800.0);
    EXPECT_DOUBLE_EQ(ComputerMap_GetCameraPos()->z, 5.0) << "the height is the terrain's business";
    // Without a limit every point passes.
    QTask_Delete(limit);
    // With the limit deleted, even the far point is accepted.
    EXPECT_EQ(ComputerMap_CheckCameraPosAgainstLimit(map_, &far), 1);
}

TEST_F(MapTest, AZoomingPickOnTheGroundGlidesThereUnlessTheLimitRefusesIt) {
    pagetest::gWorld = world_;
    NewRigidParent("crate");  // 1 m wide at the origin, under the camera
    // A square whose left edge runs under the camera.
    NewLimit(Real64x3{4096.0, 0.0, 0.0}, 2.0f);
    Tick();  // the camera record takes the position
    const auto zoomAt = [this](float x) {
        ComputerMap_ClearZoomLevel();
        Menu().vPointerX = x;
        Menu().vPointerY = 240.0f;
        InputPort_atInputPort[0].tInput.uiCurrent = kZoomIn;
        Tick();
        InputPort_atInputPort[0].tInput.uiCurrent = 0;
    };
    // At 319.6 the pick lands on the crate just left of the edge. The pick is refused, so the
    // target keeps its zero height.
    zoomAt(319.6f);  // the crate a quarter metre left of the edge
    EXPECT_EQ(ComputerMap_GetTargetPos()->z, 0.0) << "outside the limit: refused";
    zoomAt(320.0f);
    // The pick at the centre is accepted, and the target becomes the point hit on the crate.
    EXPECT_NEAR(ComputerMap_GetTargetPos()->x, 0.0, 1.0);
    EXPECT_NEAR(ComputerMap_GetTargetPos()->z, 5120.0, 1.0) << "the top of the lamp on the crate";
    EXPECT_EQ(Map()->ptFollowQTaskRef, nullptr) << "a crate is not followed";
}

// Fixture that adds one remote, unarmed mine with a timer of 99, registered in the mine list.
// TearDown takes it out of the list before deleting the task and its type.
class MapMineTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        type_ = QTask_NewQTaskType("MapTestMine", sizeof(Mine), QTask_GetBaseQTaskType(), 0);
        mine_ = QTask_NewFn(holder_, type_, nullptr);
        Mine* m = Mine_Get(mine_);
        QObj_Get(mine_)->vPosition = Real64x3{1000.0, -1000.0, 0.0};  // 0.35 m from the camera's point
        m->isRemoteMine = 1;
        m->isArmed = 0;
        m->nTimeBeforeExplode = 99;
        QTaskList_Register(Mine_GetMineQTaskList(), mine_);
    }
    void TearDown() override {
        QTaskList_Remove(Mine_GetMineQTaskList(), mine_);
        QTask_Delete(mine_);
        QTask_DeleteQTaskType(type_);
        MapTest::TearDown();
    }
    // A click: the drag starts and picks under the pointer.
    void Press() {
        // A click is the mouse button plus the select bit for one tick, followed by one tick with
        // both released.
        Mouse_tMouse.uiButtons = 1;
        Tick(MENUITEM_INPUT_SELECT);
        Mouse_tMouse.uiButtons = 0;
        Tick();
    }
    QTaskType type_ = QTASK_TYPE_UNDEFINED;
    QTask* mine_ = nullptr;
};

TEST_F(MapMineTest, ARemoteMineClickedInSinglePlayerGoesOffNineTicksLater) {
    // A tick is run before the click, and the mine tests do the same each time.
    Tick();
    Press();
    EXPECT_EQ(Mine_Get(mine_)->isArmed, 1);
    // Arming sets the timer to COMPUTERMAP_MINE_TICKS and replaces the 99.
    EXPECT_EQ(Mine_Get(mine_)->nTimeBeforeExplode, COMPUTERMAP_MINE_TICKS);
    EXPECT_EQ(Menu().isDrag, 0) << "the drag ends with the button";
}

TEST_F(MapMineTest, ARemoteMineClickedInANetworkGameStaysAsItIs) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Tick();
    Press();
    // In a multiplayer game the click leaves both the arming and the 99 untouched.
    EXPECT_EQ(Mine_Get(mine_)->isArmed, 0);
    EXPECT_EQ(Mine_Get(mine_)->nTimeBeforeExplode, 99);
}

TEST_F(MapMineTest, AMineThatIsNotRemoteOrTooFarIsLeftAlone) {
    Mine_Get(mine_)->isRemoteMine = 0;
    Tick();
    Press();
    EXPECT_EQ(Mine_Get(mine_)->isArmed, 0);
    Mine_Get(mine_)->isRemoteMine = 1;
    // The mine is remote again but moved to x = 20000, too far from the picked point, so it is not
    // armed.
    QObj_Get(mine_)->vPosition = Real64x3{20000.0, 0.0, 0.0};
    Press();
    EXPECT_EQ(Mine_Get(mine_)->isArmed, 0);
}

TEST_F(MapTest, AFollowedTaskDrawsTheCameraAfterItAndItsDeletionEndsTheFollowing) {
    // A target whose follow handler answers 0 is refused, and the reference stays null.
    QTask* refusing = NewTarget(Real64x3{1.0, 2.0, 3.0}, false);
    ComputerMap_SetFollowQTaskRef(map_, refusing);
    EXPECT_EQ(Map()->ptFollowQTaskRef, nullptr);
    QTask* car = NewTarget(Real64x3{30000.0, -3000.0, 77.0}, true);
    ComputerMap_SetFollowQTaskRef(map_, car);
    ASSERT_NE(Map()->ptFollowQTaskRef, nullptr);
    Tick();
    // One tick glides the camera a third of the way from the origin towards (30000, -3000), which
    // gives (10000, -1000). The target's z of 77 is ignored.
    EXPECT_NEAR(ComputerMap_GetCameraPos()->x, 10000.0, 1e-6);
    EXPECT_NEAR(ComputerMap_GetCameraPos()->y, -1000.0, 1e-6);
    EXPECT_DOUBLE_EQ(ComputerMap_GetCameraPos()->z, COMPUTERMAP_HEIGHT) << "a glide never moves the height";
    QTask_Delete(car);
    // Deleting the followed task clears the reference on the next tick and zeroes the target. The
    // camera then stays where it was and does not keep gliding.
    Tick();
    EXPECT_EQ(Map()->ptFollowQTaskRef, nullptr);
    EXPECT_EQ(ComputerMap_GetTargetPos()->x, 0.0);
    const double x = ComputerMap_GetCameraPos()->x;
    Tick();
    EXPECT_DOUBLE_EQ(ComputerMap_GetCameraPos()->x, x);
}

TEST_F(MapTest, TheCameraAndZoomSurviveReopeningAndAPendingTaskRecentresIt) {
    InputPort_atInputPort[0].tInput.uiCurrent = kZoomIn;
    Tick();
    InputPort_atInputPort[0].tInput.uiCurrent = 0;
    const Real64x3 here{12345.0, 678.0, COMPUTERMAP_HEIGHT};
    ComputerMap_SetCameraPos(&here);
    // Deleting the map clears the current map, but the camera and the zoom stay in place for the
    // next map.
    QTask_Delete(map_);
    EXPECT_EQ(ComputerMap_GetComputerMap(), nullptr);
    map_ = ComputerMap_New(holder_);
    EXPECT_DOUBLE_EQ(ComputerMap_GetCameraPos()->x, 12345.0);
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 1);
    // A reopened map starts with the tangent already at the level-1 value instead of gliding from
    // 1.
    EXPECT_FLOAT_EQ(Map()->vFOV, std::tan(0.2617994f));
    QTask_Delete(map_);
    // A pending task that is gone before the page is made leaves the camera.
    QTask* gone = NewTarget(Real64x3{4096.0, 4096.0, 0.0}, true);
    // A position task that is deleted before the map is made is ignored, and the camera stays at
    // 12345.
    ComputerMap_SetPositionTask(gone);
    QTask_Delete(gone);
    map_ = ComputerMap_New(holder_);
    EXPECT_DOUBLE_EQ(ComputerMap_GetCameraPos()->x, 12345.0);
    QTask_Delete(map_);
    // A live position task moves the camera to its x and y when the map is built, while the height
    // stays COMPUTERMAP_HEIGHT.
    ComputerMap_SetPositionTask(NewTarget(Real64x3{4096.0, 8192.0, 0.0}, true));
    map_ = ComputerMap_New(holder_);
    EXPECT_NEAR(ComputerMap_GetCameraPos()->x, 4096.0, 1.0);
    EXPECT_NEAR(ComputerMap_GetCameraPos()->y, 8192.0, 1.0);
    EXPECT_NEAR(ComputerMap_GetCameraPos()->z, COMPUTERMAP_HEIGHT, 1.0);
}

}  // namespace
