// Overlay holders: the visible and infrared expressions, the overlay of each
// type under the game screen's viewport, the reference kept after the overlay
// went with its viewport, and the plain zoom overlay's parameters.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "level/parameterlist.h"
#include "level/tagitem.h"
#include "script/script.h"
#include "ui/menu/gamescreen.h"
#include "ui/overlays/binocularoverlay.h"
#include "ui/overlays/laserdesignatoroverlay.h"
#include "ui/overlays/overlay_fixture.h"
#include "ui/overlays/overlayholder.h"
#include "ui/overlays/sniperoverlay.h"
#include "ui/overlays/zoomoverlay.h"
#include "weapons/weapontype.h"

namespace {

using overlaytest::OverlayTest;

class OverlayHolderTest : public OverlayTest {
protected:
    // A game screen under the holder supplies the viewport that overlays are placed under.
    void SetUp() override {
        OverlayTest::SetUp();
        screen_ = GameScreen_New(holder_);
        ASSERT_NE(screen_, nullptr);
    }
    QTask* Viewport() const { return GameScreen_GetViewportQTask(screen_); }
    // Makes an OverlayHolder, sets its type and show-distance flag, copies in the expression
    // sources, then runs the update so the sources take effect. A null infrared source leaves that
    // expression as initialised.
    QTask* NewHolder(int32_t type, const char* visible, const char* infrared = nullptr, uint8_t distance = 1) {
        QTask* t = QTask_NewFn(holder_, OverlayHolder_GetQTaskType(), nullptr);
        OverlayHolder* h = H(t);
        h->eOverlayType = type;
        h->isShowDistance = distance;
        Source(&h->tVisible, visible);
        Source(&h->tInfrared, infrared);
        Update(t);
        return t;
    }
    // Copies the text, terminator included, into memory from Mem_Alloc. A null text leaves the
    // expression untouched.
    static void Source(LevelExpression* e, const char* text) {
        if (!text) return;
        e->zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::strcpy(e->zSource, text);
    }
    static void SetVisible(QTask* t, const char* text) {
        // Deinit then init drops the previous source before the new one is attached.
        Level_DeinitLevelExpression(&H(t)->tVisible);
        Level_InitLevelExpression(&H(t)->tVisible);
        Source(&H(t)->tVisible, text);
        Update(t);
    }
    static void Update(QTask* t) {
        int32_t loading = 0;
        // Update-internal-data with a loading flag of 0.
        QTask_TriggerQTaskEvent(t, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
    }
    static void Run(QTask* t, int32_t ticks = 1) {
        for (int32_t i = 0; i < ticks; ++i) QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN);
    }
    static OverlayHolder* H(QTask* t) { return reinterpret_cast<OverlayHolder*>(t); }
    // A holder may keep a reference whose task has gone with its viewport. That case yields null
    // here while ptOverlay itself stays non-null.
    static QTask* OverlayOf(QTask* t) { return H(t)->ptOverlay ? QReference_GetQTask(H(t)->ptOverlay) : nullptr; }
    int32_t ViewportChildren() const {
        int32_t n = 0;
        // Counts the viewport's direct children, so a test can see whether anything was added.
        for (QTask* c = QTask_GetFirstChild(Viewport()); c; c = QTask_GetNextSibling(c)) ++n;
        return n;
    }

    QTask* screen_ = nullptr;
};

TEST_F(OverlayHolderTest, AnEmptyVisibleExpressionNeverShowsAnything) {
    const int32_t before = ViewportChildren();
    // No visible source at all, so five ticks neither count as visible nor add a child to the
    // viewport.
    QTask* t = NewHolder(OVERLAY_BINOCULAR, nullptr);
    Run(t, 5);
    EXPECT_EQ(H(t)->nVisible, 0);
    EXPECT_EQ(H(t)->ptOverlay, nullptr);
    EXPECT_EQ(ViewportChildren(), before);
}

TEST_F(OverlayHolderTest, EachTypeMakesItsOverlayUnderTheViewport) {
    const struct {
        int32_t type;
        QTaskType (*overlayType)();
    } cases[] = {{OVERLAY_BINOCULAR, BinocularOverlay_GetQTaskType},
                 {OVERLAY_ZOOM, ZoomOverlay_GetQTaskType},
                 {OVERLAY_SNIPER, SniperOverlay_GetQTaskType},
                 {OVERLAY_LASERDESIGNATOR, LaserDesignatorOverlay_GetQTaskType}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        QTask* t = NewHolder(c.type, "1");
        // One tick is enough to create the overlay for a visible value of 1.
        Run(t);
        QTask* overlay = OverlayOf(t);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->nType, c.overlayType());
        EXPECT_EQ(overlay->ptParent, Viewport());
        // Each new overlay is appended as the viewport's last child.
        EXPECT_EQ(QTask_GetLastChild(Viewport()), overlay);
        // Further ticks keep the same overlay rather than making another.
        Run(t, 3);
        EXPECT_EQ(OverlayOf(t), overlay) << "made once";
        // Deleting the holder also takes its overlay out of the viewport.
        QTask_Delete(t);
        EXPECT_EQ(QTask_GetFirstChildOfType(Viewport(), c.overlayType()), nullptr)
            << "deleting the holder removes its overlay";
    }
}

TEST_F(OverlayHolderTest, AVisibleValueOfPointNineCountsAsZeroAndRemovesTheOverlay) {
    QTask* t = NewHolder(OVERLAY_BINOCULAR, "1");
    Run(t);
    ASSERT_NE(OverlayOf(t), nullptr);
    // Turned on so the test can see that removing the overlay switches it back off.
    BinocularOverlay_EnableInfra(1);
    // The values 0.9 and 1.9 count as 0 and 1: only the whole part of the visible value decides.
    SetVisible(t, "0.9");
    Run(t);
    EXPECT_EQ(H(t)->nVisible, 0);
    EXPECT_EQ(H(t)->ptOverlay, nullptr);
    EXPECT_EQ(QTask_GetFirstChildOfType(Viewport(), BinocularOverlay_GetQTaskType()), nullptr);
    EXPECT_EQ(BinocularOverlay_InfraEnabled(), 0) << "each removal clears the switch";
    SetVisible(t, "1.9");
    Run(t);
    EXPECT_EQ(H(t)->nVisible, 1);
    EXPECT_NE(OverlayOf(t), nullptr) << "shown again";
}

TEST_F(OverlayHolderTest, TheInfraredExpressionSetsTheSwitchEveryVisibleTick) {
    // Both expressions are 1. The first tick sets the infrared switch and then creates the scope,
    // whose creation switches it off again.
    QTask* t = NewHolder(OVERLAY_SNIPER, "1", "1");
    Run(t);
    EXPECT_EQ(BinocularOverlay_InfraEnabled(), 0) << "the new scope's creation switched it off after the expression";
    Run(t);
    // From the second visible tick the expression sets the switch, and it keeps doing so after
    // anything else clears it.
    EXPECT_EQ(BinocularOverlay_InfraEnabled(), 1);
    BinocularOverlay_EnableInfra(0);
    Run(t);
    EXPECT_EQ(BinocularOverlay_InfraEnabled(), 1);
}

TEST_F(OverlayHolderTest, ABinocularWithoutShowDistanceDrawsNoReadout) {
    int32_t strips[2] = {};
    // Draws a binocular once without and once with the distance readout. The strip counts are
    // indexed by the flag.
    for (uint8_t distance : {uint8_t(0), uint8_t(1)}) {
        QTask* t = NewHolder(OVERLAY_BINOCULAR, "1", nullptr, distance);
        Run(t);
        QTask* overlay = OverlayOf(t);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(reinterpret_cast<BinocularOverlay*>(overlay)->isShowDistance, distance);
        striptest::gStrips.clear();
        Draw(overlay);
        strips[distance] = int32_t(striptest::gStrips.size());
        QTask_Delete(t);
    }
    // One strip per character of the readout the font has.
    int32_t characters = 0;
    // Counts only the cells the font draws, since the expected difference is one strip per drawn
    // character.
    for (int32_t cell : Cells("Range: 1000+m")) characters += cell != 0;
    EXPECT_GT(characters, 0);
    EXPECT_EQ(strips[1] - strips[0], characters);
}

TEST_F(OverlayHolderTest, AnOverlayDeletedWithItsViewportIsNotMadeAgain) {
    QTask* t = NewHolder(OVERLAY_BINOCULAR, "1");
    Run(t);
    ASSERT_NE(OverlayOf(t), nullptr);
    // Replacing the screen deletes the old viewport and the overlay with it. The holder's
    // reference stays but resolves to nothing.
    QTask_Delete(screen_);
    screen_ = GameScreen_New(holder_);
    EXPECT_NE(H(t)->ptOverlay, nullptr);
    EXPECT_EQ(OverlayOf(t), nullptr);
    Run(t, 3);
    // With the reference still held, further visible ticks make no new overlay under the new
    // viewport.
    EXPECT_EQ(QTask_GetFirstChildOfType(Viewport(), BinocularOverlay_GetQTaskType()), nullptr);
    // Even hiding and showing again does not remake it: the held, empty reference is kept.
    SetVisible(t, "0");
    Run(t);
    Run(t);
    EXPECT_EQ(QTask_GetFirstChildOfType(Viewport(), BinocularOverlay_GetQTaskType()), nullptr)
        << "the empty reference stays";
}

TEST_F(OverlayHolderTest, WithoutAGameScreenNothingIsMade) {
    QTask_Delete(screen_);
    screen_ = nullptr;
    QTask* t = NewHolder(OVERLAY_BINOCULAR, "1");
    // With no screen, two visible ticks make nothing and no reference is kept.
    Run(t, 2);
    EXPECT_EQ(H(t)->ptOverlay, nullptr);
    screen_ = GameScreen_New(holder_);
    // The first tick after a screen exists makes the overlay.
    Run(t);
    EXPECT_NE(OverlayOf(t), nullptr) << "made once a screen is up";
}

TEST_F(OverlayHolderTest, AnUnknownTypeMakesNothingWithOneWarning) {
    overlaytest::gWarnings.clear();
    // 7 is not an overlay type. Three ticks must log exactly one warning that names it.
    QTask* t = NewHolder(7, "1");
    Run(t, 3);
    EXPECT_EQ(H(t)->ptOverlay, nullptr);
    int32_t warnings = 0;
    for (const std::string& w : overlaytest::gWarnings) warnings += w.find("overlay type 7") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST_F(OverlayHolderTest, TheTypeConstantsAndParameterLabels) {
    // The script knows the type constants by name.
    EXPECT_EQ(Script_ParseLineInt32("OVERLAY_LASERDESIGNATOR"), 3);
    EXPECT_EQ(Script_ParseLineInt32("OVERLAY_ZOOM"), 1);
    QTask* t = NewHolder(OVERLAY_BINOCULAR, nullptr);
    ParameterList* list = nullptr;
    // The parameter list must offer each of the four labels below.
    QTask_TriggerQTaskEvent(t, ParameterList_GetGetParameterListQTaskEvent(), &list);
    ASSERT_NE(list, nullptr);
    for (const char* label : {"Visible expression", "Infrared expression", "Overlay type", "Show Distance"})
        EXPECT_NE(ParameterList_GetParameterListItem(list, label), nullptr) << label;
    OverlayHolder* h = H(t);
    // These read back what NewHolder stored: its default distance of 1 and the type it was given.
    EXPECT_EQ(h->isShowDistance, 1);
    EXPECT_EQ(h->eOverlayType, OVERLAY_BINOCULAR);
}

TEST_F(OverlayHolderTest, AZoomOverlayTakesTheSpriteNameOrCreatesAnEmptyTag) {
    QTask* bare = QTask_NewFn(holder_, QTask_GetBaseQTaskType(), nullptr);
    QTask* named = QTask_NewFn(holder_, QTask_GetBaseQTaskType(), nullptr);
    // Gives only this owner a "Sprite filename" tag, with the value "scope.spr".
    TagItem_FindString256Value(named, "Sprite filename", 1, "scope.spr");
    const struct {
        QTask* owner;
        const char* name;
    } cases[] = {{bare, ""}, {named, "scope.spr"}};
    for (const auto& c : cases) {
        // Each zoom parameters task is of the zoom type, has no parent, and takes its sprite name
        // from the owner's tag. It leaves that tag in place, even on the owner that had none.
        QReference* ref = WeaponType_CreateParameters(ZoomOverlay_GetQTaskType(), c.owner);
        ASSERT_NE(ref, nullptr);
        QTask* parameters = QReference_GetQTask(ref);
        EXPECT_EQ(parameters->nType, ZoomOverlay_GetQTaskType());
        EXPECT_EQ(parameters->ptParent, nullptr);
        EXPECT_STREQ(reinterpret_cast<ZoomOverlay*>(parameters)->zSpriteFilename, c.name);
        EXPECT_NE(TagItem_Find(c.owner, "Sprite filename"), nullptr);
        // Deleting the parameters also nulls the caller's reference.
        WeaponType_DeleteParameters(&ref);
        EXPECT_EQ(ref, nullptr);
    }
    // The tag added to the bare owner holds an empty string, not the "x" passed here.
    EXPECT_STREQ(TagItem_FindString256Value(bare, "Sprite filename", 0, "x"), "");
    striptest::gStrips.clear();
    // Made with no parameters task: it has an empty sprite name and the status display draws
    // nothing.
    QTask* overlay = QTask_NewFn(holder_, ZoomOverlay_GetQTaskType(), nullptr);
    QTask_TriggerQTaskEvent(overlay, StatusScreen_GetStatusDisplayQTaskEvent(), nullptr);
    EXPECT_TRUE(striptest::gStrips.empty());
    EXPECT_STREQ(reinterpret_cast<ZoomOverlay*>(overlay)->zSpriteFilename, "");
}

}  // namespace
