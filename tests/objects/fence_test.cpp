// Fences: the climb offered between their ends from either side, the
// electric expression with its hum area, and the damage an electric fence
// sends to whoever comes close.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/game.h"
#include "world/gamefunctions.h"
#include "levelobjects/placed_fixture.h"
#include "humans/human.h"
#include "humans/humandamage.h"
#include "humans/player/humanplayer.h"
#include "objects/ambientarea.h"
#include "objects/climb_fixture.h"
#include "objects/fence.h"

namespace vaq2test {
namespace {

constexpr float M = kMetre;
constexpr float kDegree = REAL32_PI / 180.0f;

// Raised by the probe's handler; SetUp and ShocksAt reset it to zero.
int32_t g_shocks = 0;

void* CountShock(QTask*, void*) {
    ++g_shocks;
    return nullptr;
}

// Fixture with a fence model whose two magic vertices mark its ends, plus a probe task that counts
// the electric-damage events it receives.
class FenceTest : public PlacedObjectsTest {
protected:
    void SetUp() override {
        PlacedObjectsTest::SetUp();
        // A fence 4 m long and 2 m high from its origin along x, its ends
        // magic vertices 0 and 1.
        MkModel fence = BoxModel({0, 4 * M, -M / 20, M / 20, 0, 2 * M});
        // The two ends, at x 0 and 4 m, that the climb and damage bounds in these tests are
        // measured from.
        for (const MkVec3& v : {MkVec3{0, 0, 0}, MkVec3{4 * M, 0, 0}}) fence.atMagicVertices.push_back({v, 0});
        Load("fences", {{"fence", fence}});
        probeType_ = QTask_NewQTaskType("TestShockProbe", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(probeType_, GameFunctions_GetElectricDamageQTaskEvent(), CountShock);
        probe_ = QTask_NewFn(dynamic_, probeType_, nullptr);
        g_shocks = 0;
    }
    void TearDown() override {
        QTask_Delete(probe_);
        QTask_DeleteQTaskType(probeType_);
        PlacedObjectsTest::TearDown();
    }
    // Builds a fence at (x, y), turned by gamma, with an electric expression only when one is
    // given; Update applies it.
    QTask* New(double x = 0.0, double y = 0.0, float gamma = 0.0f, const char* electric = nullptr) {
        QTask* t = QTask_NewFn(static_, Fence_GetQTaskType(), nullptr);
        Fence* f = Fence_Get(t);
        f->vPosition = Real64x3{x, y, 0.0};
        f->fGamma = gamma;
        std::strcpy(f->zModel, "fence");
        if (electric) SetExpressionText(&f->tElectric, electric);
        Update(t);
        return t;
    }
    // Scans from 1.6 m above the given floor point along the heading. The fence is offered when
    // the scan finds it.
    static bool Offered(QTask* fence, double x, double y, float heading) {
        return Scan(fence, {x, y, 1.6 * M}, Heading(heading)).ptFoundObject == fence;
    }
    // The shocks the probe takes from one notify at the point.
    int32_t ShocksAt(QTask* fence, Real64x3 point) {
        g_shocks = 0;
        // The probe is the notified object at the given point; one notify gives one chance of a
        // shock.
        NotifyInfo info{probe_, point, 100.0f};
        QTask_TriggerQTaskEvent(fence, GameFunctions_GetNotifyQTaskEvent(), &info);
        return g_shocks;
    }

    QTaskType probeType_ = QTASK_TYPE_UNDEFINED;
    QTask* probe_ = nullptr;
};

TEST_F(FenceTest, AClimbableFenceIsOfferedFromEitherSideBetweenItsEnds) {
    QTask* fence = New();
    int32_t kind = -1;
    // The activate kind and the 6-second activate time are fixed values checked here.
    QTask_TriggerQTaskEvent(fence, GameFunctions_GetGetActivateQTaskEvent(), &kind);
    EXPECT_EQ(kind, 9);
    EXPECT_EQ(Fence_GetActivateTime(), 6.0f);
    Tick(fence, 3);
    EXPECT_EQ(Fence_Get(fence)->isElectric, 0) << "no expression";
    // The fence lies along x, so standing at +y means facing -y.
    const float towardsMinusY = REAL32_PI, towardsPlusY = 0.0f;
    const struct {
        double x, y;
        float heading;
        bool isOffered;
        const char* zWhy;
    } rows[] = {
        {2 * M, M, towardsMinusY, true, "in front"},
        {2 * M, -M, towardsPlusY, true, "from the other side"},
        {0, M, towardsMinusY, false, "level with its start"},
        {4 * M, M, towardsMinusY, false, "level with its end"},
        {1, M, towardsMinusY, true, "just inside its start"},
        {2 * M, M, towardsMinusY + 59 * kDegree, true, "59 degrees off"},
        {2 * M, M, towardsMinusY - 61 * kDegree, false, "61 degrees off"},
        {2 * M, M, towardsPlusY, false, "looking away"},
        {2 * M, 1.99 * M, towardsMinusY, true, "just inside the range"},
        {2 * M, 2 * M, towardsMinusY, false, "at the range"},
    };
    // Each end itself is refused, while 1 unit inside the start is accepted. Facing 59 degrees off
    // is accepted and 61 refused, looking away is refused, and the distance must be under 2 m.
    for (const auto& r : rows) EXPECT_EQ(Offered(fence, r.x, r.y, r.heading), r.isOffered) << r.zWhy;
    Fence_Get(fence)->isClimbable = 0;
    EXPECT_FALSE(Offered(fence, 2 * M, M, towardsMinusY)) << "not climbable";
    // Turned a quarter: its length runs along +y, its sides face -x and +x.
    QTask* turned = New(10 * M, 0, REAL32_PI / 2);
    // Its length now runs from y 0 to 4 m at x 10 m. A point 1 m to +x at y 2 m lies between the
    // ends, and y -1 m does not.
    EXPECT_TRUE(Offered(turned, 11 * M, 2 * M, REAL32_PI / 2));
    EXPECT_FALSE(Offered(turned, 11 * M, -M, REAL32_PI / 2));
    EXPECT_EQ(ShocksAt(fence, {2 * M, 0, M}), 0) << "not electric";
}

TEST_F(FenceTest, AnElectricFenceHumsIsNotOfferedAndShocksOnlyWithinItsBounds) {
    QTask* fence = New(0, 0, 0.0f, "1");
    // The hum area is made only when the fence runs.
    EXPECT_EQ(Fence_GetHumArea(fence), nullptr) << "until it runs";
    Tick(fence);
    const Fence* f = Fence_Get(fence);
    EXPECT_EQ(f->isElectric, 1);
    QTask* hum = Fence_GetHumArea(fence);
    ASSERT_NE(hum, nullptr);
    EXPECT_EQ(hum->nType, AmbientArea_GetQTaskType());
    // The hum area is made as the fence's first child.
    EXPECT_EQ(QTask_GetFirstChild(fence), hum);
    const AmbientArea* a = reinterpret_cast<const AmbientArea*>(hum);
    // Centred at the middle of the fence, 2 m along x and 2 m up.
    ExpectNear(a->vPosition, {2 * M, 0, 2 * M});
    ExpectNear(a->vSize, {3.5, 1.75, 2.0});
    EXPECT_EQ(a->fFalloff, 10.0);
    EXPECT_STREQ(a->zSoundDef, "elfence_loop");
    // An electric fence is not offered for climbing.
    EXPECT_FALSE(Offered(fence, 2 * M, M, REAL32_PI));
    // FENCE_DAMAGE_REACH is 0.6 m by the row labels. Points closer than the reach beyond either
    // end or to either side are shocked; points at the reach are not.
    const double r = FENCE_DAMAGE_REACH;
    const struct {
        Real64x3 at;
        int32_t nShocks;
        const char* zWhy;
    } rows[] = {
        {{2 * M, 0, M}, 1, "on its line"},
        {{4 * M + r - 0.1, 0, M}, 1, "just inside beyond its end"},
        {{4 * M + r, 0, M}, 0, "0.6 m beyond its end"},
        {{-r + 0.1, 0, M}, 1, "just inside before its start"},
        {{-r, 0, M}, 0, "0.6 m before its start"},
        {{2 * M, r - 0.1, M}, 1, "just inside to one side"},
        {{2 * M, -r, M}, 0, "0.6 m to the other side"},
        {{2 * M, 0, -4095.9}, 1, "just above 1 m below its base"},
        {{2 * M, 0, -4096}, 0, "1 m below its base"},
        {{2 * M, 0, 12287.9}, 1, "just below 3 m up"},
        {{2 * M, 0, 12288}, 0, "3 m up"},
    };
    // The height bound runs from 1 m below the base to 3 m up, with both limits excluded.
    for (const auto& row : rows) EXPECT_EQ(ShocksAt(fence, row.at), row.nShocks) << row.zWhy;
    // Turned a quarter, the bounds turn with it.
    QTask* turned = New(10 * M, 0, REAL32_PI / 2, "1");
    Tick(turned);
    // Turned, a point 0.5 m past the end along y and 0.5 m to the side is shocked. Points 0.7 m to
    // the side or before the start are not.
    EXPECT_EQ(ShocksAt(turned, {10 * M - 0.5 * M, 4.5 * M, M}), 1);
    EXPECT_EQ(ShocksAt(turned, {10 * M - 0.7 * M, 2 * M, M}), 0);
    EXPECT_EQ(ShocksAt(turned, {10 * M + 0.5 * M, -0.7 * M, M}), 0);
    // Switched off: the hum goes at the next run and the climb comes back.
    SetExpressionText(&Fence_Get(fence)->tElectric, "0");
    // Update reads "0", and the next run removes the hum area and makes the fence climbable again.
    Update(fence);
    Tick(fence);
    EXPECT_EQ(f->isElectric, 0);
    EXPECT_EQ(Fence_GetHumArea(fence), nullptr);
    EXPECT_EQ(QTask_GetFirstChild(fence), nullptr);
    EXPECT_EQ(ShocksAt(fence, {2 * M, 0, M}), 0);
    EXPECT_TRUE(Offered(fence, 2 * M, M, REAL32_PI));
}

TEST_F(FenceTest, APlayerWalkingUpToAnElectricFenceIsHurtJustInsideItsReachAndNotAtIt) {
    QTask* fence = New(0, 0, 0.0f, "1");
    Tick(fence);
    ModelObjCreateRecord record{};
    record.ptWorld = world_;
    const Real64x3 away{40 * M, 40 * M, 0};
    QTask* player = HumanPlayer_New(dynamic_, &away, 0.0f, nullptr, 0, &record);
    ASSERT_NE(player, nullptr);
    const HumanPlayerGeneral general = HumanPlayer_tGeneral;
    // Scales the fence damage. The general settings are saved first and restored at the end.
    HumanPlayer_tGeneral.vElectricFenceDamageScale = 8.0f;
    // The player takes the shock itself in a game of its own; in a network
    // game the server decides it.
    const int32_t mode = GameState_GetGameMode();
    // Single player, so the player applies the shock itself; the old mode is restored at the end.
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    Human* h = Human_Get(player);
    // In the world and alive, as after a spawn.
    h->isActive = 1;
    h->isDead = 0;
    h->Damage.vMaxDamage = 100.0f;
    const double r = FENCE_DAMAGE_REACH;
    const struct {
        Real64x3 feet;
        bool isHurt;
        const char* zWhy;
    } rows[] = {
        {{4 * M + r - 0.1, 0, 0}, true, "just inside beyond its end"},
        {{4 * M + r, 0, 0}, false, "0.6 m beyond its end"},
        {{2 * M, r - 0.1, 0}, true, "just inside to one side"},
        {{2 * M, -r, 0}, false, "0.6 m to the other side"},
    };
    for (const auto& row : rows) {
        HumanDamage_ClearDamage(&h->Damage);
        // The timeout is cleared on each row, so one row's shock does not block the next.
        HumanPlayer_Get(player)->nElectricDamageTimeOut = 0;
        h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = row.feet;
        Human_Notify(player);
        // Only the chest takes damage, and the total equals it.
        EXPECT_EQ(h->Damage.atPart[HUMANDAMAGE_PART_CHEST].vDamage > 0.0f, row.isHurt) << row.zWhy;
        EXPECT_EQ(h->Damage.vDamage, h->Damage.atPart[HUMANDAMAGE_PART_CHEST].vDamage) << row.zWhy;
    }
    GameState_SetGameMode(mode);
    HumanPlayer_tGeneral = general;
}

TEST_F(FenceTest, TheElectricValueIsTheExpressionsLowByte) {
    const struct {
        const char* zText;
        uint8_t isElectric;
    } rows[] = {{"256", 0}, {"257", 1}, {"0.9", 0}, {"-1.5", 255}, {"2", 2}};
    for (const auto& r : rows) {
        QTask* fence = New(0, 0, 0.0f, r.zText);
        Tick(fence);
        EXPECT_EQ(Fence_Get(fence)->isElectric, r.isElectric) << r.zText;
        EXPECT_EQ(Fence_GetHumArea(fence) != nullptr, r.isElectric != 0) << r.zText;
        QTask_Delete(fence);
    }
}

}  // namespace
}  // namespace vaq2test
