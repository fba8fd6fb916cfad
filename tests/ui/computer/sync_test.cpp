// Dirty-rectangle sync: the redraw list and the two copy lists, the copy pass
// into the software back end's buffer, the overlap test and the child walks.
#include "ui/computer/sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/warninglog.h"
#include "presentation/pc_offscreenbuffer.h"
#include "presentation/screen.h"
#include "ui/computer/menuitemqtask.h"

namespace {

// A repaint target: logs the rectangles it is asked to redraw.
std::vector<SyncRedraw> gRedraws;
// Counts the register events that painter children receive.
int32_t gRegisters = 0;
// Handler for the redraw event. It copies the SyncRedraw the event carries so that the test can
// check its rectangle and buffer afterwards.
void* LogRedraw(QTask*, void* context) {
    gRedraws.push_back(*static_cast<const SyncRedraw*>(context));
    return nullptr;
}
// Handler for the register event, which carries no context. Each call adds one to gRegisters.
void* LogRegister(QTask*, void* context) {
    EXPECT_EQ(context, nullptr);
    ++gRegisters;
    return nullptr;
}

class SyncTest : public vaq2test::ChainFixture {
protected:
    // Source side in pixels. The screen is twice this in each direction, so a copy reaching past
    // the source would show up beyond pixel 63.
    static constexpr int32_t kSide = 64;

    void SetUp() override {
        ChainFixture::SetUp();
        gRedraws.clear();
        gRegisters = 0;
        OffscreenBuffer_Alloc(&source_, kSide, kSide);
        // Each source pixel is 0x01000000 plus its index, so none is 0. Any pixel copied onto the
        // cleared screen is therefore nonzero and can be told apart from untouched ones.
        for (int32_t i = 0; i < kSide * kSide; ++i) source_.pnPixels[i] = 0x01000000u + static_cast<uint32_t>(i);
        OffscreenBuffer_Alloc(&screen_, 2 * kSide, 2 * kSide);
        OffscreenBuffer_SetActiveOffscreenBuffer(&screen_);
        // This Sync copies from source_ into the active offscreen buffer, screen_, on a draw pass.
        sync_ = Sync_New(nullptr, &source_);
        ASSERT_NE(sync_, nullptr);
        // A task type of its own whose handlers log the two dirty-rectangle events, so children
        // made of it show what the sync broadcasts.
        painter_ = QTask_NewQTaskType("SyncPainter", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(painter_, Sync_GetRedrawDirtyRectangleQTaskEvent(), LogRedraw);
        QTask_LinkQTaskEventHandlerFn(painter_, Sync_GetRegisterDirtyRectangleQTaskEvent(), LogRegister);
    }
    void TearDown() override {
        QTask_Delete(sync_);
        QTask_DeleteQTaskType(painter_);
        OffscreenBuffer_SetActiveOffscreenBuffer(nullptr);
        OffscreenBuffer_DeAlloc(&screen_);
        OffscreenBuffer_DeAlloc(&source_);
        ChainFixture::TearDown();
    }

    Sync* S() { return reinterpret_cast<Sync*>(sync_); }
    void Draw() { QTask_TriggerQTaskEventNoContext(sync_, Screen_GetDrawQTaskEvent()); }
    // Row-major index: pixel (x, y) lies at y times the width plus x.
    uint32_t Screen(int32_t x, int32_t y) const { return screen_.pnPixels[y * screen_.nWidth + x]; }
    uint32_t Source(int32_t x, int32_t y) const { return source_.pnPixels[y * source_.nWidth + x]; }
    // The screen pixels that differ from 0, as "x,y" ranges per rectangle
    // found: left, top, right, bottom (inclusive), or "" for none.
    std::string Copied() const {
        // Finds the bounding box of all nonzero pixels and counts them. A count below the box area
        // means the copies do not fill one rectangle: for (0,0,2,2) and (10,10,2,2) the box is
        // 0..11 with area 144, against 8 pixels.
        int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1, n = 0;
        for (int32_t y = 0; y < screen_.nHeight; ++y)
            for (int32_t x = 0; x < screen_.nWidth; ++x) {
                if (!Screen(x, y)) continue;
                ++n;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        if (!n) return "";
        const int32_t area = (right - left + 1) * (bottom - top + 1);
        return std::to_string(left) + "," + std::to_string(top) + ".." + std::to_string(right) + "," +
               std::to_string(bottom) + (area == n ? "" : " (not a rectangle)");
    }
    void ClearScreen() { std::fill(screen_.pnPixels, screen_.pnPixels + screen_.nWidth * screen_.nHeight, 0u); }
    // Every copied pixel holds the source pixel at the same place.
    bool CopiesMatchSource() const {
        // A copied pixel outside the 64 x 64 source, or one that differs from the source pixel at
        // the same spot, fails the check.
        for (int32_t y = 0; y < screen_.nHeight; ++y)
            for (int32_t x = 0; x < screen_.nWidth; ++x)
                if (Screen(x, y) && (x >= kSide || y >= kSide || Screen(x, y) != Source(x, y))) return false;
        return true;
    }

    OffscreenBuffer source_{};
    OffscreenBuffer screen_{};
    QTask* sync_ = nullptr;
    QTaskType painter_ = QTASK_TYPE_UNDEFINED;
};

TEST_F(SyncTest, NewSyncIsCurrentUntilASyncIsDeleted) {
    EXPECT_EQ(Sync_GetSyncQTask(), sync_);
    EXPECT_EQ(Sync_GetSync(), S());
    // Sync_New makes the new Sync the current one, holding the buffer it was given.
    EXPECT_EQ(S()->ptBuffer, &source_);
    QTask_Delete(sync_);
    sync_ = nullptr;
    // With the current Sync deleted there is none left, so the registration and the redraw
    // broadcast below find nothing to act on.
    EXPECT_EQ(Sync_GetSync(), nullptr);
    // Without a current Sync a registration does nothing.
    Sync_RegisterDirtyRectangle(1, 2, 3, 4, 0);
    QTask* parent = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QTask_NewFn(parent, painter_, nullptr);
    Sync_RedrawDirtyRectangleChildren(parent);
    EXPECT_TRUE(gRedraws.empty());
    QTask_Delete(parent);
}

TEST_F(SyncTest, CopyOnlyRectangleIsCopiedTwiceAndNeverRepainted) {
    QTask* parent = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QTask_NewFn(parent, painter_, nullptr);
    // The last argument 1 marks the rectangle for copying only. It never reaches the redraw list,
    // but each blit list holds it once.
    Sync_RegisterDirtyRectangle(2, 3, 4, 5, 1);
    Sync_RedrawDirtyRectangleChildren(parent);
    EXPECT_TRUE(gRedraws.empty());
    for (int32_t pass = 0; pass < 2; ++pass) {
        ClearScreen();
        Draw();
        // x 2 with width 4 gives 2..5, and y 3 with height 5 gives 3..7. The same rectangle is
        // copied on both passes.
        EXPECT_EQ(Copied(), "2,3..5,7") << pass;
        EXPECT_TRUE(CopiesMatchSource()) << pass;
    }
    ClearScreen();
    Draw();
    // On the third pass both blit lists have been drained, so nothing is copied.
    EXPECT_EQ(Copied(), "");
    QTask_Delete(parent);
}

TEST_F(SyncTest, DrawPassesDrainTheTwoListsInTurn) {
    Draw();
    Draw();
    EXPECT_EQ(Copied(), "");  // nothing registered, nothing drawn
    Sync_RegisterDirtyRectangle(0, 0, 2, 2, 1);
    Draw();  // drains one list
    // A registration lands in both blit lists and each draw empties one of them, so one copy of
    // the rectangle is left.
    EXPECT_EQ(S()->atBlitList[0].nRect + S()->atBlitList[1].nRect, 1);
    Sync_RegisterDirtyRectangle(10, 10, 2, 2, 1);
    ClearScreen();
    // This pass drains the list that still held the first rectangle, now together with the second.
    Draw();  // the other list: both rectangles
    EXPECT_EQ(Copied(), "0,0..11,11 (not a rectangle)");
    EXPECT_EQ(Screen(0, 0), Source(0, 0));
    EXPECT_EQ(Screen(11, 11), Source(11, 11));
    ClearScreen();
    Draw();  // the list drained before: only the later rectangle
    EXPECT_EQ(Copied(), "10,10..11,11");
    ClearScreen();
    Draw();
    EXPECT_EQ(Copied(), "");
}

TEST_F(SyncTest, RedrawSendsEachRectangleToEachChildThenEmptiesTheList) {
    QTask* parent = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QTask_NewFn(parent, painter_, nullptr);
    QTask_NewFn(parent, painter_, nullptr);
    Sync_RegisterDirtyRectangle(1, 2, 3, 4, 0);
    Sync_RegisterDirtyRectangle(5, 6, 7, 8, 0);
    Sync_RedrawDirtyRectangleChildren(parent);
    // Two rectangles and two painter children give four calls in rectangle order: both children
    // get the first rectangle before either gets the second.
    ASSERT_EQ(gRedraws.size(), 4u);
    const int32_t expected[4] = {1, 1, 5, 5};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gRedraws[i].tRect.nX, expected[i]);
        EXPECT_EQ(gRedraws[i].ptBuffer, &source_);
    }
    EXPECT_EQ(gRedraws[3].tRect.nHeight, 8);
    // Broadcasting empties the redraw list, so a second broadcast reaches no child.
    EXPECT_EQ(S()->tRedrawList.nRect, 0);
    gRedraws.clear();
    Sync_RedrawDirtyRectangleChildren(parent);
    EXPECT_TRUE(gRedraws.empty());

    // The register event goes once to each of the two children, with no context.
    Sync_RegisterDirtyRectangleChildren(parent);
    EXPECT_EQ(gRegisters, 2);
    QTask_Delete(parent);
}

TEST_F(SyncTest, ContainerPassesTheDirtyRectangleEventsToItsItems) {
    QTask* parent = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    // The painter sits under a MenuItemQTask, so both events reach it only if the container
    // forwards them to its children.
    QTask_NewFn(MenuItemQTask_New(parent), painter_, nullptr);
    Sync_RegisterDirtyRectangle(1, 2, 3, 4, 0);
    Sync_RedrawDirtyRectangleChildren(parent);
    ASSERT_EQ(gRedraws.size(), 1u);
    EXPECT_EQ(gRedraws[0].tRect.nY, 2);
    Sync_RegisterDirtyRectangleChildren(parent);
    EXPECT_EQ(gRegisters, 1);
    QTask_Delete(parent);
}

TEST_F(SyncTest, FiftyFirstRectangleIsDroppedWithAWarning) {
    // Fills every list to SYNC_MAX_RECTS. Flag 0 puts each rectangle into the redraw list and into
    // both blit lists.
    for (int32_t i = 0; i < SYNC_MAX_RECTS; ++i) Sync_RegisterDirtyRectangle(i, 0, 1, 1, 0);
    const int32_t warnings = WarningLog_GetCount();
    // One rectangle past the capacity is dropped with a warning. Every list keeps its count, and
    // its last entry is still the one from the loop.
    Sync_RegisterDirtyRectangle(99, 0, 1, 1, 0);
    EXPECT_GT(WarningLog_GetCount(), warnings);
    for (const SyncRectList* list : {&S()->tRedrawList, &S()->atBlitList[0], &S()->atBlitList[1]}) {
        EXPECT_EQ(list->nRect, SYNC_MAX_RECTS);
        EXPECT_EQ(list->atRect[SYNC_MAX_RECTS - 1].nX, SYNC_MAX_RECTS - 1);
    }
    // A drained list takes rectangles again.
    Draw();
    Sync_RegisterDirtyRectangle(7, 7, 1, 1, 1);
    EXPECT_EQ(S()->atBlitList[1].nRect, 1);
}

TEST_F(SyncTest, BlitIsCutToTheSourceBuffer) {
    struct Case {
        SyncRect tRect;
        const char* zCopied;
    };
    // The copy is cut to the 64 x 64 source. A rectangle starting at -8 still covers 0..63, and
    // one from x 60 spanning 30 stops at 63. One starting at 70 lies wholly outside, and one of
    // zero width copies nothing.
    for (const Case& c : {Case{{0, 0, 100, 100}, "0,0..63,63"}, Case{{-8, -8, 100, 100}, "0,0..63,63"},
                          Case{{60, 50, 30, 30}, "60,50..63,63"}, Case{{70, 0, 5, 5}, ""},
                          Case{{0, 0, 0, 5}, ""}}) {
        ClearScreen();
        Sync_RegisterDirtyRectangle(c.tRect.nX, c.tRect.nY, c.tRect.nWidth, c.tRect.nHeight, 1);
        Draw();
        // Two draws drain both blit lists before the check, so no rectangle is left over for the
        // next case.
        Draw();  // both lists
        EXPECT_EQ(Copied(), c.zCopied) << c.tRect.nX << "," << c.tRect.nY;
        EXPECT_TRUE(CopiesMatchSource()) << c.tRect.nX << "," << c.tRect.nY;
    }
}

TEST_F(SyncTest, InsideTestsCornersOfBothRectangles) {
    // r covers 10..20 on both axes with its edges included, so a rectangle starting at 20 or
    // ending at 10 still counts as touching it.
    const SyncRect r{10, 10, 10, 10};
    struct Case {
        const char* zWhat;
        int32_t x, y, w, h;
        int32_t nInside;
    };
    // The plus-shaped crossing overlaps r, but no corner of either rectangle lies inside the
    // other, and the result for it is 0.
    for (const Case& c : {Case{"sharing the right edge", 20, 12, 5, 5, 1},
                          Case{"touching at a corner", 0, 0, 10, 10, 1},
                          Case{"holding r", 0, 0, 40, 40, 1},
                          Case{"inside r", 12, 12, 2, 2, 1},
                          Case{"overlapping a corner", 15, 15, 10, 10, 1},
                          Case{"plus-shaped crossing", 5, 14, 20, 2, 0},
                          Case{"apart", 21, 0, 5, 5, 0}}) {
        EXPECT_EQ(Sync_InsideDirtyRectangle(c.x, c.y, c.w, c.h, &r), c.nInside) << c.zWhat;
    }
}

}  // namespace
