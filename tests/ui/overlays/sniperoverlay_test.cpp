// Scope overlays: the infrared parameters and the switch, the general scope's
// range readout and heading strip, deletion before any draw, and the AUG
// scope that no view reaches.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/qreference.h"
#include "level/tagitem.h"
#include "ui/overlays/augsniperoverlay.h"
#include "ui/overlays/binocularoverlay.h"
#include "ui/overlays/dragunovsniperoverlay.h"
#include "ui/overlays/g11sniperoverlay.h"
#include "ui/overlays/g36sniperoverlay.h"
#include "ui/overlays/overlay_fixture.h"
#include "ui/overlays/psg1sniperoverlay.h"
#include "ui/overlays/sniperoverlay.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "common/units.h"

namespace {

using overlaytest::OverlayTest;
using striptest::gStrips;


class SniperOverlayTest : public OverlayTest {
protected:
    // A Zoom's stand-in owner with or without the infrared tag item.
    QTask* Owner(int32_t infrared) {
        QTask* owner = QTask_NewFn(holder_, QTask_GetBaseQTaskType(), nullptr);
        if (infrared >= 0) TagItem_FindBool8Value(owner, "Infrared on/off", 1, infrared);
        return owner;
    }
    // Points the overlay along the direction (the orientation's second column).
    static void Position(QTask* overlay, const Real64x3& at, const Real32x9& orientation) {
        SniperOverlayPosition p{&at, &orientation};
        QTask_TriggerQTaskEvent(overlay, Weapon_GetPositionOverlayQTaskEvent(), &p);
    }
};

// Looking along +x: the second column is (1, 0, 0).
constexpr Real32x9 kAlongX{0, 1, 0, -1, 0, 0, 0, 0, 1, 0};
constexpr Real32x9 kAlongY{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

// Each scope's parameters are the base scope type with infrared on, taken from the owner's tag.
// Creating the overlay switches the tint on and deleting it switches it off. The general scope
// draws six quads, the rifle scopes four.
TEST_F(SniperOverlayTest, InfraredParametersSwitchTheTintOnButOnlyTheGeneralScopeDrawsIt) {
    LoadSprite(SNIPEROVERLAY_CORNER_SPRITE);
    LoadSprite(BINOCULAROVERLAY_INFRA_SPRITE);
    QTask* owner = Owner(1);
    const struct {
        QTaskType type;
        int32_t sprites;  // the four corners, and the infrared halves of the general scope
    } cases[] = {{SniperOverlay_GetQTaskType(), 6},     {G36SniperOverlay_GetQTaskType(), 4},
                 {G11SniperOverlay_GetQTaskType(), 4},  {Psg1SniperOverlay_GetQTaskType(), 4},
                 {DragunovSniperOverlay_GetQTaskType(), 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QTask_GetQTaskTypeName(c.type));
        QReference* ref = WeaponType_CreateParameters(c.type, owner);
        ASSERT_NE(ref, nullptr) << "the rifle scopes inherit the parameter handler";
        QTask* parameters = QReference_GetQTask(ref);
        EXPECT_EQ(parameters->nType, SniperOverlay_GetQTaskType()) << "always the base type";
        EXPECT_EQ(parameters->ptParent, nullptr);
        EXPECT_EQ(reinterpret_cast<SniperOverlay*>(parameters)->isInfrared, 1);
        // Cleared first so the check below shows that the overlay's creation itself switched the
        // tint on.
        BinocularOverlay_EnableInfra(0);
        QTask* overlay = QTask_NewFn(holder_, c.type, parameters);
        EXPECT_EQ(BinocularOverlay_InfraEnabled(), 1);
        gStrips.clear();
        Draw(overlay);
        EXPECT_EQ(SpriteStrips(), c.sprites);
        QTask_Delete(overlay);
        EXPECT_EQ(BinocularOverlay_InfraEnabled(), 0) << "deletion switches it off";
        WeaponType_DeleteParameters(&ref);
    }
    // No parameters task exists for the AUG type, so the call returns null.
    EXPECT_EQ(WeaponType_CreateParameters(AugSniperOverlay_GetQTaskType(), owner), nullptr)
        << "the AUG scope gets no parameters task";
}

TEST_F(SniperOverlayTest, AnOwnerWithoutTheTagGetsItWithTheTintOff) {
    // An owner with no infrared tag: the parameters read infrared off, and the tag is added with
    // the value 0.
    QTask* owner = Owner(-1);
    QReference* ref = WeaponType_CreateParameters(SniperOverlay_GetQTaskType(), owner);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(reinterpret_cast<SniperOverlay*>(QReference_GetQTask(ref))->isInfrared, 0);
    EXPECT_NE(TagItem_Find(owner, "Infrared on/off"), nullptr);
    EXPECT_EQ(TagItem_FindBool8Value(owner, "Infrared on/off", 0, 1), 0);
    // A scope made without a parameters task leaves the tint off.
    QTask* overlay = QTask_NewFn(holder_, SniperOverlay_GetQTaskType(), nullptr);
    EXPECT_EQ(BinocularOverlay_InfraEnabled(), 0) << "no parameters task: off";
    QTask_Delete(overlay);
    WeaponType_DeleteParameters(&ref);
}

TEST_F(SniperOverlayTest, TheRangeReadoutShowsTheHitInMetresOrTheReachWithAPlus) {
    // A wall 100 m ahead along +x; nothing along +y.
    solids_.AddBox({100 * M, -50 * M, -50 * M}, {101 * M, 50 * M, 50 * M});
    QTask* overlay = QTask_NewFn(holder_, SniperOverlay_GetQTaskType(), nullptr);
    const struct {
        const Real32x9* orientation;
        const char* text;
    } cases[] = {{&kAlongX, "Range: 100m"}, {&kAlongY, "Range: 1000+m"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Position(overlay, {0, 0, 0}, *c.orientation);
        Draw(overlay);
        const SniperOverlay* s = reinterpret_cast<SniperOverlay*>(overlay);
        ASSERT_NE(s->ptRangeText, nullptr);
        EXPECT_EQ(Cells(s->ptRangeText), Cells(c.text));
        // The readout sits at trunc(640 * 0.365) = 233 and trunc(480 * 0.52) = 249, whichever text
        // it shows.
        EXPECT_FLOAT_EQ(s->ptRangeText->fX, std::trunc(640 * 0.365f));
        EXPECT_FLOAT_EQ(s->ptRangeText->fY, std::trunc(480 * 0.52f));
    }
}

TEST_F(SniperOverlayTest, TheHeadingPutsItsLetterAndLongTickUnderTheMiddleMarks) {
    QTask* overlay = QTask_NewFn(holder_, SniperOverlay_GetQTaskType(), nullptr);
    // The strip: 224 pixels from x 208, so its middle is at x 320 (as the
    // process's rounding makes these products).
    const float middle = 640.0f * 0.325f + 640.0f * 0.35f / 2;
    const struct {
        const Real32x9* orientation;
        int32_t letter;  // W N E S
    } cases[] = {{&kAlongX, 2}, {&kAlongY, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        Position(overlay, {0, 0, 0}, *c.orientation);
        gStrips.clear();
        Draw(overlay);
        const SniperOverlay* s = reinterpret_cast<SniperOverlay*>(overlay);
        const Text* letter = s->aptCompassLetter[c.letter];
        ASSERT_NE(letter, nullptr);
        // The letter is centred on the middle, with its left edge at trunc(320 - width / 2).
        EXPECT_FLOAT_EQ(letter->fX, std::trunc(middle - float(Text_GetWidth(letter)) / 2));
        // The long tick (12 pixels, render flags 0) stands at the middle.
        int32_t longTicks = 0;
        // A long tick is a flag-0 strip of two vertices with equal x, standing half a pixel left
        // of the middle, that is at 319.5, and 12 pixels tall. Exactly one may match.
        for (const auto& strip : gStrips)
            if (strip.nFlags == 0 && strip.atVertex.size() == 2 &&
                std::fabs(strip.atVertex[0].fX - strip.atVertex[1].fX) < 1e-3f &&
                std::fabs(strip.atVertex[0].fX + 0.5f - middle) < 1e-3f)
                longTicks += std::fabs(std::fabs(strip.atVertex[1].fY - strip.atVertex[0].fY) - 12.0f) < 1e-3f;
        EXPECT_EQ(longTicks, 1);
    }
}

// Texts are not created before the first draw, yet deleting the scope still switches off the tint
// its creation turned on.
TEST_F(SniperOverlayTest, AnOverlayNeverDrawnOwnsNoTextsAndItsDeletionSwitchesTheTintOff) {
    QTask* owner = Owner(1);
    QReference* ref = WeaponType_CreateParameters(SniperOverlay_GetQTaskType(), owner);
    QTask* overlay = QTask_NewFn(holder_, SniperOverlay_GetQTaskType(), QReference_GetQTask(ref));
    const SniperOverlay* s = reinterpret_cast<SniperOverlay*>(overlay);
    EXPECT_EQ(s->ptRangeText, nullptr);
    for (const Text* letter : s->aptCompassLetter) EXPECT_EQ(letter, nullptr);
    EXPECT_EQ(BinocularOverlay_InfraEnabled(), 1);
    QTask_Delete(overlay);
    EXPECT_EQ(BinocularOverlay_InfraEnabled(), 0);
    WeaponType_DeleteParameters(&ref);
}

TEST_F(SniperOverlayTest, TheAugScopeIsNeverPositionedAndDrawsTheSameForAnyView) {
    LoadSprite(SNIPEROVERLAY_CORNER_SPRITE);
    // The AUG type has no handler for the position event, while the G36 scope has one.
    EXPECT_EQ(QTask_GetHandler(Weapon_GetPositionOverlayQTaskEvent(), AugSniperOverlay_GetQTaskType()).pfContext,
              nullptr);
    EXPECT_NE(QTask_GetHandler(Weapon_GetPositionOverlayQTaskEvent(), G36SniperOverlay_GetQTaskType()).pfContext,
              nullptr);
    QTask* overlay = QTask_NewFn(holder_, AugSniperOverlay_GetQTaskType(), nullptr);
    std::vector<std::vector<float>> drawn;
    for (const Real32x9* view : {&kAlongX, &kAlongY}) {
        // Each view is sent through the position event, then drawn through the status display, and
        // the vertex positions are gathered for comparison.
        Position(overlay, {5 * M, 7 * M, 0}, *view);
        gStrips.clear();
        QTask_TriggerQTaskEvent(overlay, StatusScreen_GetStatusDisplayQTaskEvent(), nullptr);
        std::vector<float> points;
        for (const auto& strip : gStrips)
            for (const QVertex& v : strip.atVertex) points.insert(points.end(), {v.fX, v.fY});
        drawn.push_back(points);
    }
    // The surround, the circle's 48 segments, three posts, three thin lines and 32 small-circle segments.
    EXPECT_EQ(SpriteStrips(), 4);
    // 4 + 48 + 3 + 3 + 32 = 90 strips in the last draw.
    EXPECT_EQ(gStrips.size(), 4u + 48u + 3u + 3u + 32u);
    // Both views give identical vertices, so the AUG drawing does not depend on the view.
    EXPECT_EQ(drawn[0], drawn[1]);
}

}  // namespace
