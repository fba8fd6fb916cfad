// Security cameras: switching on, the detection countdown and what restarts
// it, bodies reported once, the sweep and its pauses, following a target,
// the view cone, damage to the lens and the alerts of a destroyed camera.
#include "objects/scamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/aidetection.h"
#include "ai/humanai.h"
#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "game/config.h"
#include "game/flow.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "levelobjects/placed_fixture.h"
#include "humans/human.h"
#include "multiplayer/netmission.h"
#include "weapons/explosion0.h"
#include "world/qobj.h"

namespace vaq2test {
namespace {

// Converts degrees to radians.
constexpr float kDegree = REAL32_PI / 180.0f;

// A detectable target: a placed point of a team, alive or not.
struct Target {
    QObj tQObj;
    int32_t eTeam;
    uint8_t isAlive;
};
// Answers the detector's info event for a Target. It reports the human mask, puts eye, centre and
// feet at the placed position, and copies team and alive. The target is always active.
void* TargetInfo(QTask* task, void* context) {
    auto* info = static_cast<AIDetectionInfo*>(context);
    const Target* t = reinterpret_cast<Target*>(task);
    info->bTypeMask = Human_GetAIDetectionQTaskMask();
    info->vEye = info->vCentre = info->vFeet = t->tQObj.vPosition;
    info->eTeam = t->eTeam;
    info->isAlive = t->isAlive;
    info->isActive = 1;
    return nullptr;
}

// What the AI was told.
struct HeardEvent {
    int32_t eType;
    int32_t iTeam;
    int32_t nFlags;
    float fRange;
};
// Function-local static shared by every test; SetUp clears it so each test starts with no recorded
// events.
std::vector<HeardEvent>& Heard() {
    static std::vector<HeardEvent> events;
    return events;
}
// Records each event the camera sends to the human AI so tests can check its type, team, flags and
// range.
void* Listen(QTask*, void* context) {
    const auto* info = static_cast<const HumanAIEventInfo*>(context);
    Heard().push_back({info->eType, info->iTeam, info->nFlags, info->fRange});
    return nullptr;
}

class SCameraTest : public ClearSightPlacedTest {
protected:
    // Registers the target type with its detection handler. It saves the profile's difficulty and
    // fixes it at 1 for the tests, and forces single-player mode.
    void SetUp() override {
        ClearSightPlacedTest::SetUp();
        eTarget_ = QTask_NewQTaskType("TestCameraTarget", sizeof(Target), QObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eTarget_, AIDetection_GetGetDetectionInfoQTaskEvent(), TargetInfo);
        difficulty_ = Config_GetActivePlayerProfile()->eDifficulty;
        Config_GetActivePlayerProfile()->eDifficulty = 1;
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        Heard().clear();
    }
    void TearDown() override {
        // Each target leaves the detection list before it is deleted, so the detector holds no
        // deleted task.
        for (QTask* t : targets_) {
            AIDetection_RemoveQTaskFromDetectionList(t);
            QTask_Delete(t);
        }
        // The listener is unregistered from the human list before deletion, and its type is
        // deleted only after the task.
        if (listener_) {
            QTaskList_RemoveSafe(Human_GetHumanQTaskList(), listener_);
            QTask_Delete(listener_);
            QTask_DeleteQTaskType(eListener_);
        }
        Config_GetActivePlayerProfile()->eDifficulty = difficulty_;
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        ClearSightPlacedTest::TearDown();
        // The target type goes last, after every target of that type was deleted above.
        QTask_DeleteQTaskType(eTarget_);
    }

    // A camera at the origin looking along +y with the given on expression
    // (none for null), sweep limits and speed in degrees.
    QTask* NewCamera(const char* on, int16_t left = 45, int16_t right = 45, int16_t speed = 45) {
        QTask* camera = QTask_NewFn(static_, SCamera_GetQTaskType(), nullptr);
        SCamera* h = SCamera_Get(camera);
        if (on) {
            // The source is only copied here; Update below runs with it in place.
            h->tOn.zSource = static_cast<char*>(Mem_Alloc(std::strlen(on) + 1));
            std::memcpy(h->tOn.zSource, on, std::strlen(on) + 1);
        }
        h->nRotateGammaLeft = left;
        h->nRotateGammaRight = right;
        h->nRotateGammaSpeed = speed;
        // 50 m reaches past the 20 m distance at which NewTarget places targets.
        h->fViewconeLength = 50.0f;
        Update(camera);
        // Every run is a detection pass: the flow's tick stands still in tests.
        Lens(camera)->tDetection.nStaggerSlot = FlowClock_GetTicks() % 4;
        return camera;
    }
    static SCameraLens* Lens(QTask* camera) { return SCameraLens_Get(SCamera_Get(camera)->ptLens); }
    // The lens gamma is in radians; dividing by kDegree gives degrees.
    static float GammaDegrees(QTask* camera) { return Lens(camera)->vGamma / kDegree; }

    // A target 20 m away at the bearing (degrees, positive to the left).
    QTask* NewTarget(float bearing, int32_t team, bool isAlive = true) {
        QTask* t = QTask_NewFn(nullptr, eTarget_, nullptr);
        targets_.push_back(t);
        Target* r = reinterpret_cast<Target*>(t);
        r->eTeam = team;
        r->isAlive = isAlive ? 1 : 0;
        Place(t, bearing);
        AIDetection_AddQTaskToDetectionList(t);
        return t;
    }
    static void Place(QTask* t, float bearing, double distance = 20 * kMetre) {
        // The camera looks along +y and positive bearings lie to the left. So x = -d·sin(b) and y
        // = d·cos(b). For example, bearing 180 gives (0, -20 m), directly behind.
        QObj_Get(t)->vPosition = {-distance * std::sin(bearing * kDegree), distance * std::cos(bearing * kDegree), 0};
    }
    // Runs until the camera tracks a target, at most the ticks given; the
    // number of runs it took.
    static int32_t RunUntilTracking(QTask* camera, int32_t most = 20) {
        for (int32_t i = 1; i <= most; ++i) {
            Tick(camera);
            if (SCamera_GetTrackedTarget(SCamera_Get(camera)->ptLens)) return i;
        }
        return -1;
    }
    // Creates a task that handles the human AI's send-event and registers it in the human list, so
    // camera alerts land in Heard().
    void Listen() {
        eListener_ = QTask_NewQTaskType("TestCameraListener", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eListener_, HumanAI_GetSendEventQTaskEvent(), vaq2test::Listen);
        listener_ = QTask_NewFn(nullptr, eListener_, nullptr);
        QTaskList_Register(Human_GetHumanQTaskList(), listener_);
    }
    // Counts only direct children of dynamic_ whose type is Explosion0.
    int32_t Explosions() const {
        int32_t n = 0;
        for (QTask* t = QTask_GetFirstChild(dynamic_); t; t = QTask_GetNextSibling(t))
            n += t->nType == Explosion0_GetQTaskType();
        return n;
    }
    // Only the damage is set, and the hit goes to the lens task, not to the camera.
    static void WeaponHit(QTask* camera, float damage) {
        WeaponHitInfo hit{};
        hit.fDamage = damage;
        QTask_TriggerQTaskEvent(SCamera_Get(camera)->ptLens, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
    }

    QTaskType eTarget_ = QTASK_TYPE_UNDEFINED;
    QTaskType eListener_ = QTASK_TYPE_UNDEFINED;
    QTask* listener_ = nullptr;
    // Every target made by NewTarget is kept here for TearDown to remove from detection and
    // delete.
    std::vector<QTask*> targets_;
    // The profile's difficulty before SetUp, restored in TearDown.
    int32_t difficulty_ = 0;
};

TEST_F(SCameraTest, ACameraWithoutAnOnExpressionStaysOffAndDroops) {
    QTask* camera = NewCamera(nullptr);
    NewTarget(0, 2);
    // 40 ticks is more than the droop needs, so the check also shows the alpha stays at its limit.
    Tick(camera, 40);
    const SCamera* h = SCamera_Get(camera);
    EXPECT_EQ(h->isOn, 0);
    EXPECT_EQ(h->isDetection, 0);
    EXPECT_EQ(SCamera_GetTrackedTarget(h->ptLens), nullptr);
    EXPECT_EQ(GammaDegrees(camera), 0.0f) << "no sweep";
    EXPECT_NEAR(Lens(camera)->vAlpha, SCAMERA_DROOP_ALPHA, 1e-5) << "30 ticks of 2.5 degrees, then it stays";
}

TEST_F(SCameraTest, OfflineTheCountdownFollowsTheDifficultyAndANewTargetRestartsIt) {
    // Difficulty 0, 1 and 2 give 112, 90 and 67 ticks.
    for (const auto& [difficulty, ticks] : {std::pair{0, 112}, std::pair{1, 90}, std::pair{2, 67}}) {
        Config_GetActivePlayerProfile()->eDifficulty = difficulty;
        QTask* camera = NewCamera("1");
        QTask* first = NewTarget(0, 2);
        ASSERT_GT(RunUntilTracking(camera), 0) << difficulty;
        const SCamera* h = SCamera_Get(camera);
        // The run that acquired the target already counted one tick. With difficulty 1 that leaves
        // 89, 88 more ticks stay short, and the 90th raises detection.
        EXPECT_EQ(h->nDetectionTime, ticks - 1) << difficulty;
        Tick(camera, ticks - 2);
        EXPECT_EQ(h->isDetection, 0) << difficulty << ": one tick short";
        Tick(camera);
        EXPECT_EQ(h->isDetection, 1) << difficulty;
        Tick(camera, 3);
        EXPECT_EQ(h->isDetection, 1) << "raised every tick while it stays in view";

        // The first walks out behind the camera as another steps in.
        Place(first, 180);
        QTask* second = NewTarget(10, 2);
        // The detector notices within a few passes.
        for (int32_t i = 0; i < 10 && SCamera_GetTrackedTarget(h->ptLens) != second; ++i) Tick(camera);
        EXPECT_EQ(SCamera_GetTrackedTarget(h->ptLens), second);
        EXPECT_EQ(h->isDetection, 0) << difficulty;
        // Switching to the second target clears detection and restarts the countdown from the full
        // value less the acquiring tick.
        EXPECT_EQ(h->nDetectionTime, ticks - 1) << difficulty;
        QTask_Delete(camera);
        // Removing both from detection keeps them out of the next difficulty's run; TearDown still
        // deletes them through targets_.
        for (QTask* t : {first, second}) AIDetection_RemoveQTaskFromDetectionList(t);
    }
}

// In multiplayer the camera ignores the defending team, alive or dead. An attacker, defenders + 1,
// raises detection on the very run it is acquired, with no countdown left.
TEST_F(SCameraTest, OnlineTheDefendersCameraDetectsAttackersAtOnce) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    const int32_t defenders = NetMission_GetDefendingTeam();
    QTask* camera = NewCamera("1");
    NewTarget(0, defenders);
    NewTarget(0, defenders, false);
    Tick(camera, 10);
    EXPECT_EQ(SCamera_GetTrackedTarget(SCamera_Get(camera)->ptLens), nullptr) << "its own side, alive or dead";
    QTask* attacker = NewTarget(0, defenders + 1);
    ASSERT_GT(RunUntilTracking(camera), 0);
    EXPECT_EQ(SCamera_GetTrackedTarget(SCamera_Get(camera)->ptLens), attacker);
    EXPECT_EQ(SCamera_Get(camera)->isDetection, 1);
    EXPECT_EQ(SCamera_Get(camera)->nDetectionTime, 0);
}

TEST_F(SCameraTest, ADeadFriendRaisesOneDetectionThenEveryCameraIgnoresTheBody) {
    QTask* camera = NewCamera("1");
    NewTarget(0, 2, false);
    Tick(camera, 200);
    EXPECT_EQ(SCamera_GetTrackedTarget(SCamera_Get(camera)->ptLens), nullptr) << "an enemy's body means nothing";

    QTask* other = NewCamera("1");
    // Only the new body is left detectable, so the second camera and this one see nothing else.
    for (QTask* t : targets_) AIDetection_RemoveQTaskFromDetectionList(t);
    // Team 1 is the friendly side here. Its body raises exactly one detection flagged as a dead
    // friend, and afterwards neither camera tracks it.
    NewTarget(0, 1, false);
    int32_t detections = 0;
    for (int32_t i = 0; i < 300; ++i) {
        Tick(camera);
        const SCamera* h = SCamera_Get(camera);
        if (!h->isDetection) continue;
        ++detections;
        EXPECT_EQ(h->isDeadFriend, 1);
    }
    EXPECT_EQ(detections, 1);
    Tick(other, 200);
    EXPECT_EQ(SCamera_GetTrackedTarget(SCamera_Get(other)->ptLens), nullptr) << "already reported";
}

TEST_F(SCameraTest, TheSweepRunsBetweenTheLimitsAndPausesAtEachEnd) {
    // At 45 degrees per second the sweep moves 1.5 degrees a tick.
    QTask* camera = NewCamera("1", 45, 45, 45);
    Tick(camera);  // the lens still sees the camera off
    struct Step {
        int32_t nTick;
        float fDegrees;
    };
    // Trace: 30 ticks reach +45, held until tick 60. Then 1.5 a tick passes 0 at tick 90 and
    // reaches -45 at tick 120, held until tick 150 before turning back.
    const Step steps[] = {{1, 1.5f},   {29, 43.5f}, {30, 45.0f},  {60, 45.0f},   {61, 43.5f},
                          {90, 0.0f},  {119, -43.5f}, {120, -45.0f}, {150, -45.0f}, {151, -43.5f}};
    int32_t tick = 0;
    for (const Step& s : steps) {
        Tick(camera, s.nTick - tick);
        tick = s.nTick;
        EXPECT_NEAR(GammaDegrees(camera), s.fDegrees, 1e-3) << "tick " << s.nTick;
    }
}

TEST_F(SCameraTest, ATargetTurnsTheLensOnlyOutsideTheDeadZoneAndWithinTheLimits) {
    struct Case {
        float fBearing;
        int32_t nTicks;
        float fDegrees;
    };
    // A target to the left turns the lens towards the right limit's side.
    const Case cases[] = {{4.0f, 40, 0.0f}, {-4.0f, 40, 0.0f}, {20.0f, 8, 6.0f}, {-20.0f, 8, -6.0f},
                          {40.0f, 100, 30.0f}};
    for (const Case& c : cases) {
        QTask* camera = NewCamera("1", 45, 30);
        QTask* target = NewTarget(c.fBearing, 2);
        ASSERT_GT(RunUntilTracking(camera), 0) << c.fBearing;
        const float start = GammaDegrees(camera);
        // The acquiring run already turned the lens one 0.75-degree step towards the expected
        // side.
        EXPECT_EQ(start, c.fDegrees == 0.0f ? 0.0f : c.fDegrees / std::fabs(c.fDegrees) * 0.75f) << c.fBearing;
        Tick(camera, c.nTicks - 1);
        EXPECT_NEAR(GammaDegrees(camera), c.fDegrees, 1e-3) << c.fBearing;
        QTask_Delete(camera);
        AIDetection_RemoveQTaskFromDetectionList(target);
    }
}

TEST_F(SCameraTest, ViewConeWidthsAreHalvedInWholeDegrees) {
    // Halving keeps whole degrees only: 45 gives 22 and 1 gives 0. The length of 3 m is stored as
    // 3 × 4096 units.
    for (const auto& [full, half] : {std::pair{45, 22}, std::pair{90, 45}, std::pair{1, 0}}) {
        QTask* camera = QTask_NewFn(static_, SCamera_GetQTaskType(), nullptr);
        SCamera_Get(camera)->nViewconeGamma = static_cast<int16_t>(full);
        SCamera_Get(camera)->nViewconeAlpha = static_cast<int16_t>(full);
        SCamera_Get(camera)->fViewconeLength = 3.0f;
        Update(camera);
        const AIDetectionView& v = Lens(camera)->tView;
        EXPECT_DOUBLE_EQ(v.fGamma, half * static_cast<double>(kDegree)) << full;
        EXPECT_DOUBLE_EQ(v.fAlpha, half * static_cast<double>(kDegree)) << full;
        EXPECT_DOUBLE_EQ(v.fLength, 3 * 4096.0);
    }
}

TEST_F(SCameraTest, HalfADamageDestroysTheLensAtItsNextRunWithOneExplosion) {
    QTask* camera = NewCamera("1");
    // Damage adds up: 0.3 alone stays under the default factor of 0.5, and 0.3 + 0.2 reaches it
    // and sets isExplode.
    WeaponHit(camera, 0.3f);
    EXPECT_EQ(Lens(camera)->isExplode, 0);
    WeaponHit(camera, 0.2f);
    EXPECT_EQ(Lens(camera)->isExplode, 1);
    EXPECT_EQ(SCamera_Get(camera)->isDestroyed, 0) << "not before the lens runs";
    Tick(camera);
    EXPECT_EQ(SCamera_Get(camera)->isDestroyed, 1);
    EXPECT_EQ(Explosions(), 1);
    const Explosion0* e = Explosion0_Get(QTask_GetFirstChildOfType(dynamic_, Explosion0_GetQTaskType()));
    // The explosion carries half of the 0.5 factor.
    EXPECT_EQ(e->fDamage, 0.25f);
    EXPECT_STREQ(e->zSound, "explo_camera");
    // Further hits on a destroyed lens add no explosion.
    WeaponHit(camera, 5.0f);
    Tick(camera, 5);
    EXPECT_EQ(Explosions(), 1);
    EXPECT_EQ(SCamera_Get(camera)->isOn, 0) << "a destroyed camera is off";
}

TEST_F(SCameraTest, ADestroyedCameraDrawsSoldiersEveryThirtyOneTicks) {
    Listen();
    QTask* camera = NewCamera("1");
    Tick(camera, 3);
    EXPECT_TRUE(Heard().empty());
    SCamera_Get(camera)->isDestroyed = 1;
    std::vector<int32_t> at;
    for (int32_t i = 1; i <= 100; ++i) {
        const size_t before = Heard().size();
        // Alerts come on the first tick after destruction and then every 31 ticks: 1, 32, 63 and
        // 94 within 100 ticks.
        Tick(camera);
        if (Heard().size() > before) at.push_back(i);
    }
    EXPECT_EQ(at, (std::vector<int32_t>{1, 32, 63, 94}));
    ASSERT_FALSE(Heard().empty());
    const HeardEvent& e = Heard().front();
    EXPECT_EQ(e.eType, AIEVENT_DESTROYED_CAMERA);
    EXPECT_EQ(e.iTeam, -1);
    EXPECT_EQ(e.nFlags, 131);
    EXPECT_EQ(e.fRange, 40960.0f);
}

// Angles wrap to [-π, π), so π itself becomes -π and 7 becomes 7 - 2π. NaN and infinity both give
// 0.
TEST_F(SCameraTest, LimitAngleWrapsIntoMinusPiToPi) {
    const std::pair<float, float> cases[] = {{0.0f, 0.0f},
                                             {1.0f, 1.0f},
                                             {REAL32_PI, -REAL32_PI},
                                             {-REAL32_PI, -REAL32_PI},
                                             {7.0f, 7.0f - 2 * REAL32_PI},
                                             {-7.0f, -7.0f + 2 * REAL32_PI},
                                             {3 * REAL32_PI + 0.5f, -REAL32_PI + 0.5f},
                                             {NAN, 0.0f},
                                             {INFINITY, 0.0f}};
    for (const auto& [in, out] : cases) EXPECT_NEAR(SCamera_LimitAngle(in), out, 1e-5) << in;
}

TEST_F(SCameraTest, AnglesThatAreNotFiniteCountAsZero) {
    QTask* camera = QTask_NewFn(static_, SCamera_GetQTaskType(), nullptr);
    SCamera* h = SCamera_Get(camera);
    h->fHolderGamma = NAN;
    h->fCameraGamma = INFINITY;
    h->fCameraAlpha = -INFINITY;
    h->fGammaDelay = NAN;
    // Update resets each non-finite angle to 0, so the lens orientation built from them has only
    // finite entries.
    Update(camera);
    EXPECT_EQ(h->fHolderGamma, 0.0f);
    EXPECT_EQ(h->fCameraGamma, 0.0f);
    EXPECT_EQ(h->fCameraAlpha, 0.0f);
    EXPECT_EQ(h->fGammaDelay, 0.0f);
    const float* m = &ModelObj_Get(h->ptLens)->mOrientation.m00;
    for (int32_t i = 0; i < 9; ++i) EXPECT_TRUE(std::isfinite(m[i])) << i;
}

TEST_F(SCameraTest, ParametersAndSaveFieldsCarryTheirLabelsInOrder) {
    const char* labels[] = {"Holder Position", "Holder Gamma", "Holder Model", "Camera Visible on Computer",
                            "Camera Alpha", "Camera Gamma", "Camera Model", "Camera Destroyed Model",
                            "Rotate Gamma Left(d)", "Rotate Gamma Right(d)", "Rotate Gamma Speed (d/s)",
                            "Gamma Delay (s)", "Viewcone Alpha (d)", "Viewcone Gamma (d)", "Viewcone length (m)",
                            "On Expression", "Max damage factor"};
    const ParameterList* list = SCamera_GetParameterList();
    // The 17 editor parameters must keep this exact order.
    ASSERT_EQ(list->nCount, 17);
    for (int32_t i = 0; i < 17; ++i) EXPECT_STREQ(list->ptItems[i].zLabel, labels[i]);
    // The save lists of the camera and of its lens must each contain these fields by name.
    for (const char* label : {"isDeadFriend", "isOn", "isDetection", "isLastDetection", "nDetectionTime", "isDestroyed"})
        EXPECT_NE(ParameterList_GetParameterListItem(SCamera_GetSerializeParameterList(), label), nullptr) << label;
    for (const char* label : {"vAlpha", "vGamma", "nRotateDirection", "vMaxDamage", "nTrackTimeOut", "nFrame"})
        EXPECT_NE(ParameterList_GetParameterListItem(SCamera_GetLensSerializeParameterList(), label), nullptr)
            << label;
    QTask* camera = QTask_NewFn(static_, SCamera_GetQTaskType(), nullptr);
    EXPECT_EQ(PrintParameter(camera, "Holder Model"), "\"335_01_1\"");
    // A new camera's defaults include this holder model and a maximum damage factor of 0.5.
    EXPECT_EQ(SCamera_Get(camera)->fMaxDamageFactor, 0.5f);
}

TEST_F(SCameraTest, TheSixtyFifthLensIsFatal) {
    const uint32_t before = QTaskList_GetCount(SCamera_SCameraLensGetQTaskList());
    std::vector<QTask*> cameras;
    // Counts from the lenses that already exist, so the list is filled exactly to
    // SCAMERA_MAX_LENSES.
    for (uint32_t i = before; i < SCAMERA_MAX_LENSES; ++i)
        cameras.push_back(QTask_NewFn(static_, SCamera_GetQTaskType(), nullptr));
    EXPECT_EQ(QTaskList_GetCount(SCamera_SCameraLensGetQTaskList()), static_cast<uint32_t>(SCAMERA_MAX_LENSES));
    // One more lens exits the process with code 1 and the "QTaskList is full" message.
    EXPECT_EXIT(QTask_NewFn(static_, SCamera_GetQTaskType(), nullptr), testing::ExitedWithCode(1),
                "QTaskList is full");
    for (QTask* c : cameras) QTask_Delete(c);
    // Deleting the cameras gives their lens slots back.
    EXPECT_EQ(QTaskList_GetCount(SCamera_SCameraLensGetQTaskList()), before);
}

}  // namespace
}  // namespace vaq2test
