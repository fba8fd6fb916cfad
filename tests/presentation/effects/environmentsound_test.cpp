// Environment sound: the echo test against walls beside the game's camera
// (bands by distance, the fade over three seconds, the player's own body and
// the cameras that trace nothing), its ambient sound made and replaced by
// rebuilds, the level file holding its switches only, and the sample level's
// ambience run by a server that holds no sound.
#include "presentation/effects/environmentsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/chain_fixture.h"
#include "common/sample_game_fixture.h"
#include "common/solid_world.h"
#include "common/sound_pack.h"
#include "common/test_support.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qreference.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/sounddefbase.h"
#include "presentation/sounddefsound.h"
#include "presentation/soundedit/soundmanager.h"
#include "world/gamefunctions.h"
#include "world/qcamera.h"
#include "world/world.h"
#include "common/units.h"

namespace {


// The running game as the echo test sees it: a world and a player.
World* g_world = nullptr;
// This is the player task the table answers for slot 0. It stays null until a test sets it, and
// every other slot answers null.
QTask* g_player = nullptr;
World* TestWorld() { return g_world; }
QTask* TestPlayer(int32_t slot) { return slot == 0 ? g_player : nullptr; }
// Copies the neutral game-state table and overrides only the world and player lookups, so the echo
// sees the test's world and player.
GameStateTable TestGame() {
    GameStateTable table = *GameState_GetNeutralTable();
    table.pfGetWorld = TestWorld;
    table.pfGetPlayerQTask = TestPlayer;
    return table;
}
// The table is built once and installed by pointer in SetUp, so it must live as long as the tests.
const GameStateTable kTestGame = TestGame();

class EnvironmentSoundTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        AppContext_SetUseQVMOnly(0);
        ChainFixture::SetUp();
        g_world = World_New(3500);
        g_player = nullptr;
        GameState_InstallTable(&kTestGame);
        solids_.Open(g_world);
        QCamera_Clear(&camera_);
        LookAlongX();
        // The camera is at the origin, 1.5 m up. The walls below run from 0 to 3 m high, so the
        // level trace lines meet them at mid-height.
        camera_.vPosition = Real64x3{0.0, 0.0, 1.5 * M};
        // The echo reads the camera set here. TearDown clears it after the world is deleted.
        EnvironmentSound_SetCamera(&camera_);
        // Parent of the echoes and test sounds the tests create.
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    // The root goes first, while the world and solids still exist. Then come the solids, the
    // table, the world and the camera, in that order.
    void TearDown() override {
        QTask_Delete(root_);
        solids_.Close();
        GameState_InstallTable(nullptr);
        World_Delete(g_world);
        g_world = nullptr;
        EnvironmentSound_SetCamera(nullptr);
        SoundSys_DetachOutput();
        ChainFixture::TearDown();
    }

    // The viewing direction is the third column: +x, level.
    void LookAlongX() { camera_.mOrientation = Real32x9{0, 0, 1, 0, 1, 0, -1, 0, 0, 0}; }
    // The echo switch is set here because every echo test relies on it being on.
    EnvironmentSound* NewEcho() {
        auto* e = reinterpret_cast<EnvironmentSound*>(QTask_NewFn(root_, EnvironmentSound_GetQTaskType(), nullptr));
        e->isEcco = 1;
        return e;
    }
    // Each tick is one run event on the echo's task.
    static void Tick(EnvironmentSound* e, int32_t ticks = 1) {
        for (int32_t i = 0; i < ticks; ++i) QTask_TriggerQTaskEventNoContext(&e->tQTask, QTASK_EVENT_RUN);
    }
    // A wall along the camera's view, its near face `metres` to the right
    // (-y) or to the left (+y) of the camera.
    QTask* Wall(double metres, bool isRight) {
        // For example, Wall(2.5, true) puts the near face at y = -2.5 m and the far face at -3 m.
        // min and max order the corners of a box 10 m long and 3 m high.
        const double nearY = isRight ? -metres * M : metres * M;
        const double farY = isRight ? nearY - 0.5 * M : nearY + 0.5 * M;
        return solids_.AddBox({-5.0 * M, std::min(nearY, farY), 0.0}, {5.0 * M, std::max(nearY, farY), 3.0 * M});
    }
    void RemoveWall(QTask* wall) { World_RemoveDynCubeObj(g_world, wall); }

    QCamera camera_{};
    vaq2test::SolidWorld solids_;
    QTask* root_ = nullptr;
};

TEST_F(EnvironmentSoundTest, AWallLightsTheBandOfItsWholeMetresOnItsSide) {
    const struct {
        double metres;
        int32_t band;  // -1: beyond the reach
    } cases[] = {{0.5, 0}, {1.5, 0}, {2.5, 1}, {3.5, 2}, {4.5, 2}, {5.5, 3}, {9.5, 3}, {10.5, -1}};
    // Each case runs on both sides with a fresh echo and wall, and the opposite side's bands must
    // all stay at zero.
    for (const bool isRight : {true, false}) {
        for (const auto& c : cases) {
            EnvironmentSound* e = NewEcho();
            QTask* wall = Wall(c.metres, isRight);
            Tick(e);
            const float* side = isRight ? e->avEccoRight : e->avEccoLeft;
            const float* other = isRight ? e->avEccoLeft : e->avEccoRight;
            for (int32_t b = 0; b < ENVIRONMENTSOUND_BANDS; ++b) {
                EXPECT_EQ(side[b], b == c.band ? 1.0f : 0.0f) << c.metres << " m, right " << isRight << ", band " << b;
                EXPECT_EQ(other[b], 0.0f);
            }
            // The wall leaves the world before the next case adds its own, so each echo sees a
            // single wall.
            RemoveWall(wall);
            QTask_Delete(&e->tQTask);
        }
    }
}

// Once the wall is gone, the band falls by 1/90 a tick. It is 0.5 after 45 ticks, still above zero
// at 89, and exactly 0 at 90.
TEST_F(EnvironmentSoundTest, ALitBandFadesToNothingInNinetyTicksOnceTheWallIsGone) {
    EnvironmentSound* e = NewEcho();
    QTask* wall = Wall(2.5, true);
    Tick(e, 5);
    EXPECT_EQ(e->avEccoRight[1], 1.0f) << "held at 1 while hit";
    RemoveWall(wall);
    Tick(e, 45);
    EXPECT_NEAR(e->avEccoRight[1], 0.5f, 1e-5f);
    Tick(e, 44);
    EXPECT_GT(e->avEccoRight[1], 0.0f) << "89 ticks";
    Tick(e);
    EXPECT_EQ(e->avEccoRight[1], 0.0f) << "90 ticks";
    Tick(e);
    // One more tick leaves it at 0, so the fade stops at zero.
    EXPECT_EQ(e->avEccoRight[1], 0.0f);
}

// Walls 2.5 m to either side would light band 1 on both. Looking straight down or up, nothing is
// traced, and turning level again lights both bands for a sum of 2.
TEST_F(EnvironmentSoundTest, ACameraLookingStraightUpOrDownTracesNothing) {
    Wall(2.5, true);
    Wall(2.5, false);
    // The third columns are (0, 0, -1) for down and (0, 0, 1) for up.
    const Real32x9 vertical[] = {
        {1, 0, 0, 0, -1, 0, 0, 0, -1, 0},  // down
        {1, 0, 0, 0, 1, 0, 0, 0, 1, 0},    // up
    };
    for (const Real32x9& m : vertical) {
        camera_.mOrientation = m;
        EnvironmentSound* e = NewEcho();
        Tick(e);
        for (int32_t b = 0; b < ENVIRONMENTSOUND_BANDS; ++b) EXPECT_EQ(e->avEccoRight[b] + e->avEccoLeft[b], 0.0f);
        QTask_Delete(&e->tQTask);
    }
    LookAlongX();
    EnvironmentSound* e = NewEcho();
    Tick(e);
    EXPECT_EQ(e->avEccoRight[1] + e->avEccoLeft[1], 2.0f) << "the same walls seen level";
}

// Band 3 is set to 0.5 by hand to show whether fading runs. With no camera, or with isEcco 0,
// there is neither a trace nor a fade. Switching the echo on again lights band 1 and starts band 3
// fading.
TEST_F(EnvironmentSoundTest, WithoutACameraOrWithEccoOffNothingHappens) {
    Wall(2.5, true);
    EnvironmentSound* e = NewEcho();
    e->avEccoRight[3] = 0.5f;
    EnvironmentSound_SetCamera(nullptr);
    Tick(e, 3);
    EXPECT_EQ(e->avEccoRight[1], 0.0f);
    EXPECT_EQ(e->avEccoRight[3], 0.5f) << "no fading either";
    EnvironmentSound_SetCamera(&camera_);
    e->isEcco = 0;
    Tick(e, 3);
    EXPECT_EQ(e->avEccoRight[1], 0.0f);
    EXPECT_EQ(e->avEccoRight[3], 0.5f);
    e->isEcco = 1;
    Tick(e);
    EXPECT_EQ(e->avEccoRight[1], 1.0f);
    EXPECT_LT(e->avEccoRight[3], 0.5f);
}

TEST_F(EnvironmentSoundTest, ThePlayersOwnBodyIsNoWall) {
    const QTaskType bodyType =
        QTask_NewQTaskType("TestEchoBody", sizeof(vaq2test::Solid), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(bodyType, QTASK_EVENT_TRACE_LINES, vaq2test::Solid_TraceHandler);
    QTask_LinkQTaskEventHandlerFn(bodyType, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(),
                                  GameFunctions_ObjectCollisionEvaluateHandler);
    QTask* body = QTask_NewFn(nullptr, bodyType, nullptr);
    World_InitDynCubeObj(body);
    vaq2test::Solid* s = vaq2test::Solid_Get(body);
    // The six planes bound x to [-1, 1] m, y to [-3, -2.5] m and z to [0, 3] m. That puts a solid
    // where a 2.5 m wall on the right would be.
    s->atPlane[0] = {{1, 0, 0}, 1.0 * M};
    s->atPlane[1] = {{-1, 0, 0}, 1.0 * M};
    s->atPlane[2] = {{0, 1, 0}, -2.5 * M};
    s->atPlane[3] = {{0, -1, 0}, 3.0 * M};
    s->atPlane[4] = {{0, 0, 1}, 3.0 * M};
    s->atPlane[5] = {{0, 0, -1}, 0.0};
    s->nPlanes = 6;
    const Real64x3 centre{0.0, -2.75 * M, 1.5 * M};
    // The body is registered at the box centre with a 2 m radius. This encloses the box, whose
    // half-diagonal is the root of 1 + 0.0625 + 2.25, about 1.82 m.
    World_RegisterDynCubeObjFirstTimeRadius(g_world, body, &centre, static_cast<float>(2.0 * M), 2);
    EnvironmentSound* e = NewEcho();
    Tick(e);
    EXPECT_EQ(e->avEccoRight[1], 1.0f) << "another body is a wall";
    g_player = body;
    // Band 1 is cleared by hand so the next tick shows whether a trace lit it again. With the body
    // as the player, it stays 0.
    e->avEccoRight[1] = 0.0f;
    Tick(e);
    EXPECT_EQ(e->avEccoRight[1], 0.0f);
    World_RemoveDynCubeObj(g_world, body);
    QTask_Delete(body);
    QTask_DeleteQTaskType(bodyType);
}

TEST_F(EnvironmentSoundTest, ARebuildMakesTheNamedAmbientSoundSilentAndClearsTheEcho) {
    EnvironmentSound* e = NewEcho();
    EXPECT_STREQ(e->szRainSound, "rain_2");
    // NewEcho set isEcco, so a sum of 1 means the rain, sea and wind switches start off.
    EXPECT_EQ(e->isEcco + e->isRainOn + e->isSeaOn + e->isWindOn, 1);
    EXPECT_EQ(e->tSound, nullptr) << "sound off: nothing made";
    EXPECT_EQ(QTask_GetFirstChild(&e->tQTask), nullptr);
    // Defines sounds named rain_2 and sea under root_ so a rebuild can find them by name.
    vaq2test::DefineTestSounds(dir_, root_, {"rain_2", "sea"});
    e->avEccoLeft[2] = 1.0f;
    // The parameter-update event is the rebuild. It makes the named sound a child of the echo with
    // a volume scale of 0, and it clears the echo bands.
    QTask_TriggerQTaskEvent(&e->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    QTask* rain = QReference_GetQTask(e->tSound);
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->ptParent, &e->tQTask);
    EXPECT_STREQ(SoundDefBase_GetName(rain), "rain_2");
    EXPECT_EQ(reinterpret_cast<SoundDefSound*>(rain)->fVolumeScale, 0.0f) << "the volume is 0";
    EXPECT_EQ(e->avEccoLeft[2], 0.0f);
    // Renaming and rebuilding replaces the rain child with sea, so the echo still has exactly one
    // child.
    SoundDefBase_CopyName(e->szRainSound, "sea");
    QTask_TriggerQTaskEvent(&e->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    QTask* sea = QReference_GetQTask(e->tSound);
    ASSERT_NE(sea, nullptr);
    EXPECT_STREQ(SoundDefBase_GetName(sea), "sea");
    EXPECT_EQ(QTask_GetFirstChild(&e->tQTask), sea);
    EXPECT_EQ(QTask_GetNextSibling(sea), nullptr) << "the rain went";
    // Deleting the echo returns exactly one reference to the free pool: the one held in tSound.
    const uint32_t freeRefs = QTask_GetFreeQTaskRefs();
    QTask_Delete(&e->tQTask);
    EXPECT_EQ(QTask_GetFreeQTaskRefs(), freeRefs + 1);
}

TEST_F(EnvironmentSoundTest, ALevelFileHoldsTheSwitchesAndNameAndLoadingRebuilds) {
    vaq2test::DefineTestSounds(dir_, root_, {"sea"});
    QTask* holder = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    auto* e = reinterpret_cast<EnvironmentSound*>(QTask_NewFn(holder, EnvironmentSound_GetQTaskType(), nullptr));
    e->isSeaOn = 1;
    e->isEcco = 1;
    SoundDefBase_CopyName(e->szRainSound, "sea");
    QTask_TriggerQTaskEvent(&e->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    ASSERT_NE(QTask_GetFirstChild(&e->tQTask), nullptr);
    ASSERT_EQ(Level_SaveQTask("ambience.qsc", holder, 0, 0), 1);
    const std::string saved = vaq2test::ReadFile(dir_.file("ambience.qsc"));
    // The script declares the four bool8 switches and the String16 name. It then writes this echo
    // as TRUE, FALSE, TRUE, FALSE for Ecco, Rain, Sea and Wind, followed by "sea".
    EXPECT_NE(saved.find("Task_DeclareParameters(\"EnvironmentSound\", \"Ecco on\", \"bool8\", \"Rain on\", "
                         "\"bool8\", \"Sea on\", \"bool8\", \"Wind on\", \"bool8\", \"Ambient rain sound\", "
                         "\"String16\")"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("Task_New(-1, \"EnvironmentSound\", \"\", TRUE, FALSE, TRUE, FALSE, \"sea\")"),
              std::string::npos)
        << saved;
    // The sound child made by the rebuild must not be written.
    EXPECT_EQ(saved.find("\"SoundDefSoundEdit\", \"\""), std::string::npos) << "the sound is not written: " << saved;
    // Loading runs the rebuild, so the loaded echo's tSound already refers to the sea sound.
    auto* loaded = reinterpret_cast<EnvironmentSound*>(Level_LoadQTask(root_, "ambience.qsc", 0));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->tQTask.nType, EnvironmentSound_GetQTaskType());
    EXPECT_EQ(loaded->isSeaOn, 1);
    EXPECT_STREQ(SoundDefBase_GetName(QReference_GetQTask(loaded->tSound)), "sea");
}

using AmbienceLevelTest = vaq2test::SampleGameFixture;

TEST_F(AmbienceLevelTest, TheServerRunsTheSampleAmbienceHoldingNoSound) {
    QTask* dynamic = Level_GetDynamicQTask();
    ASSERT_NE(dynamic, nullptr);
    auto* e = reinterpret_cast<EnvironmentSound*>(QTask_GetFirstChildOfType(dynamic, EnvironmentSound_GetQTaskType()));
    auto* m = reinterpret_cast<SoundManager*>(QTask_GetFirstChildOfType(dynamic, SoundManager_GetQTaskType()));
    ASSERT_NE(e, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(e->isEcco, 1);
    EXPECT_STREQ(e->szRainSound, "rain_2");
    EXPECT_STREQ(m->zSoundDef, "yard_wind");
    EXPECT_NE(EnvironmentSound_GetCamera(), nullptr) << "the game handed over its camera";
    EXPECT_EQ(SoundSys_IsSoundDisabled(), 1);
    // Three seconds of run ticks on the whole dynamic task. With sound disabled, neither the echo
    // nor the sound manager creates a sound or a child.
    for (int32_t i = 0; i < 90; ++i) QTask_TriggerQTaskEventNoContext(dynamic, QTASK_EVENT_RUN);
    EXPECT_EQ(e->tSound, nullptr);
    EXPECT_EQ(m->ptSound, nullptr);
    EXPECT_EQ(QTask_GetFirstChild(&e->tQTask), nullptr);
    EXPECT_EQ(QTask_GetFirstChild(&m->tQTask), nullptr);
}

}  // namespace
