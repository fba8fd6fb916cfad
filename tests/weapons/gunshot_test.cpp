// The bullet queue of a weapon handler's GunShot and what a listener hears of it.
#include "weapons/gunshot.h"

#include <gtest/gtest.h>

#include "common/chain_fixture.h"

namespace {

constexpr double M = 4096.0;

class GunShotTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        shot_ = GunShot_New(nullptr, nullptr);
        ASSERT_NE(shot_, nullptr);
    }
    void TearDown() override {
        QTask_Delete(&shot_->tQTask);
        ChainFixture::TearDown();
    }
    // A bullet from the point along +x for the metres.
    void Add(Real64x3 start, float metres) {
        const Real32x3 along{1.0f, 0.0f, 0.0f};
        GunShot_AddInstant(shot_, &start, &along, metres, 1.0f, 1.0f, nullptr, nullptr);
    }
    GunShot* shot_ = nullptr;
};

TEST_F(GunShotTest, FifteenBulletsATickAreKept) {
    for (int32_t i = 0; i < 16; ++i) Add(Real64x3{0, double(i) * M, 0}, 100.0f);
    EXPECT_EQ(shot_->nPending, GUNSHOT_MAX_PENDING) << "the 16th is dropped";
    EXPECT_EQ(shot_->aptOrder[14]->vStart.y, 14 * M);
    EXPECT_FLOAT_EQ(shot_->aptOrder[0]->fLength, 100.0f * 4096.0f);
    GunShot_ClearInstantItems(shot_);
    EXPECT_EQ(shot_->nPending, 0);
    Add(Real64x3{}, 1.0f);
    EXPECT_EQ(shot_->aptOrder[0], &shot_->atItem[0]) << "cleared slots are free again";
    GunShot_SetMaxPenetrations(shot_, 60);
    EXPECT_EQ(shot_->nMaxPenetrations, GUNSHOT_MAX_PENETRATIONS);
    GunShot_EnableGunShotEffects(0);
    EXPECT_EQ(GunShot_IsGunShotEffectsEnabled(), 0);
    GunShot_EnableGunShotEffects(1);
    EXPECT_EQ(GunShot_IsGunShotEffectsEnabled(), 1);
}

TEST_F(GunShotTest, AListenerHearsWhereABulletPassesWithinTwoMetres) {
    Add(Real64x3{0, 0, 0}, 100.0f);
    const struct {
        const char* name;
        Real64x3 listener;
        int32_t nPoints;
        Real64x3 heard;
    } rows[] = {
        {"1 m from the path", {50 * M, 1 * M, 0}, 1, {50 * M, 0, 0}},
        {"3 m from the path", {50 * M, 3 * M, 0}, 0, {}},
        {"beside the muzzle", {-1 * M, 0.5 * M, 0}, 1, {0, 0, 0}},
        {"beside the end", {101 * M, 0, 1 * M}, 1, {100 * M, 0, 0}},
        {"beyond the end", {110 * M, 0, 0}, 0, {}},
    };
    for (const auto& row : rows) {
        Real64x3 out[4];
        ASSERT_EQ(GunShot_FindHearableIntersections(out, 4, shot_, &row.listener), row.nPoints) << row.name;
        if (row.nPoints == 0) continue;
        EXPECT_NEAR(out[0].x, row.heard.x, 1e-6) << row.name;
        EXPECT_NEAR(out[0].y, row.heard.y, 1e-6) << row.name;
        EXPECT_NEAR(out[0].z, row.heard.z, 1e-6) << row.name;
    }
    Add(Real64x3{0, 1 * M, 0}, 100.0f);
    Real64x3 out[2];
    const Real64x3 listener{50 * M, 0.5 * M, 0};
    EXPECT_EQ(GunShot_FindHearableIntersections(out, 2, shot_, &listener), 2) << "one point per bullet";
    EXPECT_EQ(GunShot_FindHearableIntersections(out, 1, shot_, &listener), 1) << "at most the maximum";
}

}  // namespace
