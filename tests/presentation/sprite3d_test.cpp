// 3D sprites: the pool, the world registration and the projected quad.
#include "presentation/sprite3d.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/chain_fixture.h"
#include "presentation/qsprite.h"
#include "presentation/qvertex.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"
#include "presentation/viewport.h"
#include "world/world.h"

namespace {

// Both records are filled only by RecordStrip and emptied in SetUp and before each drawing case;
// gVertices holds just the vertices of the latest strip, because assign replaces its contents on
// every call.
std::vector<QVertexStrip> gStrips;
std::vector<QVertex> gVertices;

// Installed as the active render mode's strip method, so each strip the sprite registers arrives
// here; the vertices are copied out so the checks read them after the call has returned.
void* RecordStrip(void* argument) {
    const auto* strip = static_cast<const QVertexStrip*>(argument);
    gStrips.push_back(*strip);
    gVertices.assign(strip->ptVertices, strip->ptVertices + strip->nVertices);
    return nullptr;
}

class Sprite3DTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        world_ = World_New(2000);
        gStrips.clear();
        // The slot is looked up once and its previous method is saved, so TearDown puts back
        // exactly what was there.
        slot_ = QVertex_GetRegisterStripMethod();
        savedSlot_ = RenderMode_tActiveRenderMode[slot_];
        RenderMode_tActiveRenderMode[slot_] = RecordStrip;
        // The whole view is saved before it is changed. The camera then sits at the origin with an
        // identity rotation and a scale of 100, centred on (320, 240), which keeps the projected
        // corners easy to predict.
        savedView_ = TransContext_tActiveTransContext;
        TransContext& v = TransContext_tActiveTransContext;
        v.mCamera = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        v.vCamera = Real64x3{0, 0, 0};
        v.fScaleX = v.fScaleY = 100.0f;
        v.fCentreX = 320.0f;
        v.fCentreY = 240.0f;
        // Frame 0 spans the whole texture, 0 to 1 in U and V. Only that frame is counted, so a new
        // sprite's nFrame of 0 is the only valid frame.
        frames_[0].fRightU = frames_[0].fBottomV = 1.0f;
        sprite_.ptFrames = frames_;
        sprite_.nFrames = 1;
    }
    void TearDown() override {
        TransContext_tActiveTransContext = savedView_;
        RenderMode_tActiveRenderMode[slot_] = savedSlot_;
        World_Delete(world_);
        ChainFixture::TearDown();
    }
    // Each sprite gets colours 1, 2 and 3 and render flags 0x40, which the tests below read back.
    // Width 5 and height 2 set the quad's size.
    QTask* New(const Real64x3& at, float w = 5.0f, float h = 2.0f) {
        const uint32_t colours[3] = {1, 2, 3};
        return Sprite3D_New(world_, &at, w, h, colours, &sprite_, 0x40);
    }

    World* world_ = nullptr;
    int32_t slot_ = -1;
    RenderModeMethodFn savedSlot_ = nullptr;
    TransContext savedView_{};
    // The frames and the sprite are fixture members because Sprite3D_New is handed a pointer to
    // sprite_, and that pointer must stay valid while any sprite is alive.
    QSpriteFrame frames_[2]{};
    QSprite sprite_{};
};

}  // namespace

TEST_F(Sprite3DTest, PoolOfAHundredRecordsInTheWorld) {
    std::vector<QTask*> sprites;
    // Sprites are spaced 100 units apart in x. Every pool slot must succeed and be registered with
    // the world.
    for (uint32_t i = 0; i < SPRITE3D_POOL_SIZE; ++i) {
        QTask* s = New(Real64x3{static_cast<double>(i) * 100, 0, 0});
        ASSERT_NE(s, nullptr) << i;
        EXPECT_TRUE(DynCubeObj_IsRegistered(s));
        sprites.push_back(s);
    }
    // With the pool full, one more request returns null instead of growing the pool.
    EXPECT_EQ(New(Real64x3{0, 0, 0}), nullptr);
    const Sprite3D* first = Sprite3D_Get(sprites[0]);
    EXPECT_EQ(first->nFrame, 0);
    EXPECT_EQ(first->anColour[2], 3u);
    EXPECT_EQ(first->nRenderFlags, 0x40u);
    // Deleting the last sprite frees its slot, so the next New succeeds again.
    Sprite3D_Delete(world_, sprites.back());
    sprites.back() = New(Real64x3{0, 0, 0});
    EXPECT_NE(sprites.back(), nullptr);
    for (QTask* s : sprites) Sprite3D_Delete(world_, s);
}

// The camera looks along +z from the origin. Only positive depth is drawn; a depth of exactly 0
// counts as not in front.
TEST_F(Sprite3DTest, DrawsAProjectedQuadOnlyInFrontOfTheCamera) {
    struct Case {
        Real64x3 at;
        bool drawn;
    } cases[] = {
        {{10, 0, 10}, true},
        {{10, 0, 0}, false},
        {{10, 0, -10}, false},
    };
    for (const Case& c : cases) {
        gStrips.clear();
        QTask* s = New(c.at);
        ASSERT_NE(s, nullptr);
        // The enter event is what makes the sprite register its strip, so gStrips counts the
        // draws.
        QTask_TriggerQTaskEvent(s, QTASK_EVENT_ENTER, nullptr);
        ASSERT_EQ(gStrips.size(), c.drawn ? 1u : 0u) << c.at.z;
        Sprite3D_Delete(world_, s);
    }
    QTask* s = New(Real64x3{10, 0, 10});
    QTask_TriggerQTaskEvent(s, QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(gStrips.size(), 1u);
    // The strip's list comes from the sprite's depth: z = 10 here.
    EXPECT_EQ(gStrips[0].nList, Viewport_GetLogZ(10.0f));
    EXPECT_EQ(gStrips[0].nRenderFlags, 0x40);
    ASSERT_EQ(gVertices.size(), 4u);
    // Worked values: centre x = 320 + 100·10/10 = 420 and centre y = 240. Width 5 gives ±100·5/10
    // = ±50, so x runs from 370 to 470. Height 2 gives ±20, so y runs from 220 to 260, with screen
    // y growing downwards. The corners come top-left, top-right, bottom-left, bottom-right.
    const float xy[4][2] = {{370, 220}, {470, 220}, {370, 260}, {470, 260}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(gVertices[i].fX, xy[i][0]) << i;
        EXPECT_FLOAT_EQ(gVertices[i].fY, xy[i][1]) << i;
    }
    Sprite3D_Delete(world_, s);
}
