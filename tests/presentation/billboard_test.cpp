// Billboards: the corners, colours and texture changes a queued quad prepares.
#include "presentation/billboard.h"

#include <gtest/gtest.h>

#include "presentation/transcontext.h"

namespace {

class BillboardTest : public testing::Test {
protected:
    void SetUp() override {
        // The tests overwrite the camera in the global active transform context, so it is saved
        // here and restored in TearDown.
        saved_ = TransContext_tActiveTransContext;
        Billboard_Open();
    }
    void TearDown() override {
        Billboard_Close();
        TransContext_tActiveTransContext = saved_;
    }
    static void SetCamera(const Real32x9& m) { TransContext_tActiveTransContext.mCamera = m; }
    TransContext saved_{};
};

// Distinct fake texture pointers built from a number; the tests only need them to differ, so that
// texture changes can be counted.
Texture* Tex(intptr_t n) { return reinterpret_cast<Texture*>(n * 64); }

struct Expected {
    float x, y, z, u, v;
    uint32_t colour;
};

}  // namespace

TEST_F(BillboardTest, CornersFaceTheCameraWithEdgeAlphas) {
    // Position (10, 20, 30), width 2 and height 5, then red 1, green 0.5 and blue 0, and two edge
    // alphas. The quad spans x 10 ± 2 and z from 30 down to 25; in ARGB, green 0.5 becomes 0x7f,
    // the 1.0 alpha reaches the corners at the item's height and the 0.5 alpha those 5 below.
    BillboardItem item{{10, 20, 30}, 2, 5, Tex(1), 1.0f, 0.5f, 0.0f, 0.5f, 1.0f};
    struct Case {
        Real32x9 camera;
        Expected corners[4];
    } cases[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0},
         {{8, 20, 30, 0, 1, 0xffff7f00u},
          {12, 20, 30, 1, 1, 0xffff7f00u},
          {8, 20, 25, 0, 0, 0x7fff7f00u},
          {12, 20, 25, 1, 0, 0x7fff7f00u}}},
        // The camera matrix's transpose turns the quad: its x row is world y.
        {{0, 1, 0, -1, 0, 0, 0, 0, 1, 0},
         {{10, 18, 30, 0, 1, 0xffff7f00u},
          {10, 22, 30, 1, 1, 0xffff7f00u},
          {10, 18, 25, 0, 0, 0x7fff7f00u},
          {10, 22, 25, 1, 0, 0x7fff7f00u}}},
    };
    // Each corner of the last quad drawn is read back from the draw stats in order: the two upper
    // corners, then the two lower, with u running 0 to 1 and v equal to 1 along the upper edge.
    for (const Case& c : cases) {
        SetCamera(c.camera);
        Billboard_DrawSorted(&item);
        const BillboardVertex* got = Billboard_GetDrawStats()->atCorner;
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(got[i].fX, c.corners[i].x) << i;
            EXPECT_FLOAT_EQ(got[i].fY, c.corners[i].y) << i;
            EXPECT_FLOAT_EQ(got[i].fZ, c.corners[i].z) << i;
            EXPECT_EQ(got[i].fU, c.corners[i].u) << i;
            EXPECT_EQ(got[i].fV, c.corners[i].v) << i;
            EXPECT_EQ(got[i].nColour, c.corners[i].colour) << i;
        }
    }
    // An alpha from 1 up is full; out-of-range colours are clamped.
    item = BillboardItem{{0, 0, 0}, 1, 1, Tex(1), 2.0f, -1.0f, 0.0f, 7.0f, 1.5f};
    // Red 2 clamps to 0xff and green -1 to 0, and alphas 7 and 1.5 both give 0xff on corners 0 and
    // 3.
    Billboard_DrawSorted(&item);
    EXPECT_EQ(Billboard_GetDrawStats()->atCorner[0].nColour, 0xffff0000u);
    EXPECT_EQ(Billboard_GetDrawStats()->atCorner[3].nColour, 0xffff0000u);
}

TEST_F(BillboardTest, NullDrawsNothingAndSharedTexturesSkipTheChange) {
    // A null item draws nothing and adds nothing to the counts.
    Billboard_DrawSorted(nullptr);
    EXPECT_EQ(Billboard_GetDrawStats()->nDrawn, 0);
    BillboardItem items[] = {{{0, 0, 1}, 1, 1, Tex(1), 1, 1, 1, 1, 1}, {{0, 0, 1}, 1, 1, Tex(1), 1, 1, 1, 1, 1},
                             {{0, 0, 1}, 1, 1, Tex(2), 1, 1, 1, 1, 1}, {{0, 0, 1}, 1, 1, Tex(2), 1, 1, 1, 1, 1},
                             {{0, 0, 1}, 1, 1, Tex(1), 1, 1, 1, 1, 1}};
    for (BillboardItem& b : items) {
        Billboard_DrawSorted(&b);
        Billboard_DrawSorted(nullptr);  // the end of a run changes nothing
    }
    EXPECT_EQ(Billboard_GetDrawStats()->nDrawn, 5);
    // The textures run 1, 1, 2, 2, 1: the first draw, the switch to 2 and the switch back to 1
    // make three changes, and the repeats make none, even with a null draw between them.
    EXPECT_EQ(Billboard_GetDrawStats()->nTextureChanges, 3);
}
