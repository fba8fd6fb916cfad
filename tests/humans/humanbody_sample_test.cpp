// The sample human's collision mesh: a bullet's line at any height inside the
// body's outline meets the body, and the damage part it is given is the one
// that lies there.
#include <gtest/gtest.h>

#include "ai/placed_soldier.h"
#include "common/sample_game_fixture.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humandamage.h"
#include "world/worldquery.h"
#include "common/units.h"

namespace {

// Open yard, clear of the squad's soldier on its first patrol node.
constexpr Real64x3 kStand{-32 * M, 8 * M, 0};
constexpr int32_t kTeam = 0;

// Where a shot comes from, in the body's frame.
enum Side { kAhead, kBehind, kLeft, kRight };

struct Shot {
    double across, z;  // units: x (+ its right) for shots from ahead or behind, y (+ ahead) from a side; above its feet
    Side eSide;
    int32_t nPart;  // -1: the line passes the body by (-2 is a face met from behind)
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
        const double far = s.eSide == kAhead || s.eSide == kRight ? 2 * M : -2 * M;
        const bool isSide = s.eSide == kLeft || s.eSide == kRight;
        const Real64x3 from = isSide ? At(far, s.across, s.z) : At(s.across, far, s.z);
        const Real64x3 to = isSide ? At(-far, s.across, s.z) : At(s.across, -far, s.z);
        TraceLinesResult trace{};
        WeaponCollisionFilter filter{1, {nullptr, nullptr, nullptr}, 1.0f};
        World_TraceLines(GameState_GetWorld(), &trace, &from, &to, 1, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(),
                         &filter, 0xFFFFFFFFu);
        *met = trace.isHit ? trace.ptHitObject : nullptr;
        if (*met != body_) return -1;
        // A bullet hurts only through a face it meets from the front.
        if (!trace.ptFrontMaterial) return -2;
        const Real32x3 line{float(to.x - from.x), float(to.y - from.y), float(to.z - from.z)};
        WeaponHitInfo hit{&trace, 10.0f, line, nullptr, {nullptr, nullptr}};
        return HumanDamage_GetDamagePartFromWeaponHit(&Human_Get(body_)->Damage, body_, &hit);
    }

    QTask* body_ = nullptr;
};

TEST_F(HumanBodySampleTest, AShotAtEachHeightMeetsThePartThatLiesThere) {
    const Shot shots[] = {
        {-600, 300, kAhead, HUMANDAMAGE_PART_LEFT_FOOT},
        {600, 300, kAhead, HUMANDAMAGE_PART_RIGHT_FOOT},
        {-600, 1200, kAhead, HUMANDAMAGE_PART_LEFT_LOWER_LEG},
        {600, 1200, kBehind, HUMANDAMAGE_PART_RIGHT_LOWER_LEG},
        {0, 1200, kLeft, HUMANDAMAGE_PART_LEFT_LOWER_LEG},
        {-600, 2600, kAhead, HUMANDAMAGE_PART_LEFT_UPPER_LEG},
        {600, 2600, kAhead, HUMANDAMAGE_PART_RIGHT_UPPER_LEG},
        {0, 2600, kRight, HUMANDAMAGE_PART_RIGHT_UPPER_LEG},
        {0, 3800, kAhead, HUMANDAMAGE_PART_GROIN},
        {0, 3800, kBehind, HUMANDAMAGE_PART_BACK},
        {-900, 3500, kAhead, HUMANDAMAGE_PART_LEFT_HAND},
        {900, 3500, kAhead, HUMANDAMAGE_PART_RIGHT_HAND},
        {-900, 4300, kAhead, HUMANDAMAGE_PART_LEFT_LOWER_ARM},
        {900, 4300, kBehind, HUMANDAMAGE_PART_RIGHT_LOWER_ARM},
        {0, 4900, kAhead, HUMANDAMAGE_PART_CHEST},  // 1.2 m
        {0, 4900, kBehind, HUMANDAMAGE_PART_BACK},
        {-900, 5600, kAhead, HUMANDAMAGE_PART_LEFT_UPPER_ARM},
        {900, 5600, kAhead, HUMANDAMAGE_PART_RIGHT_UPPER_ARM},
        {0, 5600, kLeft, HUMANDAMAGE_PART_LEFT_UPPER_ARM},
        {0, 5600, kRight, HUMANDAMAGE_PART_RIGHT_UPPER_ARM},
        {300, 6100, kAhead, HUMANDAMAGE_PART_CHEST},
        {0, 6400, kLeft, HUMANDAMAGE_PART_UPPER_BODY},  // the neck, from the side
        {0, 6550, kAhead, HUMANDAMAGE_PART_HEAD},       // 1.6 m
        {0, 7400, kBehind, HUMANDAMAGE_PART_HEAD},
        {0, 7000, kRight, HUMANDAMAGE_PART_HEAD},
        // Outside the outline: between the legs, beside an arm, over the head.
        {0, 2600, kAhead, -1},
        {-1400, 4900, kAhead, -1},
        {0, 7800, kAhead, -1},
    };
    for (const Shot& s : shots) {
        QTask* met = nullptr;
        const int32_t part = PartHit(s, &met);
        EXPECT_EQ(part, s.nPart) << "across " << s.across << " z " << s.z << " side " << s.eSide;
        if (s.nPart < 0) {
            EXPECT_NE(met, body_) << "across " << s.across << " z " << s.z;
        }
    }
}

// The whole height of the body, every 5 cm from the ankle to the crown, is
// hit along its middle line (legs beside it).
TEST_F(HumanBodySampleTest, NoHeightOfTheBodyLetsAShotThrough) {
    for (double z = 0.05 * M; z <= 1.83 * M; z += 0.05 * M) {
        const double x = z < 3296 ? -600 : 0;  // the left leg below the hips
        QTask* met = nullptr;
        for (Side side : {kAhead, kBehind}) {
            const int32_t part = PartHit({x, z, side, 0}, &met);
            EXPECT_EQ(met, body_) << z / M << " m";
            EXPECT_GE(part, 0) << z / M << " m";
        }
    }
}

// The sample's stand animation holds the centre bone where the model rests
// it, 1 m up: a body that plays it is hit where it stands, not a metre lower.
TEST_F(HumanBodySampleTest, PlayingTheStandAnimationTheBodyIsHitAtItsOwnHeights) {
    ASSERT_EQ(HumanAnim_SetAnimationAndTimeFromState(body_, 3, 0, 0.0f), 3);
    ASSERT_STREQ(HumanAnim_GetActiveAnimation(body_), "stand");
    for (int32_t tick = 0; tick < 3; ++tick) HumanAnim_UpdateAnim(body_);
    const struct {
        double z;
        int32_t nPart;
    } shots[] = {{6881, HUMANDAMAGE_PART_HEAD}, {4900, HUMANDAMAGE_PART_CHEST}, {7800, -1}};
    for (const auto& s : shots) {
        QTask* met = nullptr;
        EXPECT_EQ(PartHit({0, s.z, kAhead, 0}, &met), s.nPart) << s.z / M << " m";
    }
}

}  // namespace
