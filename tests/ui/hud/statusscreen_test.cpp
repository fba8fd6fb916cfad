// The status screen: its making at the server's empty display in both game
// modes, the radar range keys, the receiver of "StatusDisplay", the map status
// delay and the door the world reaches it through.
#include "ui/hud/statusscreen.h"

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/qreference.h"
#include "foundation/resource.h"
#include "presentation/fontmanager.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "presentation/statictilemap.h"
#include "ui/hud/hud_fixture.h"
#include "ui/hud/textscroller.h"
#include "world/qcamera.h"

namespace {

// New sets the game mode before creating the screen, since the screen decides at creation which
// parts to make. Every screen is made under holder_.
class StatusScreenTest : public hudtest::HudTest {
protected:
    StatusScreen* New(int32_t mode) {
        GameState_SetGameMode(mode);
        return reinterpret_cast<StatusScreen*>(StatusScreen_New(holder_));
    }
};

// The whole make-and-delete cycle runs once in mode 0 and once in multiplayer. The network-only
// parts must exist in the second pass alone. Deleting the screen must clear both the global status
// screen and the action menu.
TEST_F(StatusScreenTest, NetworkTextsAndScrollersAreMadeOnlyInANetworkGame) {
    for (int32_t mode : {0, GAME_GAMEMODE_MULTIPLAYER}) {
        StatusScreen* s = New(mode);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(StatusScreen_GetStatusScreen(), &s->tQTask);
        const bool network = mode == GAME_GAMEMODE_MULTIPLAYER;
        EXPECT_EQ(s->ptTalkText != nullptr, network) << mode;
        // This score-row text, indexed as the array stands, exists only in a network game.
        EXPECT_EQ(s->aatScoreRow[1][15][4] != nullptr, network);
        EXPECT_EQ(s->ptCriticalMessages != nullptr, network);
        EXPECT_EQ(s->ptServerMessages != nullptr, network);
        EXPECT_NE(s->ptWeaponNameText, nullptr);
        EXPECT_NE(s->ptStatusMessageScreen, nullptr);
        EXPECT_NE(ActionMenuScreen_GetQTask(), nullptr);
        // The radar range starts at its minimum, and the compass vector starts with its second
        // component at 1.
        EXPECT_FLOAT_EQ(s->vRadarRange, STATUSSCREEN_RANGE_MIN);
        EXPECT_FLOAT_EQ(s->vCompassDirection[1], 1.0f);
        if (network) {
            // At 0 x 0 every place collapses to the corner.
            const auto* server = reinterpret_cast<const TextScroller*>(s->ptServerMessages);
            EXPECT_FLOAT_EQ(server->vX, 0.0f);
            EXPECT_FLOAT_EQ(server->vY, 0.0f);
            // The server scroller keeps a line for 410 ticks and shows five lines, the same values
            // TextScrollerTest uses by default.
            EXPECT_EQ(server->nLifeTicks, 410);
            EXPECT_EQ(server->nShownLines, 5);
        }
        QTask_Delete(&s->tQTask);
        EXPECT_EQ(StatusScreen_GetStatusScreen(), nullptr);
        EXPECT_EQ(ActionMenuScreen_GetQTask(), nullptr);
    }
    // Neither mode warns. Each mode logs its own summary once, and the single-player one reports
    // no font because the sample data has no HUD font loaded.
    EXPECT_TRUE(hudtest::gWarnings.empty());
    EXPECT_EQ(Logged("StatusScreen: made at 0 x 0, no network texts, 3 of 36 sprites, font none"), 1);
    EXPECT_EQ(Logged("StatusScreen: made at 0 x 0, network texts and scrollers, 3 of 36 sprites"), 1);
}

// The sample data has no HUD font: the screen is made, its texts are empty.
TEST_F(StatusScreenTest, WithoutTheHudFontTheTextsMeasureNothing) {
    // Without the font, ptFont is null and the height is 0. A text given a string still measures 0
    // by 0, so the screen is made with empty texts rather than failing.
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    EXPECT_EQ(s->ptFont, nullptr);
    EXPECT_FLOAT_EQ(s->vFontHeight, 0.0f);
    Text_SetString(s->ptObjectiveText, "Capture the flag");
    EXPECT_EQ(Text_GetWidth(s->ptObjectiveText), 0);
    EXPECT_EQ(Text_GetHeight(s->ptObjectiveText), 0);
}

// A font that failed to load leaves no reference in the registry; the game's
// font pack holds the one the screen asks for.
TEST_F(StatusScreenTest, AMissingFontIsReleasedAndTheGamesFontPackHoldsTheHudFont) {
    // In the first pass, without the pack, the font lookup fails and the registry keeps no entry
    // for the failed load. In the second pass, with the pack, the screen holds the font with one
    // reference, and deleting the screen removes the font from the registry.
    StatusScreen* s = New(0);
    ASSERT_EQ(s->ptFont, nullptr);
    EXPECT_EQ(FontManager_FindFontByName(STATUSSCREEN_FONT), nullptr);
    QTask_Delete(&s->tQTask);

    void* fonts = Resource_Load("LOCAL:common/fonts/fonts_lo.res", nullptr);
    ASSERT_NE(fonts, nullptr);
    s = New(0);
    ASSERT_NE(s->ptFont, nullptr);
    EXPECT_GT(s->vFontHeight, 0.0f);
    ASSERT_NE(FontManager_FindFontByName(STATUSSCREEN_FONT), nullptr);
    EXPECT_EQ(FontManager_FindFontByName(STATUSSCREEN_FONT)->nRefCount, 1);
    QTask_Delete(&s->tQTask);
    EXPECT_EQ(FontManager_FindFontByName(STATUSSCREEN_FONT), nullptr);
    // The pack is flushed only after the screen that used its font is gone.
    Resource_Flush(fonts);
}

TEST_F(StatusScreenTest, TheSampleIconsLoadAndTheIconTableIsOffered) {
    StatusScreen* s = New(0);
    // The name tables can be read while the screen exists. Their entries name sprites inside the
    // STATUSSCREEN pack.
    EXPECT_STREQ(StatusScreen_GetActivateIconPointerArray()[0], "STATUSSCREEN:action_searchcab.spr");
    EXPECT_STREQ(StatusScreen_GetActivateIconPointerArray()[20], "STATUSSCREEN:a_drag.spr");
    EXPECT_STREQ(StatusScreen_GetMessageIconNameArray()[1], "STATUSSCREEN:note.spr");
    // GetActivateIcon returns the screen's own sprite slot for an index in range. It returns null
    // for 21, past the last entry checked at 20.
    EXPECT_EQ(StatusScreen_GetActivateIcon(5), &s->atQSpriteActivateIcon[5]);
    // An icon whose file is in the sample pack gets frames. One that is missing gets none, and no
    // error.
    EXPECT_NE(s->atQSpriteActivateIcon[5].ptFrames, nullptr);   // a_door, in the sample pack
    EXPECT_EQ(s->atQSpriteActivateIcon[0].ptFrames, nullptr);   // not in it: none
    EXPECT_NE(s->atQSpriteMessageIcon[1].ptFrames, nullptr);
    EXPECT_EQ(StatusScreen_GetActivateIcon(21), nullptr);
}

TEST_F(StatusScreenTest, ZoomKeysStepTheRadarRangeOncePerPressAndClamp) {
    StatusScreen* s = New(0);
    // A zeroed Human stands in for the player's input.
    auto storage = std::make_unique<unsigned char[]>(sizeof(Human));
    std::memset(storage.get(), 0, sizeof(Human));
    auto* player = reinterpret_cast<Human*>(storage.get());
    // press copies the current channel values into avLastChannel before setting the new ones, so
    // StepRadarRange can tell a fresh press (0 to 1) from a held key (1 to 1).
    const auto press = [&](int32_t channel, bool held) {
        for (int32_t c : {STATUSSCREEN_CHANNEL_ZOOM_IN, STATUSSCREEN_CHANNEL_ZOOM_OUT}) {
            player->avLastChannel[c] = player->avChannel[c];
            player->avChannel[c] = c == channel && held ? 1.0f : 0.0f;
        }
        StatusScreen_StepRadarRange(&s->tQTask, player);
        // The range is stored at 4096 per metre. It runs from 50 m to 500 m in steps of 112.5 m,
        // so four presses go 50, 162.5, 275, 387.5, 500 and a fifth stays clamped.
        return s->vRadarRange / 4096.0f;  // metres
    };
    EXPECT_FLOAT_EQ(press(STATUSSCREEN_CHANNEL_ZOOM_IN, true), 50.0f);  // already the least
    // Releasing both keys makes the next press a new edge.
    press(-1, false);
    const float expected[] = {162.5f, 275.0f, 387.5f, 500.0f, 500.0f};
    for (float metres : expected) {
        EXPECT_FLOAT_EQ(press(STATUSSCREEN_CHANNEL_ZOOM_OUT, true), metres);
        EXPECT_FLOAT_EQ(press(STATUSSCREEN_CHANNEL_ZOOM_OUT, true), metres);  // held: no step
        press(-1, false);
    }
    // Zooming in steps down by one step, from 500 to 387.5.
    EXPECT_FLOAT_EQ(press(STATUSSCREEN_CHANNEL_ZOOM_IN, true), 387.5f);
}

// A receiver of "StatusDisplay" that records what reached it.
std::vector<std::pair<QTask*, QTask*>> gDisplayed;
// This records the task that received the event and the status screen carried in its context, so
// the test can check both.
void* RecordDisplay(QTask* task, void* context) {
    const auto* c = static_cast<const StatusDisplayContext*>(context);
    gDisplayed.emplace_back(task, c->ptStatusScreen);
    return nullptr;
}

// The HumanCamera is zeroed storage whose QCamera's owner decides whether it is the active camera.
// SendStatusDisplay returns the task it picked: null while the camera does not own the engine
// camera, the followed task in mode 1, and the player passed in for mode 6.
TEST_F(StatusScreenTest, StatusDisplayReachesTheCameraTargetOrInModeSixTheLocalPlayer) {
    StatusScreen* s = New(0);
    const QTaskType type = QTask_NewQTaskType("HudTestReceiver", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, StatusScreen_GetStatusDisplayQTaskEvent(), RecordDisplay);
    QTask* target = QTask_NewFn(holder_, type, nullptr);
    QTask* player = QTask_NewFn(holder_, type, nullptr);
    // A base-type task has no StatusDisplay handler.
    QTask* mute = QTask_NewFn(holder_, QTask_GetBaseQTaskType(), nullptr);
    auto storage = std::make_unique<unsigned char[]>(sizeof(HumanCamera));
    std::memset(storage.get(), 0, sizeof(HumanCamera));
    auto* camera = reinterpret_cast<HumanCamera*>(storage.get());
    QCamera engine{};
    camera->ptCamera = &engine;
    QTask* cameraTask = &camera->tQTask;
    // gDisplayed is global, so it is emptied before anything is sent.
    gDisplayed.clear();

    // Not the active camera: nothing is sent.
    camera->ptFollowedRef = QTask_NewQTaskRef(target);
    EXPECT_EQ(StatusScreen_SendStatusDisplay(&s->tQTask, cameraTask, player), nullptr);
    engine.ptOwner = cameraTask;
    camera->eMode = 1;
    EXPECT_EQ(StatusScreen_SendStatusDisplay(&s->tQTask, cameraTask, player), target);
    camera->eMode = 6;
    EXPECT_EQ(StatusScreen_SendStatusDisplay(&s->tQTask, cameraTask, player), player);
    ASSERT_EQ(gDisplayed.size(), 2u);
    EXPECT_EQ(gDisplayed[0], std::make_pair(target, &s->tQTask));
    EXPECT_EQ(gDisplayed[1], std::make_pair(player, &s->tQTask));
    // A receiver without a handler draws nothing; an empty reference sends nothing.
    camera->eMode = 1;
    QTask_SetQTaskRef(camera->ptFollowedRef, mute);
    EXPECT_EQ(StatusScreen_SendStatusDisplay(&s->tQTask, cameraTask, player), mute);
    // Deleting the followed task leaves the reference empty. No receiver is picked then, and
    // gDisplayed stays at two entries.
    QTask_Delete(mute);
    EXPECT_EQ(StatusScreen_SendStatusDisplay(&s->tQTask, cameraTask, player), nullptr);
    EXPECT_EQ(gDisplayed.size(), 2u);
    QTask_DeleteQTaskRef(camera->ptFollowedRef);
    QTask_Delete(target);
    QTask_Delete(player);
    QTask_DeleteQTaskType(type);
}

TEST_F(StatusScreenTest, TheMapStatusDelayHoldsForItsRuns) {
    // Setting the delay before any screen exists is ignored.
    StatusScreen_SetMapStatusDelay(150);  // no screen: nothing
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    EXPECT_EQ(s->nObjectiveHoldTicks, 0);
    // The hold counts down one per run: 1 after 149 runs, 0 on the 150th, and it stays at 0 after
    // that.
    StatusScreen_SetMapStatusDelay(150);
    Run(&s->tQTask, 149);
    EXPECT_EQ(s->nObjectiveHoldTicks, 1);
    Run(&s->tQTask);
    EXPECT_EQ(s->nObjectiveHoldTicks, 0);
    Run(&s->tQTask);
    EXPECT_EQ(s->nObjectiveHoldTicks, 0);
}

// The pulse rises by 1/15 per run, reaching 29/15 ≈ 1.933 after 29 runs, and wraps once it passes
// 2.0, so at thirty runs a second it sweeps once a second. Whether the wrap comes on run 30 or 31,
// after 31 runs it is 1/15 ≈ 0.067.
TEST_F(StatusScreenTest, TheActivateIconPulseSweepsOnceASecond) {
    StatusScreen* s = New(0);
    Run(&s->tQTask, 29);
    EXPECT_NEAR(s->vActivateIconPulse, 29.0f / 15.0f, 1e-4f);
    Run(&s->tQTask, 2);  // past 2.0 on the 30th or 31st run
    EXPECT_LT(s->vActivateIconPulse, 0.07f);
}

// A line added to the critical scroller is hidden after the status screen runs 412 times. This is
// past the 411 ticks after which TextScrollerTest sees a line hidden, so the screen runs its
// scrollers along.
TEST_F(StatusScreenTest, TheScrollersOfANetworkGameRunWithTheScreen) {
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    TextScroller_Add(s->ptCriticalMessages, "Bomb planted", 0);
    auto* critical = reinterpret_cast<TextScroller*>(s->ptCriticalMessages);
    ASSERT_EQ(critical->atLine[0].isVisible, 1);
    Run(&s->tQTask, 412);
    EXPECT_EQ(critical->atLine[0].isVisible, 0);
}

}  // namespace
