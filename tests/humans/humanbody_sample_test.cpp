// The sample human's collision mesh: a bullet's line at any height inside the
// body's outline meets the body, and the damage part it is given is the one
// that lies there.
#include <gtest/gtest.h>

#include "ai/placed_soldier.h"
#include "common/sample_game_fixture.h"
#include "game/game.h"
#include "game/gamefunctions.h"
#include "game/level.h"
#include "humans/human.h"
#include "humans/humandamage.h"
#include "world/worldquery.h"

namespace {

constexpr double M = 4096.0;
// Open yard, clear of the squad's soldier on its first patrol node.
constexpr Real64x3 kStand{-32 * M, 8 * M, 0};
constexpr int32_t kTeam = 0;

struct Shot {
    double x, z;   // across the body (+x its right) and above its feet, in units
    bool isFront;  // from ahead of the body, else from behind
    int32_t nPart; // -1: the line passes the body by
};

class HumanBodySampleTest : public vaq2test::SampleGameFixture {
protected:
    void SetUp() override {
        SampleGameFixture::SetUp();
        body_ = vaq2test::NewPlacedSoldier(Level_GetDynamicQTask(), kStand, kTeam);
        ASSERT_NE(body_, nullptr);
    }
    void TearDown() override {
        if (body_) QTask_Delete(body_);
        SampleGameFixture::TearDown();
    }
    // A point in the body's frame (x right, y ahead, z up from the feet).
    Real64x3 At(double x, double y, double z) const {
        Real32x3 local{float(x), float(y), float(z)}, turned;
        Real32x9_MulReal32x3(&turned, Human_GetOrientation(body_), &local);
        const Real64x3& p = *Human_GetPos(body_);
        return {p.x + turned.x, p.y + turned.y, p.z + turned.z};
    }
    // Traces a bullet's line through the body; its damage part, -1 if the line
    // met something else or nothing.
    int32_t PartHit(const Shot& s, QTask** met) {
        const double ahead = s.isFront ? 2 * M : -2 * M;
        const Real64x3 from = At(s.x, ahead, s.z), to = At(s.x, -ahead, s.z);
        TraceLinesResult trace{};
        WeaponCollisionFilter filter{1, {nullptr, nullptr, nullptr}, 1.0f};
        World_TraceLines(Game_GetWorld(), &trace, &from, &to, 1, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(),
                         &filter, 0xFFFFFFFFu);
        *met = trace.isHit ? trace.ptHitObject : nullptr;
        if (*met != body_) return -1;
        const Real32x3 line{float(to.x - from.x), float(to.y - from.y), float(to.z - from.z)};
        WeaponHitInfo hit{&trace, 10.0f, line, nullptr, {nullptr, nullptr}};
        return HumanDamage_GetDamagePartFromWeaponHit(&Human_Get(body_)->Damage, body_, &hit);
    }

    QTask* body_ = nullptr;
};

TEST_F(HumanBodySampleTest, AShotAtEachHeightMeetsThePartThatLiesThere) {
    const Shot shots[] = {
        {-600, 300, true, HUMANDAMAGE_PART_LEFT_FOOT},
        {600, 300, true, HUMANDAMAGE_PART_RIGHT_FOOT},
        {-600, 1200, true, HUMANDAMAGE_PART_LEFT_LOWER_LEG},
        {600, 1200, false, HUMANDAMAGE_PART_RIGHT_LOWER_LEG},
        {-600, 2600, true, HUMANDAMAGE_PART_LEFT_UPPER_LEG},
        {600, 2600, true, HUMANDAMAGE_PART_RIGHT_UPPER_LEG},
        {0, 3800, true, HUMANDAMAGE_PART_GROIN},
        {0, 3800, false, HUMANDAMAGE_PART_BACK},
        {-900, 3500, true, HUMANDAMAGE_PART_LEFT_HAND},
        {900, 3500, true, HUMANDAMAGE_PART_RIGHT_HAND},
        {-900, 4300, true, HUMANDAMAGE_PART_LEFT_LOWER_ARM},
        {900, 4300, false, HUMANDAMAGE_PART_RIGHT_LOWER_ARM},
        {0, 4900, true, HUMANDAMAGE_PART_CHEST},  // 1.2 m
        {0, 4900, false, HUMANDAMAGE_PART_BACK},
        {-900, 5600, true, HUMANDAMAGE_PART_LEFT_UPPER_ARM},
        {900, 5600, true, HUMANDAMAGE_PART_RIGHT_UPPER_ARM},
        {300, 6100, true, HUMANDAMAGE_PART_CHEST},
        {0, 6550, true, HUMANDAMAGE_PART_HEAD},  // 1.6 m
        {0, 7400, false, HUMANDAMAGE_PART_HEAD},
        // Outside the outline: between the legs, beside an arm, over the head.
        {0, 2600, true, -1},
        {-1400, 4900, true, -1},
        {0, 7800, true, -1},
    };
    for (const Shot& s : shots) {
        QTask* met = nullptr;
        const int32_t part = PartHit(s, &met);
        EXPECT_EQ(part, s.nPart) << "x " << s.x << " z " << s.z << (s.isFront ? " from ahead" : " from behind");
        if (s.nPart < 0) {
            EXPECT_NE(met, body_) << "x " << s.x << " z " << s.z;
        }
    }
}

// The whole height of the body, every 5 cm from the ankle to the crown, is
// hit along its middle line (legs beside it).
TEST_F(HumanBodySampleTest, NoHeightOfTheBodyLetsAShotThrough) {
    for (double z = 0.05 * M; z <= 1.83 * M; z += 0.05 * M) {
        const double x = z < 3296 ? -600 : 0;  // the left leg below the hips
        QTask* met = nullptr;
        const int32_t part = PartHit({x, z, true, 0}, &met);
        EXPECT_EQ(met, body_) << z / M << " m";
        EXPECT_GE(part, 0) << z / M << " m";
    }
}

}  // namespace
