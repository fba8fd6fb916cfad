// The player's heads-up display: the health bar and its colour, the
// visibility meter, the stance icon, the inventory strip's columns, when the
// panel shows by network mode, the full scope, the progress bar, both
// full-screen flashes and the map marker, read from the display's draw log.
#include "humans/player/humanplayer_hud.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "foundation/qreference.h"
#include "game/config.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/netmanager.h"
#include "presentation/display.h"
#include "presentation/statictilemap.h"
#include "ui/computer/computerobject.h"
#include "ui/hud/statusscreen.h"
#include "weapons/laserdot.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

using vaq2test::WeaponDefs;

// The size given to the active display mode in SetUp; expected positions are derived from it, e.g.
// the progress bar's left edge at W * 0.3125 = 200 and its top at H * 0.8333333 = 400.
constexpr float W = 640.0f, H = 480.0f;

// Builds a status screen from sprites of known sizes and four text objects, sets a 640x480 mode in
// single-player, and draws by calling the player's status display handler, then reads what was
// drawn from the HUD draw log.
class HudTest : public vaq2test::ChainFixture {
protected:
    // The chain fixture must be up first; if it failed fatally, root_ stays null, sprites_ stays
    // empty and the text pointers stay null, so TearDown deletes none of them.
    void SetUp() override {
        ChainFixture::SetUp();
        if (HasFatalFailure()) return;
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        DisplayMode mode{};
        mode.nWidth = int32_t(W);
        mode.nHeight = int32_t(H);
        Display_SetActiveModeForTest(&mode);
        // The inventory-hidden setting is saved for TearDown and cleared here, so every test
        // starts with the strip drawn.
        hidden_ = Config_IsInventoryHidden();
        Config_HideInventory(0);
        defs_ = std::make_unique<WeaponDefs>();
        // The root task is the parent the player is created under in MakePlayer.
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        // Sprites of distinct sizes, so each is known by its place.
        const struct {
            QSprite* sprite;
            int32_t width, height;
        } sprites[] = {{&screen_.tQSpritePowerBarBackground, 60, 80}, {&screen_.tQSpritePowerBar, 50, 70},
                       {&screen_.tQSpriteVisibilityAlert, 12, 12},    {&screen_.tQSpriteVisibilityMeter, 20, 60},
                       {&screen_.tQSpriteVisibilityBar, 6, 50},       {&screen_.tQSpriteStanceStanding, 30, 40},
                       {&screen_.tQSpriteStanceRunning, 31, 40},      {&screen_.tQSpriteStanceCrouching, 32, 40},
                       {&screen_.tQSpriteStanceLying, 33, 40},        {&screen_.tQSpriteStanceFlying, 34, 40}};
        // Each sprite gets one frame covering its whole width and height with texture coordinates
        // 0 to 1; these sizes feed the expected positions, e.g. the 60-wide health background
        // centred at x 40 has its left edge at 10.
        for (const auto& s : sprites) {
            sprites_.push_back(s.sprite);
            QSprite_Alloc(s.sprite, 1, 0, s.width, s.height, 0, 1, 0);
            QSprite_InitFrame(s.sprite, 0, 0, s.width, s.height, 0, 0, s.width, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        }
        // The texts start empty; the draw log records the string each was drawn with, which is
        // what the strip and ammunition tests read.
        screen_.ptWeaponNameText = Text_New(nullptr, 0.0f, 0.0f, "");
        screen_.ptAmmoText = Text_New(nullptr, 0.0f, 0.0f, "");
        screen_.ptVisibilityTopText = Text_New(nullptr, 0.0f, 0.0f, "");
        screen_.ptVisibilityBottomText = Text_New(nullptr, 0.0f, 0.0f, "");
        // The handler is given the screen through the context's task pointer, which is how it
        // reaches these sprites and texts.
        context_.ptStatusScreen = &screen_.tQTask;
    }
    // Restores each global that SetUp or a test changed: the inventory setting, the display mode
    // and the game mode, since one test switches to multiplayer.
    void TearDown() override {
        if (root_) QTask_Delete(root_);
        defs_.reset();
        for (QSprite* s : sprites_) QSprite_DeAlloc(s);
        for (Text* text : Texts())
            if (text) Text_Delete(text);
        Config_HideInventory(hidden_);
        Display_SetActiveModeForTest(nullptr);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        ChainFixture::TearDown();
    }

    // The four text objects SetUp creates, listed in one place so TearDown deletes each of them.
    std::vector<Text*> Texts() const {
        return {screen_.ptWeaponNameText, screen_.ptAmmoText, screen_.ptVisibilityTopText,
                screen_.ptVisibilityBottomText};
    }
    // The id is also passed as the name, so the strip's names are these id strings.
    WeaponType* Weapon(const char* id, int32_t category) {
        return defs_->AddWeapon(id, id, category, WEAPONTYPE_GUN);
    }
    // The player, made once every weapon of the test is defined, in first person.
    void MakePlayer() {
        // The player is created after the test's weapon types exist, so the weapon handler knows
        // all of them.
        player_ = HumanPlayer_New(root_, nullptr, 0.0f, "", 0, nullptr);
        ASSERT_NE(player_, nullptr);
        p_ = HumanPlayer_Get(player_);
        h_ = &p_->tHuman;
        w_ = h_->ptWeapon;
        ASSERT_NE(w_, nullptr);
        // Camera mode 1 is first person; several tests switch to 7 to show that the flashes and
        // the laser dot then go away.
        h_->eHumanCameraMode = 1;
        // With a maximum of 100 the damage reads as a percentage, e.g. damage 25 leaves a health
        // share of 0.75.
        h_->Damage.vMaxDamage = 100.0f;
    }
    void Give(std::initializer_list<const WeaponType*> weapons) {
        // Each type is enabled by its id string on the player's weapon handler.
        for (const WeaponType* t : weapons) Weapon_EnableWeaponType(w_, t->zWeaponID, 0);
    }
    const HumanPlayerHudLog& Draw() {
        // The tests count what this one call drew, e.g. exactly one health background per draw.
        HumanPlayer_StatusDisplayHandler(player_, &context_);
        return *HumanPlayerHud_GetDrawLog();
    }
    // The logged elements that pass the test, in drawing order.
    template <typename Test>
    static std::vector<HumanPlayerHudDraw> Where(const HumanPlayerHudLog& log, Test test) {
        // Only the first nCount entries of the log are looked at; matches are copied, so they stay
        // valid after the next draw.
        std::vector<HumanPlayerHudDraw> found;
        for (int32_t i = 0; i < log.nCount; ++i)
            if (test(log.atDraw[i])) found.push_back(log.atDraw[i]);
        return found;
    }
    // Drawn with that source (a sprite or text object).
    static std::vector<HumanPlayerHudDraw> Of(const HumanPlayerHudLog& log, const void* source) {
        // Matched by pointer identity, so each sprite or text object is found by itself.
        return Where(log, [source](const HumanPlayerHudDraw& d) { return d.pSource == source; });
    }
    static std::vector<HumanPlayerHudDraw> OfKind(const HumanPlayerHudLog& log, int32_t kind) {
        return Where(log, [kind](const HumanPlayerHudDraw& d) { return d.eKind == kind; });
    }
    // The strip's key labels and names.
    std::vector<HumanPlayerHudDraw> StripTexts(const HumanPlayerHudLog& log) const {
        // The key labels and the weapon names are both drawn with the weapon name text object, so
        // this one filter returns both, interleaved in drawing order.
        return Of(log, screen_.ptWeaponNameText);
    }
    // Colours are on a scale where 128 is full strength, e.g. the HUD's blue 0.4, 0.6, 1.0 reads
    // as 51.2, 76.8, 128.
    static void ExpectColour(const HumanPlayerHudDraw& d, float r, float g, float b) {
        EXPECT_NEAR(d.fR, r, 0.01f);
        EXPECT_NEAR(d.fG, g, 0.01f);
        EXPECT_NEAR(d.fB, b, 0.01f);
    }

    std::unique_ptr<WeaponDefs> defs_;
    QTask* root_ = nullptr;
    StatusScreen screen_{};
    std::vector<QSprite*> sprites_;
    StatusDisplayContext context_{};
    QTask* player_ = nullptr;
    HumanPlayer* p_ = nullptr;
    Human* h_ = nullptr;
    WeaponHandler* w_ = nullptr;
    // The inventory-hidden setting as it was before SetUp.
    int32_t hidden_ = 0;
};

// ---- Health, visibility and stance ----

TEST_F(HudTest, HealthBarShowsTheShareLeftFromRedToBlueAndOnlyItsBackgroundWhenSpent) {
    MakePlayer();
    struct Case {
        float damage;
        bool isBar;
        float share;
    };
    // Damage 150 goes past the maximum and, like 100, leaves only the background.
    const Case cases[] = {{0.0f, true, 1.0f}, {25.0f, true, 0.75f}, {100.0f, false, 0.0f}, {150.0f, false, 0.0f}};
    for (const Case& c : cases) {
        h_->Damage.vDamage = c.damage;
        const HumanPlayerHudLog& log = Draw();
        const auto background = Of(log, &screen_.tQSpritePowerBarBackground);
        ASSERT_EQ(background.size(), 1u) << c.damage;
        // The 60x80 background is centred at (40, H - 50): left edge 10 and top 480 - 50 - 40 =
        // 390.
        EXPECT_FLOAT_EQ(background[0].fX, 40.0f - 30.0f);
        EXPECT_FLOAT_EQ(background[0].fY, H - 50.0f - 40.0f);
        ExpectColour(background[0], 51.2f, 76.8f, 128.0f);
        const auto bar = Of(log, &screen_.tQSpritePowerBar);
        // At a share of 0 the bar itself is not drawn at all.
        ASSERT_EQ(bar.size(), c.isBar ? 1u : 0u) << c.damage;
        if (!c.isBar) continue;
        EXPECT_EQ(bar[0].eKind, HUMANPLAYER_HUD_CUT_SPRITE);
        // Centred at (38, H - 52); the top edge moves down as the share falls.
        EXPECT_FLOAT_EQ(bar[0].fX, 38.0f - 25.0f);
        EXPECT_NEAR(bar[0].fY, H - 52.0f - 35.0f + (1.0f - c.share) * 70.0f, 0.01f);
        EXPECT_NEAR(bar[0].fHeight, c.share * 70.0f, 0.01f);
        EXPECT_NEAR(bar[0].fTopV, 1.0f - c.share, 1e-6f);
        // The colour runs linearly with the share: at 1 it is 0.28, 0.42, 0.9 and at 0.75 it is
        // 0.41, 0.365, 0.725, i.e. 52.48, 46.72, 92.8.
        ExpectColour(bar[0], (0.8f - 0.52f * c.share) * 128.0f, (0.2f + 0.22f * c.share) * 128.0f,
                     (0.2f + 0.7f * c.share) * 128.0f);
    }
}

TEST_F(HudTest, VisibilityMeterTurnsFromBlueToRedAboveHalfAndTheAlertShowsSpotting) {
    MakePlayer();
    struct Case {
        float visibility;
        int32_t spotted;
        float r, g, b;
        float alertR;
    };
    // At 0.5 and below the bar stays blue; above that it moves linearly to red, so 0.75 is the
    // midpoint 0.6, 0.4, 0.6. The alert's red is 0.4 while unspotted and 0.8 once spotted at least
    // once.
    const Case cases[] = {
        {0.2f, 0, 51.2f, 76.8f, 128.0f, 51.2f},
        {0.5f, 0, 51.2f, 76.8f, 128.0f, 51.2f},
        {0.75f, 1, 76.8f, 51.2f, 76.8f, 102.4f},
        {1.0f, 2, 102.4f, 25.6f, 25.6f, 102.4f},
    };
    for (const Case& c : cases) {
        h_->vVisibilityFactor = c.visibility;
        h_->tMissionStats.nSpotted = c.spotted;
        const HumanPlayerHudLog& log = Draw();
        const auto bar = Of(log, &screen_.tQSpriteVisibilityBar);
        ASSERT_EQ(bar.size(), 1u);
        ExpectColour(bar[0], c.r, c.g, c.b);
        // The bar sprite is 50 high and is cut to the visibility share, e.g. 0.75 gives 37.5.
        EXPECT_NEAR(bar[0].fHeight, c.visibility * 50.0f, 0.01f);
        // Column 5 pixels right of the health background; the bar 7 further.
        const float column = 10.0f + 60.0f + 5.0f;
        EXPECT_FLOAT_EQ(bar[0].fX, column + 7.0f);
        const auto alert = Of(log, &screen_.tQSpriteVisibilityAlert);
        ASSERT_EQ(alert.size(), 1u);
        EXPECT_FLOAT_EQ(alert[0].fX, column + 10.0f);
        EXPECT_NEAR(alert[0].fR, c.alertR, 0.01f) << c.visibility;
        const auto meter = Of(log, &screen_.tQSpriteVisibilityMeter);
        ASSERT_EQ(meter.size(), 1u);
        EXPECT_FLOAT_EQ(meter[0].fY, alert[0].fY + 10.0f);
        EXPECT_EQ(Of(log, screen_.ptVisibilityTopText).size(), 1u);
        EXPECT_EQ(Of(log, screen_.ptVisibilityBottomText).size(), 1u);
    }
}

TEST_F(HudTest, StanceIconFollowsFlightPoseAndRunning) {
    MakePlayer();
    struct Case {
        int32_t state, pose;
        uint8_t isRunning;
        const QSprite* icon;
    };
    // State 57 shows flying whatever the pose; otherwise pose 1 shows crouching even when running,
    // pose 2 lying, and only pose 0 picks running or standing by the running flag.
    const Case cases[] = {
        {57, 1, 1, &screen_.tQSpriteStanceFlying},   {0, 1, 1, &screen_.tQSpriteStanceCrouching},
        {0, 2, 0, &screen_.tQSpriteStanceLying},     {0, 0, 1, &screen_.tQSpriteStanceRunning},
        {0, 0, 0, &screen_.tQSpriteStanceStanding},
    };
    for (const Case& c : cases) {
        h_->tState.nStateState = c.state;
        h_->ePose = c.pose;
        h_->isRunning = c.isRunning;
        const auto icon = Of(Draw(), c.icon);
        ASSERT_EQ(icon.size(), 1u) << c.state << "/" << c.pose << "/" << int(c.isRunning);
        // Its bottom at H - 50 + 29.
        EXPECT_FLOAT_EQ(icon[0].fY + icon[0].fHeight, H - 50.0f + 29.0f);
    }
}

// ---- Inventory strip ----

class HudStripTest : public HudTest {
protected:
    // All five weapon types are defined before the player is made; the last one uses a real id,
    // which the ammunition test expects to show two slots.
    void SetUp() override {
        HudTest::SetUp();
        knife_ = Weapon("WEAPON_ID_TESTKNIFE", WEAPONCATEGORY_KNIFE);
        grenade_ = Weapon("WEAPON_ID_TESTGRENADE", WEAPONCATEGORY_GRENADE);
        smoke_ = Weapon("WEAPON_ID_TESTSMOKE", WEAPONCATEGORY_SMOKEGRENADE);
        rifle_ = Weapon("WEAPON_ID_TESTRIFLE", WEAPONCATEGORY_PRIMARY);
        m16_ = Weapon("WEAPON_ID_M16A2", WEAPONCATEGORY_PRIMARY);
        MakePlayer();
    }
    // The x of the strip text with that string (the first one), or -1.
    float XOf(const std::vector<HumanPlayerHudDraw>& texts, const char* string) const {
        for (const HumanPlayerHudDraw& d : texts)
            if (std::string(d.zText) == string) return d.fX;
        return -1.0f;
    }
    static std::vector<std::string> Strings(const std::vector<HumanPlayerHudDraw>& texts) {
        std::vector<std::string> out;
        for (const HumanPlayerHudDraw& d : texts) out.emplace_back(d.zText);
        return out;
    }

    WeaponType* knife_ = nullptr;
    WeaponType* grenade_ = nullptr;
    WeaponType* smoke_ = nullptr;
    WeaponType* rifle_ = nullptr;
    WeaponType* m16_ = nullptr;
};

TEST_F(HudStripTest, WithTheKnifeTheSelectedSmokeGrenadeOpensTheGroupColumnAndTheGrenadeStacksBelow) {
    Give({knife_, grenade_, smoke_});
    Weapon_SetStatusDisplayWeaponType(w_, smoke_->zWeaponID);
    const auto texts = StripTexts(Draw());
    // The strip reads key label, then name(s): the knife under "3", then one "4" column holding
    // the selected smoke grenade first and the grenade beneath it.
    EXPECT_EQ(Strings(texts),
              (std::vector<std::string>{"3", knife_->zName, "4", smoke_->zName, grenade_->zName}));
    // The knife's column is 64 wide: the group's opens 65 further on.
    EXPECT_FLOAT_EQ(XOf(texts, "3"), 6.0f);
    // The knife's column starts at 6, so the group's starts at 6 + 65 = 71.
    EXPECT_FLOAT_EQ(XOf(texts, "4"), 6.0f + 65.0f);
    EXPECT_FLOAT_EQ(XOf(texts, grenade_->zName), XOf(texts, smoke_->zName));
    const auto& smokeName = texts[3];
    const auto& grenadeName = texts[4];
    // Drawing order puts the smoke name at index 3 and the grenade at 4; a larger y is lower on
    // screen.
    EXPECT_GT(grenadeName.fY, smokeName.fY);
    // The selected weapon's name is brighter.
    ExpectColour(smokeName, 115.2f, 115.2f, 128.0f);
    ExpectColour(grenadeName, 51.2f, 76.8f, 128.0f);
}

TEST_F(HudStripTest, WithoutTheKnifeBothHeldGroupMembersOpenColumnsOfTheirOwn) {
    Give({grenade_, smoke_});
    Weapon_SetStatusDisplayWeaponType(w_, smoke_->zWeaponID);
    const auto texts = StripTexts(Draw());
    // Without the knife each group member gets its own "4" label and column, the selected smoke
    // grenade first.
    EXPECT_EQ(Strings(texts), (std::vector<std::string>{"4", smoke_->zName, "4", grenade_->zName}));
    EXPECT_FLOAT_EQ(texts[0].fX, 6.0f);
    EXPECT_FLOAT_EQ(texts[2].fX, 6.0f + 65.0f);
    // Each column has its dark backing box from the top down 56 pixels.
    int32_t heads = 0;
    // The backing boxes are picked out by their layer and their 56-pixel height; each starts at y
    // 5, is half transparent and blended, and there must be exactly two, one per column.
    for (const HumanPlayerHudDraw& d : OfKind(*HumanPlayerHud_GetDrawLog(), HUMANPLAYER_HUD_BOX))
        if (d.nLayer == HUMANPLAYER_HUD_BACKING_LAYER && d.fHeight == 56.0f) {
            EXPECT_FLOAT_EQ(d.fY, 5.0f);
            EXPECT_FLOAT_EQ(d.afAlpha[0], 0.5f);
            EXPECT_EQ(d.nFlags, HUMANPLAYER_HUD_BLENDED);
            ++heads;
        }
    EXPECT_EQ(heads, 2);
}

TEST_F(HudStripTest, TheWeaponBeingChangedToIsShownAndAHiddenInventoryDrawsNoStrip) {
    Give({knife_, grenade_});
    Weapon_SetStatusDisplayWeaponType(w_, knife_->zWeaponID);
    // A pending change of weapon is given by the grenade's numeric id; drawing makes it the
    // displayed weapon type.
    p_->nChangeWeaponID = grenade_->iWeaponID;
    EXPECT_FALSE(StripTexts(Draw()).empty());
    EXPECT_EQ(Weapon_GetStatusDisplayWeaponType(w_), grenade_);
    // TearDown puts the setting back, so hiding it here does not reach other tests.
    Config_HideInventory(1);
    EXPECT_TRUE(StripTexts(Draw()).empty());
}

TEST_F(HudStripTest, AmmunitionCountsTheClipExceptForSpareOnlyEntriesAndTheM16ShowsBothSlots) {
    struct Case {
        const WeaponType* weapon;
        const char* text;
    };
    // Each case starts from an empty inventory and puts 3 in the first clip slot: the rifle shows
    // "3", the grenade shows "0" in spite of that, and the M16 shows both slots as "3/0".
    for (const Case& c : {Case{rifle_, "3"}, Case{grenade_, "0"}, Case{m16_, "3/0"}}) {
        Weapon_ClearAllWeapons(w_);
        Give({c.weapon});
        Weapon_GetWeaponTypeItemFromWeaponType(w_, c.weapon->zWeaponID)->anClip[0] = 3;
        Weapon_SetStatusDisplayWeaponType(w_, c.weapon->zWeaponID);
        const auto ammo = Of(Draw(), screen_.ptAmmoText);
        ASSERT_EQ(ammo.size(), 1u) << c.weapon->zWeaponID;
        EXPECT_STREQ(ammo[0].zText, c.text);
    }
}

// ---- When the panel shows ----

TEST_F(HudTest, NetworkModesDecideThePanelAndTheStripButNeverTheFlashes) {
    WeaponType* knife = Weapon("WEAPON_ID_TESTKNIFE", WEAPONCATEGORY_KNIFE);
    MakePlayer();
    Give({knife});
    Weapon_SetStatusDisplayWeaponType(w_, knife->zWeaponID);
    // A flash-bang is set so that every case can check the flash is drawn.
    p_->vFlashBangFlash = 0.5f;
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    struct Case {
        int32_t mode;
        uint8_t isDead;
        bool isPanel;
    };
    // In the dead mode the panel is hidden whether or not the player is dead; in the shop it shows
    // only while alive; in play and radio modes it shows even when dead. The strip follows the
    // panel, and the flash is drawn once in each case.
    const Case cases[] = {
        {NETMANAGER_MODE_DEAD, 1, false}, {NETMANAGER_MODE_DEAD, 0, false}, {NETMANAGER_MODE_SHOP, 0, true},
        {NETMANAGER_MODE_SHOP, 1, false}, {NETMANAGER_MODE_PLAY, 1, true},  {NETMANAGER_MODE_RADIO, 1, true},
    };
    for (const Case& c : cases) {
        NetManager_SetMode(c.mode);
        h_->isDead = c.isDead;
        const HumanPlayerHudLog& log = Draw();
        EXPECT_EQ(Of(log, &screen_.tQSpritePowerBarBackground).size(), c.isPanel ? 1u : 0u) << c.mode;
        EXPECT_EQ(StripTexts(log).empty(), !c.isPanel) << c.mode;
        EXPECT_EQ(OfKind(log, HUMANPLAYER_HUD_FLASH).size(), 1u) << c.mode;
    }
}

TEST_F(HudTest, AFullScopeShowsOnlyTheFlashBangUnderTheSight) {
    MakePlayer();
    // A damage flash and a progress bar are set too, so the test can show that the scope drops
    // them and keeps only the flash-bang.
    p_->vFlashBangFlash = 0.5f;
    p_->avDamageFlash0 = 1.0f;
    p_->isProgressBar = 1;
    // Overlay status 2 is taken by this test as the full scope.
    Weapon_SetOverlayStatus(w_, 2);
    for (uint8_t isOnFoot : {1, 0}) {
        h_->isOnFoot = isOnFoot;
        const HumanPlayerHudLog& log = Draw();
        // On foot the sight ends the display; otherwise the panel still shows.
        EXPECT_EQ(Of(log, &screen_.tQSpritePowerBarBackground).size(), isOnFoot ? 0u : 1u);
        const auto flashes = OfKind(log, HUMANPLAYER_HUD_FLASH);
        // Only one flash element is drawn, on the scope layer, so the damage flash is gone; no
        // lines means the progress bar's outline is not drawn either.
        ASSERT_EQ(flashes.size(), 1u);
        EXPECT_EQ(flashes[0].nLayer, HUMANPLAYER_HUD_SCOPE_LAYER);
        EXPECT_TRUE(OfKind(log, HUMANPLAYER_HUD_LINE).empty());
    }
}

TEST_F(HudTest, LaserDotIsDrawnOnlyInFirstPersonOutOfWaterAndAction5) {
    MakePlayer();
    QTask* dot = QReference_GetQTask(w_->ptLaserDot);
    ASSERT_NE(dot, nullptr);
    struct Case {
        int32_t camera, action, state, isDrawn;
    };
    // The dot is drawn with camera 1, action other than 5, and states other than 19 and 21; camera
    // 7, action 5 or state 19 or 21 each turn it off, while state 22 leaves it on.
    const Case cases[] = {{1, 1, 0, 1}, {7, 1, 0, 0}, {1, 5, 0, 0}, {1, 1, 19, 0}, {1, 1, 21, 0}, {1, 1, 22, 1}};
    for (const Case& c : cases) {
        h_->eHumanCameraMode = c.camera;
        p_->Action.nStateState = c.action;
        h_->tState.nStateState = c.state;
        Draw();
        EXPECT_EQ(reinterpret_cast<LaserDot*>(dot)->isDrawOverride, c.isDrawn) << c.camera << c.action << c.state;
    }
}

// ---- Progress bar and flashes ----

TEST_F(HudTest, ProgressBarFillsWithTheTimerInsideItsOutlinedBacking) {
    MakePlayer();
    p_->isProgressBar = 1;
    struct Case {
        int32_t timer, time;
        float share;
    };
    // An activation without a length shows an empty bar.
    for (const Case& c : {Case{15, 30, 0.5f}, Case{30, 30, 1.0f}, Case{5, 0, 0.0f}}) {
        p_->nHumanPlayerActivateTimer = c.timer;
        p_->nHumanPlayerActivateTime = c.time;
        const auto boxes = OfKind(Draw(), HUMANPLAYER_HUD_BOX);
        ASSERT_GE(boxes.size(), 2u);
        // The fill and the backing are the last two boxes drawn, in that order.
        const HumanPlayerHudDraw& fill = boxes[boxes.size() - 2];
        const HumanPlayerHudDraw& backing = boxes.back();
        // The fill is inset 2 pixels from the backing on each axis (W * 0.003125 and H *
        // 0.004166667), at (202, 402), and its full width is 236, so half the time fills 118.
        EXPECT_NEAR(fill.fX, W * 0.3125f + W * 0.003125f, 0.01f);
        EXPECT_NEAR(fill.fY, H * 0.8333333f + H * 0.004166667f, 0.01f);
        EXPECT_NEAR(fill.fWidth, W * 0.36875f * c.share, 0.01f) << c.timer << "/" << c.time;
        ExpectColour(fill, 128.0f, 128.0f, 128.0f);
        EXPECT_NEAR(backing.fX, W * 0.3125f, 0.01f);
        // The backing is 240 wide and 9 high at x 200, half transparent and blended.
        EXPECT_NEAR(backing.fWidth, W * 0.375f, 0.01f);
        EXPECT_NEAR(backing.fHeight, H * 0.01875f, 0.01f);
        EXPECT_FLOAT_EQ(backing.afAlpha[0], 0.5f);
        EXPECT_EQ(backing.nFlags, HUMANPLAYER_HUD_BLENDED);
    }
    // The outline's four lines are read from the last draw's log.
    const auto lines = OfKind(*HumanPlayerHud_GetDrawLog(), HUMANPLAYER_HUD_LINE);
    ASSERT_EQ(lines.size(), 4u);
    // The right edge is one pixel longer than the left.
    EXPECT_NEAR(lines[3].fHeight, lines[2].fHeight + 1.0f, 0.01f);
    ExpectColour(lines[0], 0.51f * 128.0f, 0.63f * 128.0f, 0.98f * 128.0f);
}

TEST_F(HudTest, FlashBangAlphaStopsShortOfOpaqueAndNeedsFirstPerson) {
    MakePlayer();
    struct Case {
        float flash;
        int32_t camera;
        int32_t drawn;
        float alpha;
    };
    const Case cases[] = {{1.2f, 1, 1, 0.99f}, {0.5f, 1, 1, 0.5f}, {0.0f, 1, 0, 0.0f}, {0.5f, 7, 0, 0.0f}};
    for (const Case& c : cases) {
        p_->vFlashBangFlash = c.flash;
        h_->eHumanCameraMode = c.camera;
        // The flash is drawn directly rather than through the handler, so the log is cleared first
        // to hold only this call.
        HumanPlayerHud_ClearDrawLog();
        // The layer passed in, 3, is the layer the element must carry.
        HumanPlayer_DrawFlashbangEffect(player_, 3);
        const HumanPlayerHudLog& log = *HumanPlayerHud_GetDrawLog();
        // A flash of 0 or a camera other than first person draws nothing; 1.2 is held at an alpha
        // of 0.99 and 0.5 passes unchanged.
        ASSERT_EQ(log.nCount, c.drawn) << c.flash << "/" << c.camera;
        if (!c.drawn) continue;
        const HumanPlayerHudDraw& d = log.atDraw[0];
        EXPECT_FLOAT_EQ(d.afAlpha[0], c.alpha);
        ExpectColour(d, 255.0f, 255.0f, 255.0f);
        EXPECT_FLOAT_EQ(d.fWidth, W);
        EXPECT_FLOAT_EQ(d.fHeight, H);
        EXPECT_EQ(d.nFlags, HUMANPLAYER_HUD_BLENDED);
        EXPECT_EQ(d.nLayer, 3);
    }
}

TEST_F(HudTest, DamageFlashPutsTheEdgeAlphasOnTheCornersInTheLayersOrder) {
    MakePlayer();
    HumanPlayerHud_ClearDrawLog();
    HumanPlayer_DrawDamageFlash(player_);
    // With all four flash values at 0 nothing is drawn.
    EXPECT_EQ(HumanPlayerHud_GetDrawLog()->nCount, 0);
    p_->avDamageFlash0 = 0.1f;
    p_->avDamageFlash1 = 0.2f;
    p_->avDamageFlash2 = 0.3f;
    p_->avDamageFlash3 = 0.4f;
    // The log is not cleared here; it is still empty from the call above, so the one element
    // counted is this call's.
    HumanPlayer_DrawDamageFlash(player_);
    const HumanPlayerHudLog& log = *HumanPlayerHud_GetDrawLog();
    ASSERT_EQ(log.nCount, 1);
    const HumanPlayerHudDraw& d = log.atDraw[0];
    // The alphas go to the corners in the order 0, 3, 1, 2 of the flash values, read by which
    // value each corner gets: 0.1, 0.4, 0.2, 0.3.
    EXPECT_FLOAT_EQ(d.afAlpha[0], 0.1f);
    EXPECT_FLOAT_EQ(d.afAlpha[1], 0.4f);
    EXPECT_FLOAT_EQ(d.afAlpha[2], 0.2f);
    EXPECT_FLOAT_EQ(d.afAlpha[3], 0.3f);
    ExpectColour(d, 255.0f, 0.0f, 0.0f);
    EXPECT_EQ(d.nLayer, HUMANPLAYER_HUD_LAYER);
    // Camera mode 7 stops the damage flash even though the flash values are still set.
    h_->eHumanCameraMode = 7;
    HumanPlayerHud_ClearDrawLog();
    HumanPlayer_DrawDamageFlash(player_);
    EXPECT_EQ(HumanPlayerHud_GetDrawLog()->nCount, 0);
}

TEST_F(HudTest, MapMarkerPointsAtThePlayersPlaceAsKind1Colour2) {
    MakePlayer();
    ComputerObjectInfo marker{};
    // The marker starts at -1 so the test can see the handler write 1.
    marker.eMarker = -1;
    HumanPlayer_DrawComputerObjectHandler(player_, &marker);
    // Position and orientation are compared as pointers, so the handler must pass the player's own
    // ones.
    EXPECT_EQ(marker.ptPos, Human_GetPos(player_));
    EXPECT_EQ(marker.ptOrientation, Human_GetOrientation(player_));
    EXPECT_FLOAT_EQ(marker.vSize, BoneDynCubeObj_GetRadius(player_));
    EXPECT_EQ(marker.eMarker, 1);
    EXPECT_EQ(marker.eMarkerColor, 2);
    // Without an info structure the handler returns null.
    EXPECT_EQ(HumanPlayer_DrawComputerObjectHandler(player_, nullptr), nullptr);
}

}  // namespace
