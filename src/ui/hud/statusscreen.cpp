/*
 * Builds and runs the in-game status screen task: StatusScreen_Open registers its task type, a
 * "StatusDisplay" event, a file alias, a "netstats" script function and a table of entry points,
 * and StatusScreen_Close undoes them and resets the module state. Create loads the HUD sprites and
 * font and makes the texts, adding the network texts, message scrollers and traffic overlay texts
 * only in a multiplayer game; Delete frees them again. Each Run tick advances the activate-icon
 * pulse, counts down the objective hold and steps the radar range. Each Draw sends StatusDisplay
 * to the camera's subject and draws the timer line, multiplayer texts, scoreboard and traffic
 * graph. The module record keeps the last created screen, which the table entries, scrollers and
 * score-list functions act on, plus the net-stats flag and a ring of client samples that outlives
 * any one screen.
 */
#include "ui/hud/statusscreen.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/calltrace.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/timer.h"
#include "level/flowclock.h"
#include "foundation/qreference.h"
#include "foundation/resource.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "level/configtext.h"
#include "level/gamestate.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/client.h"
#include "multiplayer/network/network.h"
#include "multiplayer/netmanageradmin.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/netmanagertraffic.h"
#include "multiplayer/networkconfig.h"
#include "presentation/display.h"
#include "presentation/fontmanager.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "presentation/soundsys.h"
#include "presentation/statictilemap.h"
#include "script/symbol.h"
#include "ui/hud/actionmenuscreen.h"
#include "ui/hud/statusmessagescreen.h"
#include "ui/hud/textscroller.h"
#include "weapons/weapontype.h"

namespace {

// Open maps this prefix to the directory below, so every sprite name here starting "STATUSSCREEN:"
// loads from it.
constexpr char kAlias[] = "STATUSSCREEN:";
constexpr char kAliasPath[] = "LOCAL:screens/game/status/";
constexpr char kNetStats[] = "netstats";
// Run adds the step each tick and restarts from zero once the pulse passes the top, about 30 ticks
// per cycle.
constexpr float kPulseStep = 0.06666667f;
constexpr float kPulseTop = 2.0f;
// Camera mode in which the local player, not the followed object, receives StatusDisplay.
constexpr int32_t kCameraEyes = 6;
// Both message scrollers take the same life and line count.
constexpr int32_t kScrollerLife = 410;
constexpr int32_t kScrollerLines = 5;

// Entry i is loaded into atQSpriteMessageIcon[i], and the same order is handed out by
// StatusScreen_GetMessageIconNameArray.
const char* const kMessageIcon[STATUSSCREEN_MESSAGE_ICONS] = {
    "STATUSSCREEN:keva.spr", "STATUSSCREEN:note.spr", "STATUSSCREEN:ammo.spr", "STATUSSCREEN:weapon.spr"};

// Index i names the sprite Create loads into atQSpriteActivateIcon[i], and Open copies the same
// names into the choice list, so a choice's position is also its sprite slot; reordering moves
// both.
const char* const kActivateIcon[STATUSSCREEN_ACTIVATE_ICONS] = {
    "STATUSSCREEN:action_searchcab.spr", "STATUSSCREEN:action_comput.spr", "STATUSSCREEN:action_picklock.spr",
    "STATUSSCREEN:a_gun.spr",           "STATUSSCREEN:action_pressbutton.spr", "STATUSSCREEN:a_door.spr",
    "STATUSSCREEN:a_fence.spr",         "STATUSSCREEN:a_ladder.spr",       "STATUSSCREEN:a_wire.spr",
    "STATUSSCREEN:a_c4.spr",            "STATUSSCREEN:action_throwaway.spr", "STATUSSCREEN:a_sabotage.spr",
    "STATUSSCREEN:a_senddata.spr",      "STATUSSCREEN:a_turnwheel.spr",    "STATUSSCREEN:a_reload.spr",
    "STATUSSCREEN:a_codepad.spr",       "STATUSSCREEN:a_gps.spr",          "STATUSSCREEN:a_lasercutter.spr",
    "STATUSSCREEN:a_audioplayback.spr", "STATUSSCREEN:a_silent.spr",       "STATUSSCREEN:a_drag.spr"};

// A member pointer per sprite lets one table drive loading in Create, counting in LogCreation and
// freeing in Delete, so a new HUD sprite needs only one entry here.
struct HudSprite {
    QSprite StatusScreen::*ptField;
    const char* zFile;
};
const HudSprite kHudSprite[] = {
    {&StatusScreen::tQSpriteStanceCrouching, "STATUSSCREEN:stance_crouching.spr"},
    {&StatusScreen::tQSpriteStanceFlying, "STATUSSCREEN:stance_flying.spr"},
    {&StatusScreen::tQSpriteStanceLying, "STATUSSCREEN:stance_lying.spr"},
    {&StatusScreen::tQSpriteStanceRunning, "STATUSSCREEN:stance_running.spr"},
    {&StatusScreen::tQSpriteStanceStanding, "STATUSSCREEN:stance_standing.spr"},
    {&StatusScreen::tQSpriteCross, "STATUSSCREEN:cross.spr"},
    {&StatusScreen::tQSpritePowerBarBackground, "STATUSSCREEN:powerbarbackground.spr"},
    {&StatusScreen::tQSpritePowerBar, "STATUSSCREEN:powerbar.spr"},
    {&StatusScreen::tQSpriteVisibilityMeter, "STATUSSCREEN:visibilitymeter.spr"},
    {&StatusScreen::tQSpriteVisibilityBar, "STATUSSCREEN:visibilitybar.spr"},
    {&StatusScreen::tQSpriteVisibilityAlert, "STATUSSCREEN:visibilityalert.spr"},
};

struct StatusScreenModule {
    // Undefined until Open; StatusScreen_New refuses to make a screen while it is.
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eStatusDisplay = QTASK_EVENT_NULL;
    // Set by each Create and cleared by Delete only for that same task, so it names the newest
    // screen; the table entries, scrollers and score list act on it.
    QTask* ptStatusScreen = nullptr;
    // Set by the "netstats" script function or StatusScreen_ToggleNetStats; while it is non-zero,
    // Draw shows the traffic graph and the score ping column adds three bracketed pings.
    int32_t isShowNetStats = 0;
    // The overlay's texts, with a network game's screen.
    Text* ptPingText = nullptr;
    Text* ptPLText = nullptr;
    Text* ptFpsText = nullptr;
    Text* ptLowTrafficInText = nullptr;
    Text* ptLowTrafficOutText = nullptr;
    Text* ptLateTrafficOutText = nullptr;
    Text* ptTrafficInText = nullptr;
    Text* ptTrafficOutText = nullptr;
    // Written only by SetClientStats, one row per sample.
    int32_t aanClientStats[STATUSSCREEN_CLIENT_STATS][STATUSSCREEN_CLIENT_STAT_WORDS] = {};
    // Records whether Open's alias registration succeeded, so Close removes only an alias that
    // exists.
    int32_t isAliasRegistered = 0;
};
// Close resets the whole record by assigning a fresh one.
StatusScreenModule StatusScreen_t;
// The ring slot the next sample takes; the ring lives for the whole run.
int32_t StatusScreen_nCurrentClientStat = 0;
// The choice list of the level objects' icon parameter, filled at open.
const char* StatusScreen_azQSpriteActivateIconPointer[STATUSSCREEN_ACTIVATE_ICONS] = {};

// The task type is registered with sizeof(StatusScreen), and the task pointer is read directly as
// that record.
StatusScreen* AsScreen(QTask* task) { return reinterpret_cast<StatusScreen*>(task); }

bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }

void SetLightBlue(Text* text) {
    if (text) StaticTilemap_SetRGB(text, 51.2f, 76.8f, 128.0f);
}

Text* NewText(QSprite* font, float x, float y, const char* caption) { return Text_New(font, x, y, caption); }

// Nulls the slot after deleting, so a second pass over the same slot, or a slot never filled, does
// nothing.
void DeleteText(Text** text) {
    if (*text) Text_Delete(*text);
    *text = nullptr;
}

// Every network text of the record, in record order.
template <typename Fn>
void ForEachNetworkText(StatusScreen* s, Fn fn) {
    fn(&s->ptMapStatText);
    fn(&s->ptTalkText);
    fn(&s->ptMoneyText);
    fn(&s->ptSpawnCostText);
    fn(&s->ptShopText);
    for (Text*& t : s->aptModeText) fn(&t);
    fn(&s->ptLocatorText);
    fn(&s->ptServerNameText);
    fn(&s->ptSlotsText);
    fn(&s->ptRangeText);
    fn(&s->ptObjectiveText);
    fn(&s->ptPlayerHeaderText);
    for (Text*& t : s->aptBriefingText) fn(&t);
    for (Text*& t : s->aptObjectiveLeftText) fn(&t);
    for (Text*& t : s->aptObjectiveRightText) fn(&t);
    for (Text*& t : s->aptTeamNameText) fn(&t);
    for (Text*& t : s->aptTeamScoreText) fn(&t);
    for (Text*& t : s->aptColumnText) fn(&t);
    fn(&s->ptDividerText);
    for (auto& team : s->aatScoreRow)
        for (auto& row : team)
            for (Text*& t : row) fn(&t);
}

// The server-message scroller's height factor by display height.
float ServerMessageFactor(int32_t h) {
    switch (h) {
        case 480: return 0.51f;
        case 600: return 0.6f;
        case 768: return 0.6f;
        case 864: return 0.66f;
        case 900: return 0.56f;
        case 960: return 0.68f;
        case 1024: return 0.7f;
        case 1200: return 0.74f;
        default: return h < 480 ? 0.4f : (h <= 1200 ? 0.55f : 0.74f);
    }
}

void Caption(Text* text, const char* caption, float r, float g, float b) {
    if (!text) return;
    Text_SetString(text, caption);
    StaticTilemap_SetRGB(text, r, g, b);
}

void Centre(Text* text) {
    if (text) StaticTilemap_SetFlags(text, STATICTILEMAP_FLAG_CENTRE, STATICTILEMAP_FLAG_CENTRE);
}

void Move(Text* text, float x, float y) {
    if (text) StaticTilemap_SetPos(text, float(int32_t(x)), float(int32_t(y)));
}

// The captions, colours and places the network texts start with.
void SetCaptions(StatusScreen* s, QSprite* small, float w, float h) {
    constexpr float kBlue[3] = {51.2f, 76.8f, 128.0f};
    Caption(s->ptMapStatText, "", 128.0f, 128.0f, 128.0f);
    Caption(s->ptServerNameText, "Server name", 128.0f, 128.0f, 128.0f);
    Caption(s->ptObjectiveText, "Current complete", kBlue[0], kBlue[1], kBlue[2]);
    if (s->ptObjectiveText) StaticTilemap_SetPri(s->ptObjectiveText, 0);
    for (int32_t team = 0; team < 2; ++team) {
        char text[128];
        const char* name = NetManager_GetTeamName(team);
        std::snprintf(text, sizeof text, "%s: %s", Config_GetLocalizedString("mp/Team"), name ? name : "");
        Caption(s->aptTeamNameText[team], text, 128.0f, 128.0f, 16.0f);
        Caption(s->aptTeamScoreText[team], team == 0 ? "Score1" : "Score2", 16.0f, 96.0f, 16.0f);
    }
    const char* const columns[4] = {"mp/Name", "mp/Kills/Deaths", "mp/Ping/PL", "computer/OBJECTIVES"};
    for (int32_t i = 0; i < 4; ++i)
        Caption(s->aptColumnText[i], Config_GetLocalizedString(columns[i]), 128.0f, 128.0f, 16.0f);
    const char* const cells[STATUSSCREEN_SCORE_COLUMNS] = {"Name", "Ping/PL", "Kills/Deaths", "ID", "Objectives"};
    for (auto& team : s->aatScoreRow)
        for (auto& row : team)
            for (int32_t c = 0; c < STATUSSCREEN_SCORE_COLUMNS; ++c) Caption(row[c], cells[c], 128.0f, 128.0f, 128.0f);

    Caption(s->ptMoneyText, "", kBlue[0], kBlue[1], kBlue[2]);
    // Money sits 35 pixels above the bottom at 0.8 of the width; the spawn cost is centred 20
    // pixels above 0.85 of the height.
    Move(s->ptMoneyText, 0.8f * w, h - 35.0f);
    Caption(s->ptSpawnCostText, "", kBlue[0], kBlue[1], kBlue[2]);
    Move(s->ptSpawnCostText, 0.5f * w, 0.85f * h - 20.0f);
    Centre(s->ptSpawnCostText);
    for (Text* t : {s->ptMoneyText, s->ptSpawnCostText})
        if (t) StaticTilemap_SetPri(t, 3);
    Caption(s->ptShopText, "", kBlue[0], kBlue[1], kBlue[2]);
    Move(s->ptShopText, 0.0234375f * w, 0.375f * h);
    for (int32_t i = 0; i < 3; ++i) {
        Caption(s->aptModeText[i], "Multiplayer Mode", 128.0f, 128.0f, 128.0f);
        // The first mode text sits at 0.3 of the height and the other two share 0.4.
        Move(s->aptModeText[i], 0.5f * w, (i == 0 ? 0.3f : 0.4f) * h);
        Centre(s->aptModeText[i]);
    }
    // The locator and the range line are in the small font.
    DeleteText(&s->ptLocatorText);
    s->ptLocatorText = NewText(small, 0.5f * w, 0.4f * h, "Player name");
    Caption(s->ptLocatorText, "Player name", 128.0f, 128.0f, 128.0f);
    Centre(s->ptLocatorText);
    DeleteText(&s->ptRangeText);
    s->ptRangeText = NewText(small, 0.91f * w, 0.115f * h, "1 x Zoom");
    Caption(s->ptRangeText, "1 x Zoom", kBlue[0], kBlue[1], kBlue[2]);
    // Rows step by the font height plus 3. With a 15-pixel font the pitch is 18, the first
    // briefing row sits at 0.1 of the height plus 36, and the objective rows start at 0.57 of the
    // height, with the left and right columns 315 pixels apart.
    const float pitch = s->vFontHeight + 3.0f;
    for (int32_t i = 0; i < 9; ++i) {
        Caption(s->aptBriefingText[i], "", kBlue[0], kBlue[1], kBlue[2]);
        Move(s->aptBriefingText[i], 0.5f * w - 280.0f, 0.1f * h + pitch * float(i + 2));
    }
    for (int32_t i = 0; i < 7; ++i) {
        Caption(s->aptObjectiveLeftText[i], "", kBlue[0], kBlue[1], kBlue[2]);
        Move(s->aptObjectiveLeftText[i], 0.5f * w - 295.0f, 0.57f * h + pitch * float(i));
        Caption(s->aptObjectiveRightText[i], "", kBlue[0], kBlue[1], kBlue[2]);
        Move(s->aptObjectiveRightText[i], 0.5f * w + 20.0f, 0.57f * h + pitch * float(i));
    }
}

// Makes every network text in the hud font, then swaps the talk text's font by display height,
// fills the fixed captions and hands the rest to SetCaptions; the score list starts empty.
void CreateNetworkTexts(StatusScreen* s, QSprite* small, float w, float h) {
    QSprite* hud = s->ptFont;
    // Displays at least 768 pixels high use the hud font for talk, smaller ones the small
    // computer-menu font.
    QSprite* talkFont = h >= 768.0f ? hud : small;
    ForEachNetworkText(s, [hud](Text** t) { *t = NewText(hud, 0.0f, 0.0f, ""); });
    // The hud-font talk text just made is freed first, since the new one takes its slot.
    DeleteText(&s->ptTalkText);
    s->ptTalkText = NewText(talkFont, 0.01f * w, h - 115.0f, "");
    StaticTilemap_SetPri(s->ptTalkText, 0);
    Text_SetString(s->ptSlotsText, "[  ] [  ] [  ]");
    StaticTilemap_SetRGB(s->ptSlotsText, 96.0f, 96.0f, 16.0f);
    Text_SetString(s->ptPlayerHeaderText, "Player [Team] [Money]");
    StaticTilemap_SetRGB(s->ptPlayerHeaderText, 16.0f, 96.0f, 16.0f);
    SetCaptions(s, small, w, h);
    // Seventy dashes plus the terminator.
    char divider[71];
    std::memset(divider, '-', 70);
    divider[70] = '\0';
    Text_SetString(s->ptDividerText, divider);
    s->nScoreClient = 0;
}

// The critical scroller sits near the top left at 0.03 of the width and 0.07 of the height; the
// server scroller's height comes from ServerMessageFactor, and its font follows the same 768-pixel
// rule as the talk text.
void CreateScrollers(StatusScreen* s, QTask* task, QSprite* small, float w, float h) {
    const TextScrollerSettings critical{0.03f * w, 0.07f * h, kScrollerLife, kScrollerLines, s->ptFont};
    s->ptCriticalMessages = TextScroller_New(task, &critical);
    const TextScrollerSettings server{0.01f * w, h * ServerMessageFactor(int32_t(h)), kScrollerLife, kScrollerLines,
                                      h >= 768.0f ? s->ptFont : small};
    s->ptServerMessages = TextScroller_New(task, &server);
}

// A sprite counts as loaded when it has frames.
int32_t CountLoaded(const QSprite* sprites, int32_t n) {
    int32_t loaded = 0;
    for (int32_t i = 0; i < n; ++i) loaded += sprites[i].ptFrames ? 1 : 0;
    return loaded;
}

// The server draws nothing: its log is where the display's making shows.
void LogCreation(const StatusScreen* s, const DisplayMode* mode) {
    int32_t loaded = 0;
    for (const HudSprite& sprite : kHudSprite) loaded += (s->*sprite.ptField).ptFrames ? 1 : 0;
    loaded += CountLoaded(s->atQSpriteMessageIcon, STATUSSCREEN_MESSAGE_ICONS);
    loaded += CountLoaded(s->atQSpriteActivateIcon, STATUSSCREEN_ACTIVATE_ICONS);
    // kHudSprite's 11 entries are added to both icon list sizes for the total.
    const int32_t total = int32_t(sizeof kHudSprite / sizeof kHudSprite[0]) + STATUSSCREEN_MESSAGE_ICONS +
                          STATUSSCREEN_ACTIVATE_ICONS;
    char line[160];
    // A non-null server scroller is taken as the sign that the network parts were made.
    std::snprintf(line, sizeof line, "StatusScreen: made at %d x %d, %s, %d of %d sprites, font %s\n", mode->nWidth,
                  mode->nHeight, s->ptServerMessages ? "network texts and scrollers" : "no network texts", loaded,
                  total, s->ptFont ? "loaded" : "none");
    NetManager_LogMessage(line);
}

// Every overlay text, in module order.
template <typename Fn>
void ForEachNetStatsText(Fn fn) {
    StatusScreenModule& m = StatusScreen_t;
    for (Text** t : {&m.ptPingText, &m.ptPLText, &m.ptFpsText, &m.ptLowTrafficInText, &m.ptLowTrafficOutText,
                     &m.ptLateTrafficOutText, &m.ptTrafficInText, &m.ptTrafficOutText})
        fn(t);
}

// The two traffic texts use the third menu font and the rest the small one; the traffic, fps, PL
// and ping texts are centred. The ping callback is set only after the ping text exists, since
// StatusScreen_SetPingCB writes to it.
void CreateNetStatsTexts(QSprite* small, QSprite* menu3) {
    StatusScreenModule& m = StatusScreen_t;
    m.ptTrafficInText = NewText(menu3, 0.0f, 0.0f, "bps");
    m.ptTrafficOutText = NewText(menu3, 0.0f, 0.0f, "bps");
    m.ptFpsText = NewText(small, 0.0f, 0.0f, "fps");
    m.ptPLText = NewText(small, 0.0f, 0.0f, "PL");
    m.ptPingText = NewText(small, 0.0f, 0.0f, "");
    m.ptLowTrafficInText = NewText(small, 0.0f, 0.0f, "bps");
    m.ptLowTrafficOutText = NewText(small, 0.0f, 0.0f, "bps");
    m.ptLateTrafficOutText = NewText(small, 0.0f, 0.0f, "bps");
    for (Text* t : {m.ptTrafficInText, m.ptTrafficOutText, m.ptFpsText, m.ptPLText, m.ptPingText})
        if (t) StaticTilemap_SetFlags(t, STATICTILEMAP_FLAG_CENTRE, STATICTILEMAP_FLAG_CENTRE);
    ForEachNetStatsText([](Text** t) {
        if (*t) StaticTilemap_SetRGB(*t, 127.0f, 127.0f, 127.0f);
    });
    NetManager_SetLocalPingCB(StatusScreen_SetPingCB);
}

// A late ping callback then changes nothing.
void DeleteNetStatsTexts() {
    // Runs from every Delete; where these texts were never made, the slots are still null and
    // nothing is freed.
    NetManager_SetLocalPingCB(nullptr);
    ForEachNetStatsText(DeleteText);
}

// Builds the screen in the order later steps need. The module pointer is set first, so the entry
// points reach this screen while it is being made; then come a child action menu task, a render
// context clipped to the whole display, the resource, the sprites and the font. The texts use the
// computer menu's fonts, which are null when that resource is missing. Network parts follow only
// in a multiplayer game, and a line is logged at the end.
void* Create(QTask* task, void*) {
    StatusScreen* s = AsScreen(task);
    const DisplayMode* mode = Display_GetActiveMode();
    const float w = float(mode->nWidth), h = float(mode->nHeight);
    StatusScreen_t.ptStatusScreen = task;
    QTask_NewFn(task, ActionMenuScreen_GetQTaskType(), nullptr);
    RenderContext_Alloc(&s->tRenderContext, 6);
    const RenderRect clip{0.0f, 0.0f, w, h};
    RenderContext_SetClippingRect(&s->tRenderContext, &clip);
    s->ptResource = Resource_Load(STATUSSCREEN_RESOURCE, nullptr);
    for (const HudSprite& sprite : kHudSprite) QSprite_Load(&(s->*sprite.ptField), sprite.zFile);
    for (int32_t i = 0; i < STATUSSCREEN_MESSAGE_ICONS; ++i) QSprite_Load(&s->atQSpriteMessageIcon[i], kMessageIcon[i]);
    for (int32_t i = 0; i < STATUSSCREEN_ACTIVATE_ICONS; ++i)
        QSprite_Load(&s->atQSpriteActivateIcon[i], kActivateIcon[i]);
    s->ptFont = Font_Load(STATUSSCREEN_FONT);
    // The registry keeps the reference of a font it could not load; nothing
    // would release it later.
    if (!s->ptFont) FontManager_DeleteFontByName(STATUSSCREEN_FONT);
    // Measured on a string with tall and descending letters; without a font it is zero, which
    // leaves SetCaptions' text rows 3 pixels apart.
    s->vFontHeight = s->ptFont ? float(Font_GetStringHeight(s->ptFont, "PpGgJj")) : 0.0f;

    const ComputerMenuResource* computer = ComputerMenu_GetComputerMenuResource();
    QSprite* small = computer ? computer->ptFont1 : nullptr;
    QSprite* menu3 = computer ? computer->ptFont3 : nullptr;
    s->ptWeaponNameText = NewText(small, 320.0f, 240.0f, "Test");
    s->ptAmmoText = NewText(small, 320.0f, 240.0f, "Test");
    SetLightBlue(s->ptWeaponNameText);
    SetLightBlue(s->ptAmmoText);
    s->ptVisibilityTopText = NewText(small, 0.0f, 0.0f, "50m");
    s->ptVisibilityBottomText = NewText(small, 0.0f, 0.0f, "0m");
    SetLightBlue(s->ptVisibilityTopText);
    SetLightBlue(s->ptVisibilityBottomText);
    s->ptTimerText = NewText(menu3, 0.0f, 0.0f, "");
    if (s->ptTimerText) StaticTilemap_SetRGB(s->ptTimerText, 128.0f, 128.0f, 128.0f);
    StaticTilemap_SetPri(s->ptTimerText, 3);
    s->ptFireTypeText = NewText(small, 320.0f, 240.0f, "Test");
    SetLightBlue(s->ptFireTypeText);

    // Outside multiplayer the network texts are nulled, so Delete's walk finds nothing to free.
    if (IsNetworkGame())
        CreateNetworkTexts(s, small, w, h);
    else
        ForEachNetworkText(s, [](Text** t) { *t = nullptr; });

    s->ptStatusMessageScreen = StatusMessageScreen_New(task);
    s->vActivateIconPulse = 0.0f;
    s->nObjectiveHoldTicks = 0;
    s->vRadarRange = STATUSSCREEN_RANGE_MIN;
    WeaponType_LoadSprites();
    // A single-player game keeps both null, so the scroller getters return null and AddToScroller
    // drops its text.
    s->ptCriticalMessages = s->ptServerMessages = nullptr;
    if (IsNetworkGame()) CreateScrollers(s, task, small, w, h);
    // The direction starts as the unit vector (0, 1, 0).
    s->vCompassDirection[0] = s->vCompassDirection[2] = 0.0f;
    s->vCompassDirection[1] = 1.0f;
    const char* const letters[4] = {"W", "N", "E", "S"};
    for (int32_t i = 0; i < 4; ++i) {
        s->aptCompassLetter[i] = NewText(small, 0.0f, 0.0f, letters[i]);
        SetLightBlue(s->aptCompassLetter[i]);
    }
    s->isScoreboardShown = 0;
    // CreateNetStatsTexts fills the module's overlay texts, which all screens share.
    if (IsNetworkGame()) CreateNetStatsTexts(small, menu3);
    LogCreation(s, mode);
    return nullptr;
}

// On each tick the pulse wraps, the objective hold counts down to zero and stops there, the radar
// range follows the local player's zoom presses when there is a player, and then the child tasks
// run.
void* Run(QTask* task) {
    StatusScreen* s = AsScreen(task);
    s->vActivateIconPulse += kPulseStep;
    if (s->vActivateIconPulse > kPulseTop) s->vActivateIconPulse = 0.0f;
    if (s->nObjectiveHoldTicks != 0) --s->nObjectiveHoldTicks;
    if (QTask* player = HumanPlayer_GetQTask()) StatusScreen_StepRadarRange(task, Human_Get(player));
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

// The human camera is the one shown, the map computer is closed and the
// camera follows something (its reference may read empty).
bool IsHudCamera(QTask* camera) {
    return camera && HumanCamera_IsActiveCamera(camera) && !Computer_GetComputerQTask() &&
           HumanCamera_Get(camera)->ptFollowedRef;
}

// Looking through a scope hides the timer line and the multiplayer texts.
bool IsZoomed(QTask* player) {
    const Human* h = Human_Get(player);
    return h->ptHumanView && HumanView_Get(h->ptHumanView)->isZoomMode;
}

// Activates this screen's render context first and invalidates it at the end, so everything
// registered in between uses its clipping. Child tasks draw before the HUD parts. The status
// display goes out only for the HUD camera, and the timer line and multiplayer texts also need a
// local player who is not zoomed.
void* Draw(QTask* task) {
    StatusScreen* s = AsScreen(task);
    RenderContext_SetActiveRenderContext(&s->tRenderContext, 0);
    QTask_TriggerQTaskEventChildrenNoContext(task, Screen_GetDrawQTaskEvent());
    if (IsNetworkGame()) Text_Register(s->ptTalkText);
    QTask* player = HumanPlayer_GetQTask();
    QTask* camera = GameState_GetHumanCamera();
    if (IsHudCamera(camera)) {
        StatusScreen_SendStatusDisplay(task, camera, player);
        if (player && !IsZoomed(player)) {
            StatusScreen_DrawTimerLine(task);
            StatusScreen_DrawMultiplayerTexts(task);
        }
    }
    // The scoreboard or objective line runs whichever camera is shown.
    if (IsNetworkGame()) StatusScreen_DrawScoreboardOrObjective(task);
    // The overlay drawn here is the low-level traffic graph.
    if (IsNetworkGame() && StatusScreen_t.isShowNetStats) StatusScreen_DrawLowLevelStats();
    RenderContext_InvalidateActiveRenderContext();
    return nullptr;
}

// Frees what Create made, including the module's overlay texts, which all screens share. The
// module pointer is cleared only when it names this task, so deleting an older screen leaves a
// newer one reachable.
void* Delete(QTask* task) {
    StatusScreen* s = AsScreen(task);
    WeaponType_UnLoadSprites();
    DeleteText(&s->ptTimerText);
    DeleteText(&s->ptFireTypeText);
    DeleteText(&s->ptWeaponNameText);
    DeleteText(&s->ptAmmoText);
    DeleteText(&s->ptVisibilityTopText);
    DeleteText(&s->ptVisibilityBottomText);
    ForEachNetworkText(s, DeleteText);
    DeleteNetStatsTexts();
    for (Text*& t : s->aptCompassLetter) DeleteText(&t);
    for (const HudSprite& sprite : kHudSprite) QSprite_DeAlloc(&(s->*sprite.ptField));
    for (QSprite& sprite : s->atQSpriteMessageIcon) QSprite_DeAlloc(&sprite);
    for (QSprite& sprite : s->atQSpriteActivateIcon) QSprite_DeAlloc(&sprite);
    if (s->ptFont) Font_Delete(s->ptFont);
    s->ptFont = nullptr;
    if (s->ptResource) Resource_Flush(s->ptResource);
    s->ptResource = nullptr;
    RenderContext_DeAlloc(&s->tRenderContext);
    if (StatusScreen_t.ptStatusScreen == task) StatusScreen_t.ptStatusScreen = nullptr;
    return nullptr;
}


QTask* GetStatusScreen() { return StatusScreen_t.ptStatusScreen; }
QTaskEvent GetStatusDisplayEvent() { return StatusScreen_t.eStatusDisplay; }

// Run counts this down; during round-over, DrawScoreboardOrObjective keeps the objective view
// until it reaches zero. The call is ignored when there is no live screen.
void SetMapStatusDelay(int32_t ticks) {
    if (StatusScreen_t.ptStatusScreen) AsScreen(StatusScreen_t.ptStatusScreen)->nObjectiveHoldTicks = ticks;
}

const char* const* GetActivateIconPointerArray() { return StatusScreen_azQSpriteActivateIconPointer; }

// Every feed line also goes to the operator's log: the text, then a line end.
void LogFeedLine(const char* text) {
    NetManager_LogMessage(text ? text : "");
    NetManager_LogMessage("\r\n");
}

// Plain messages go to the server scroller, and critical ones to the critical scroller with a
// sound; both are also logged.
void ShowMessage(const char* text, int32_t colour) {
    StatusScreen_AddToScroller(text, colour, 0);
    LogFeedLine(text);
}

void ShowCritical(const char* text, int32_t colour) {
    StatusScreen_AddToScroller(text, colour, 1);
    LogFeedLine(text);
}

// Shown as critical, with the sound, but written to the monitor log instead of the operator log.
void ShowMonitorMessage(const char* text, int32_t colour) {
    StatusScreen_AddToScroller(text, colour, 1);
    NetManager_LogMonitorMessage(text ? text : "");
}

// Null before any Create and after that screen's Delete.
StatusScreen* LiveScreen() {
    return StatusScreen_t.ptStatusScreen ? AsScreen(StatusScreen_t.ptStatusScreen) : nullptr;
}

// One slot per network id: a client already listed is not added again, and a
// full list refuses more with a warning.
void AddScoreClient(void* client) {
    StatusScreen* s = LiveScreen();
    if (!s || !client) return;
    // Duplicates are found by comparing pointers.
    for (int32_t i = 0; i < s->nScoreClient; ++i)
        if (s->aptScoreClient[i] == client) return;
    if (s->nScoreClient >= STATUSSCREEN_SCORE_CLIENTS) {
        LDebug_Warning("StatusScreen_AddScoreClient: the score list is full (%d), client left out\n",
                       STATUSSCREEN_SCORE_CLIENTS);
        return;
    }
    s->aptScoreClient[s->nScoreClient++] = client;
}

// Finds the client in any slot, shifts the later entries one place left to keep their order and
// clears the last slot: removing A from A, B, C leaves B, C and an empty slot, with a count of 2.
// An unlisted client changes nothing.
void RemoveScoreClient(void* client) {
    StatusScreen* s = LiveScreen();
    if (!s || !client) return;
    for (int32_t i = 0; i < STATUSSCREEN_SCORE_CLIENTS; ++i) {
        if (s->aptScoreClient[i] != client) continue;
        for (int32_t j = i; j + 1 < STATUSSCREEN_SCORE_CLIENTS; ++j) s->aptScoreClient[j] = s->aptScoreClient[j + 1];
        s->aptScoreClient[STATUSSCREEN_SCORE_CLIENTS - 1] = nullptr;
        if (s->nScoreClient > 0) --s->nScoreClient;
        return;
    }
}

void SetTalkText(const char* text) {
    StatusScreen* s = LiveScreen();
    if (s && s->ptTalkText) Text_SetString(s->ptTalkText, text ? text : "");
}

void SetTalkColour(int32_t red, int32_t green, int32_t blue) {
    StatusScreen* s = LiveScreen();
    // The callers give 0 to 255 for each.
    if (s && s->ptTalkText)
        Text_SetARGB(s->ptTalkText, 1.0f, float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f);
}

// The ring of the network manager's samples, kept on the server too.
void SetClientStats(const int32_t* words) {
    if (!words) return;
    // Copies one sample of STATUSSCREEN_CLIENT_STAT_WORDS words into the current slot, then
    // advances with wrap-around, so after the last slot the next sample overwrites slot 0, and
    // once the ring is full the current slot holds the oldest sample.
    std::memcpy(StatusScreen_t.aanClientStats[StatusScreen_nCurrentClientStat], words,
                sizeof StatusScreen_t.aanClientStats[0]);
    StatusScreen_nCurrentClientStat = (StatusScreen_nCurrentClientStat + 1) % STATUSSCREEN_CLIENT_STATS;
}

// Positional initialiser: the entries must follow StatusScreenTable's member order.
constexpr StatusScreenTable kTable = {
    GetStatusScreen, GetStatusDisplayEvent, ShowMessage,   ShowCritical,   ShowMonitorMessage,
    SetMapStatusDelay, AddScoreClient,      RemoveScoreClient, SetTalkText, SetTalkColour,
    SetClientStats,  StatusScreen_PlaceLocator,           GetActivateIconPointerArray};

}  // namespace

// The type, "StatusDisplay", the alias and "netstats" live from open to close.
void StatusScreen_Open() {
    // The type is made with the record's size on the base task type; the table is published last,
    // once the module state it reaches is set up.
    const QTaskType t = StatusScreen_t.eType =
        QTask_NewQTaskType("StatusScreen", sizeof(StatusScreen), QTask_GetBaseQTaskType(), 0);
    StatusScreen_t.eStatusDisplay = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "StatusDisplay");
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), Draw);
    StatusScreen_t.isAliasRegistered = File_RegisterAlias(kAlias, kAliasPath);
    for (int32_t i = 0; i < STATUSSCREEN_ACTIVATE_ICONS; ++i)
        StatusScreen_azQSpriteActivateIconPointer[i] = kActivateIcon[i];
    Script_RegisterIntFunction(kNetStats, StatusScreen_SetNetStatsCB, 0, -1);
    StatusScreen_SetTable(&kTable);
}

void StatusScreen_Close() {
    // The table is withdrawn first so no caller reaches parts being torn down; each registration
    // is undone only if it was made.
    StatusScreen_SetTable(nullptr);
    if (StatusScreen_t.eStatusDisplay != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(StatusScreen_t.eStatusDisplay);
    if (StatusScreen_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(StatusScreen_t.eType);
    Script_RemoveSymbol(kNetStats);
    if (StatusScreen_t.isAliasRegistered) File_RemoveAlias(kAlias);
    StatusScreen_t = StatusScreenModule{};
    StatusScreen_nCurrentClientStat = 0;
}

QTaskType StatusScreen_GetQTaskType() { return StatusScreen_t.eType; }

QTask* StatusScreen_New(QTask* parent) {
    // Null before Open or after Close.
    if (StatusScreen_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_NewFn(parent, StatusScreen_t.eType, nullptr);
}

const char* const* StatusScreen_GetMessageIconNameArray() { return kMessageIcon; }

QTask* StatusScreen_ClearDisplayActivateIconAlpha(QTask* screen) {
    if (screen) AsScreen(screen)->vActivateIconPulse = 0.0f;
    // Returns the screen so calls can chain; a null screen stays null.
    return screen;
}

// Checks again what IsHudCamera checks, since this function is public. In the eyes mode the local
// player receives the event, otherwise the object the camera follows. The receiver type's handler
// gets a context of screen and receiver; a type with no handler gets nothing, but the receiver is
// still returned. Null means no event went out.
QTask* StatusScreen_SendStatusDisplay(QTask* screen, QTask* camera, QTask* localPlayer) {
    if (!screen || !camera || !HumanCamera_IsActiveCamera(camera) || Computer_GetComputerQTask()) return nullptr;
    const HumanCamera* c = HumanCamera_Get(camera);
    if (!c->ptFollowedRef) return nullptr;
    QTask* receiver =
        HumanCamera_GetMode(camera) == kCameraEyes ? localPlayer : QReference_GetQTask(c->ptFollowedRef);
    if (!receiver) return nullptr;
    StatusDisplayContext context{screen, receiver};
    const QTaskHandler h = QTask_GetHandler(StatusScreen_t.eStatusDisplay, receiver->nType);
    if (h.pfContext) h.pfContext(receiver, &context);
    return receiver;
}

void StatusScreen_AddToScroller(const char* text, int32_t colour, int32_t isCritical) {
    // The critical sound plays even when no scroller exists or the text is null; the text is then
    // dropped.
    if (isCritical) SoundSys_PlaySimpleSoundFn("statusmessage", 0, nullptr);
    QTask* scroller = isCritical ? StatusScreen_GetCriticalMessages() : StatusScreen_GetServerMessages();
    if (scroller && text) TextScroller_Add(scroller, text, colour);
}

QTask* StatusScreen_GetServerMessages() {
    StatusScreen* s = LiveScreen();
    return s ? s->ptServerMessages : nullptr;
}

QTask* StatusScreen_GetCriticalMessages() {
    StatusScreen* s = LiveScreen();
    return s ? s->ptCriticalMessages : nullptr;
}

namespace {
const NetworkClientStats& StatsOf(const void* client) {
    return static_cast<const NetworkClient*>(client)->tStats;
}
// More objectives first, then more kills.
bool IsBehind(const void* a, const void* b) {
    const NetworkClientStats& x = StatsOf(a);
    const NetworkClientStats& y = StatsOf(b);
    return x.nScore3 < y.nScore3 || (x.nScore3 == y.nScore3 && x.nFrags < y.nFrags);
}
}  // namespace

// Bubble sort, most objectives first, then most kills. With A at 1 objective and 3 kills, B at 2
// and 0, and C at 1 and 5, the first pass gives B, C, A and a second pass finds no swap.
void StatusScreen_SortByFrags(QTask* screen) {
    if (!screen) return;
    StatusScreen* s = AsScreen(screen);
    const int32_t n = s->nScoreClient < STATUSSCREEN_SCORE_CLIENTS ? s->nScoreClient : STATUSSCREEN_SCORE_CLIENTS;
    // Neighbour swaps keep equal clients in their order.
    for (bool swapped = n > 1; swapped;) {
        swapped = false;
        for (int32_t i = 0; i + 1 < n; ++i) {
            if (!IsBehind(s->aptScoreClient[i], s->aptScoreClient[i + 1])) continue;
            void* t = s->aptScoreClient[i];
            s->aptScoreClient[i] = s->aptScoreClient[i + 1];
            s->aptScoreClient[i + 1] = t;
            swapped = true;
        }
    }
}

// The dead "S" mark wins over the bomb's "B", and a space stands otherwise. A live ID 12 gives "
// [12]" and a dead ID 5 gives "S [5]"; longer results are cut at six characters, so "B [123]"
// becomes "B [123". A null output or a non-positive size writes nothing.
void StatusScreen_FormatScoreId(char* out, int32_t size, int32_t networkID, int32_t isDead, int32_t isBombShown) {
    if (!out || size <= 0) return;
    const char* mark = isDead ? "S" : (isBombShown ? "B" : " ");
    char id[16];
    std::snprintf(id, sizeof id, "%s [%d]", mark, networkID);
    // At most six characters.
    std::snprintf(out, size_t(size), "%.6s", id);
}

// Passing "%" as a string argument prints a literal percent sign. With net stats shown the cell
// reads "45[30][40][60]/1.5%", otherwise "45/1.5%". A null output, null stats or a non-positive
// size writes nothing.
void StatusScreen_FormatScorePing(char* out, int32_t size, const NetworkClientStats* stats) {
    if (!out || size <= 0 || !stats) return;
    if (StatusScreen_t.isShowNetStats)
        std::snprintf(out, size_t(size), "%d[%d][%d][%d]/%2.1f%s", stats->nPing, stats->nPingLow, stats->nPingMiddle,
                      stats->nPingHigh, double(stats->fPacketLoss), "%");
    else
        std::snprintf(out, size_t(size), "%d/%2.1f%s", stats->nPing, double(stats->fPacketLoss), "%");
}

int32_t StatusScreen_IsShowNetStats() { return StatusScreen_t.isShowNetStats; }

ScriptValue StatusScreen_SetNetStatsCB(ScriptContext, ScriptArgs* args) {
    // Backs the "netstats" script function; its int argument sets the flag through
    // NetworkConfig_SetBoolFromIntArg.
    return NetworkConfig_SetBoolFromIntArg(args, &StatusScreen_t.isShowNetStats);
}

int32_t StatusScreen_ToggleNetStats() {
    // Flips between 0 and 1 and returns the new value.
    StatusScreen_t.isShowNetStats = StatusScreen_t.isShowNetStats ? 0 : 1;
    return StatusScreen_t.isShowNetStats;
}

// The fourth value leads: 30, 40, 60, 45 gives "45 [30] [40] [60]". The call is ignored while the
// ping text does not exist.
void StatusScreen_SetPingCB(int32_t a, int32_t b, int32_t c, int32_t d) {
    if (!StatusScreen_t.ptPingText) return;
    char text[256];
    std::snprintf(text, sizeof text, "%d [%d] [%d] [%d]", d, a, b, c);
    Text_SetString(StatusScreen_t.ptPingText, text);
}

const Text* StatusScreen_GetPingText() { return StatusScreen_t.ptPingText; }

namespace {
// The graph runs from 293 pixels left of the right edge across 260 pixels, with bars rising from y
// 105 up to 50 pixels tall, and it covers the last 3000 Timer_Read units.
constexpr float kGraphLeft = 293.0f;  // from the right edge
constexpr float kGraphBase = 105.0f;
constexpr int32_t kGraphWidth = 260;
constexpr int32_t kGraphMs = 3000;
constexpr int32_t kBarTop = 50;

float DisplayWidth() { return float(Display_GetActiveMode()->nWidth); }

void Place(Text* text, float x, float y) {
    if (!text) return;
    StaticTilemap_SetPos(text, float(int32_t(x)), float(int32_t(y)));
    Text_Register(text);
}

// Draws one ring's bars for the last three seconds; the byte sum and whether
// the ring reaches further back come back.
int32_t DrawRing(const NetworkStatRecord* ring, int32_t next, int32_t size, int32_t now, bool isReceive,
                 int32_t* oldest, bool* isOlder) {
    int32_t sum = 0;
    // Reads from next onward with wrap-around, and a slot with zero time and zero bytes counts as
    // empty. Samples older than the window only set isOlder, oldest tracks the earliest kept time,
    // and receive bars are lifted 25 pixels above the send bars.
    for (int32_t i = 0; ring && i < size; ++i) {
        const NetworkStatRecord& r = ring[(next + i) % size];
        if (r.nTime == 0 && r.nBytes == 0) continue;
        const int32_t age = now - r.nTime;
        if (age > kGraphMs - 1) {
            *isOlder = true;
            continue;
        }
        if (r.nTime < *oldest) *oldest = r.nTime;
        const StatusScreenTrafficBar bar = StatusScreen_GetTrafficBar(age, r.nBytes, r.nError != 0, isReceive);
        sum += r.nBytes;
        StatusScreen_DrawBar(float(bar.nX), float(bar.nHeight), isReceive ? 25.0f : 0.0f, bar.vRed, bar.vGreen,
                             bar.vBlue);
    }
    return sum;
}

// Gives bytes per second. If the samples reach past the window, or no time has passed, the sum is
// spread over 3 seconds, so 3000 bytes gives 1000. Otherwise it is spread over the span back to
// the oldest kept sample: 3000 bytes with the oldest 500 ms back gives 6000.
float Rate(int32_t sum, bool isOlder, int32_t now, int32_t oldest) {
    if (isOlder || now <= oldest) return float(sum) / 3.0f;
    return float(sum) * 1000.0f / float(now - oldest);
}
}  // namespace

// Age maps to 0..260 pixels: age 300 gives 26, so a send bar sits at 26 and a receive bar is
// mirrored to 234. 900 bytes fill the 50-pixel top: 450 bytes give 25, and 1000 give 55, clipped
// to 50. Error bars are red, clipped bars blue and others yellow.
StatusScreenTrafficBar StatusScreen_GetTrafficBar(int32_t age, int32_t bytes, int32_t isError, int32_t isReceive) {
    StatusScreenTrafficBar bar{};
    const int32_t x = age * kGraphWidth / kGraphMs;
    bar.nX = isReceive ? kGraphWidth - x : x;
    bar.nHeight = bytes * kBarTop / 900;
    const bool isClipped = bar.nHeight > kBarTop;
    if (isClipped) bar.nHeight = kBarTop;
    bar.vRed = isError ? 127.0f : (isClipped ? 0.0f : 127.0f);
    bar.vGreen = isError || isClipped ? 0.0f : 127.0f;
    bar.vBlue = !isError && isClipped ? 127.0f : 0.0f;
    return bar;
}

// Draws a vertical line rising by height from the base minus the lift, at x offset into the graph.
void StatusScreen_DrawBar(float x, float height, float lift, float red, float green, float blue) {
    const float sx = x + DisplayWidth() - kGraphLeft;
    QSprite_RegisterLine(sx, kGraphBase - height - lift, 0.0f, sx, kGraphBase - lift, 0.0f, red, green, blue, red,
                         green, blue, 1.0f, 1.0f, 0, 0);
}

void StatusScreen_DrawPixel(float x, float y, float red, float green, float blue) {
    QSprite_RegisterBlank(x + DisplayWidth() - kGraphLeft, kGraphBase - y, 1.0f, 1.0f, red, green, blue, 0, 0);
}

// Draws two horizontal rules at y 80 and 105 and the send and receive bars, then fills the overlay
// texts with the receive and send rates in kilobytes per second, the fps, ping and packet loss.
// Ring times and now share Timer_Read's clock.
void StatusScreen_DrawLowLevelStats() {
    StatusScreenModule& m = StatusScreen_t;
    const float w = DisplayWidth(), x0 = w - kGraphLeft;
    int32_t sentNext = 0, sentSize = 0, receivedNext = 0, receivedSize = 0;
    const NetworkStatRecord* sent = Network_GetSendStats(&sentNext, &sentSize);
    const NetworkStatRecord* received = Network_GetReceiveStats(&receivedNext, &receivedSize);
    const int32_t now = Timer_Read();
    for (float y : {80.0f, kGraphBase})
        QSprite_RegisterLine(x0, y, 0.0f, x0 + float(kGraphWidth), y, 0.0f, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f, 0, 0);
    int32_t sentOldest = now, receivedOldest = now;
    bool isSentOlder = false, isReceivedOlder = false;
    const int32_t sentSum = DrawRing(sent, sentNext, sentSize, now, false, &sentOldest, &isSentOlder);
    const int32_t receivedSum =
        DrawRing(received, receivedNext, receivedSize, now, true, &receivedOldest, &isReceivedOlder);
    char text[256];
    std::snprintf(text, sizeof text, "%.1f kBps IN",
                  double(Rate(receivedSum, isReceivedOlder, now, receivedOldest) / 1024.0f));
    if (m.ptLowTrafficInText) Text_SetString(m.ptLowTrafficInText, text);
    Place(m.ptLowTrafficInText, w - 288.0f, 60.0f);
    char fps[256] = "";
    if (NetManager_PrintFPS(fps) && m.ptFpsText) Text_SetString(m.ptFpsText, fps);
    Place(m.ptFpsText, w - 93.0f, 60.0f);
    Place(m.ptPingText, w - 173.0f, 60.0f);
    const double loss = double(NetManager_GetLocalPacketLoss());
    const int32_t id = NetManager_GetLocalNetworkID();
    // With a local network id, the loss line adds the guaranteed-buffered and waiting counts for
    // host 0 and the local bandwidth.
    if (id != 0)
        std::snprintf(text, sizeof text, "%2.1f%s [G O%d-I%d] [B %d]", loss, "%",
                      Network_NumberOfGuaranteedBufferedForHost(0), Network_NumberOfWaitingFromHost(0),
                      NetManager_GetLocalBandwidth());
    else
        std::snprintf(text, 10, "%2.1f%s", loss, "%");
    if (m.ptPLText) Text_SetString(m.ptPLText, text);
    Place(m.ptPLText, w - 133.0f, 85.0f);
    std::snprintf(text, sizeof text, "%.1f - %.1f kBps OUT",
                  double(Rate(sentSum, isSentOlder, now, sentOldest) / 1024.0f), double(NetManager_GetLatestOut()));
    if (m.ptLowTrafficOutText) Text_SetString(m.ptLowTrafficOutText, text);
    Place(m.ptLowTrafficOutText, w - 288.0f, 85.0f);
    NetManager_LatestOutDesc(text, sizeof text);
    if (m.ptLateTrafficOutText) Text_SetString(m.ptLateTrafficOutText, text);
    Place(m.ptLateTrafficOutText, w - 118.0f, 85.0f);
}

// Plots the client-sample ring over a translucent backdrop. Every sixth flow-clock tick the In and
// Out texts are recomputed from 30 slots counted back from the current slot; adding the ring size
// keeps the index non-negative while i stays below it. One pixel column per slot runs right from
// 300 pixels left of the right edge, starting at the current slot, and the last two traces appear
// only for positive values.
void StatusScreen_DrawNetstats() {
    StatusScreenModule& m = StatusScreen_t;
    const float w = DisplayWidth();
    QSprite_RegisterBlankA(w - 313.0f, 55.0f, 280.0f, 100.0f, 0, 0, 0, 0.3f, 0, 0);
    if (FlowClock_GetTicks() % 6 == 0) {
        int32_t in = 0, out = 0;
        for (int32_t i = 0; i < 30; ++i) {
            const int32_t* sample = m.aanClientStats[(StatusScreen_nCurrentClientStat - i + STATUSSCREEN_CLIENT_STATS) %
                                                     STATUSSCREEN_CLIENT_STATS];
            out += sample[12];
            in += sample[13];
        }
        char text[64];
        std::snprintf(text, sizeof text, "In: %d Bps", in);
        if (m.ptTrafficInText) Text_SetString(m.ptTrafficInText, text);
        std::snprintf(text, sizeof text, "Out: %d Bps", out);
        if (m.ptTrafficOutText) Text_SetString(m.ptTrafficOutText, text);
    }
    Place(m.ptTrafficInText, w - 243.0f, 60.0f);
    Place(m.ptTrafficOutText, w - 103.0f, 60.0f);
    for (int32_t i = 0; i < STATUSSCREEN_CLIENT_STATS; ++i) {
        const int32_t* c = m.aanClientStats[(StatusScreen_nCurrentClientStat + i) % STATUSSCREEN_CLIENT_STATS];
        const float x = w - 300.0f + float(i);
        QSprite_RegisterBlank(x, 85.0f - float(c[7]), 1.0f, 1.0f, 0, 127.0f, 0, 0, 0);
        QSprite_RegisterBlank(x, 105.0f - float(c[6]), 1.0f, 1.0f, 127.0f, 127.0f, 0, 0, 0);
        if (c[8] > 0) QSprite_RegisterBlank(x, 125.0f - float(c[8]), 1.0f, 1.0f, 127.0f, 0, 0, 0, 0);
        if (c[10] > 0) QSprite_RegisterBlank(x, 145.0f - float(c[10]), 1.0f, 1.0f, 0, 0, 127.0f, 0, 0);
    }
}

int32_t StatusScreen_GetCurrentClientStat() { return StatusScreen_nCurrentClientStat; }

const int32_t* StatusScreen_GetClientStat(int32_t slot) {
    // Null for a slot outside the ring.
    if (slot < 0 || slot >= STATUSSCREEN_CLIENT_STATS) return nullptr;
    return StatusScreen_t.aanClientStats[slot];
}

namespace {
// Detects an edge, non-zero now and zero on the last tick, so a held key steps the range only
// once.
bool IsPressed(const Human* h, int32_t channel) {
    return h->avChannel[channel] != 0.0f && h->avLastChannel[channel] == 0.0f;
}
}  // namespace

// Each press moves the range one step, clamped to the minimum and maximum; presses of both keys in
// one tick cancel unless a clamp cuts one of them short.
void StatusScreen_StepRadarRange(QTask* screen, const Human* player) {
    if (!screen || !player) return;
    StatusScreen* s = AsScreen(screen);
    if (IsPressed(player, STATUSSCREEN_CHANNEL_ZOOM_IN)) {
        s->vRadarRange -= STATUSSCREEN_RANGE_STEP;
        if (s->vRadarRange < STATUSSCREEN_RANGE_MIN) s->vRadarRange = STATUSSCREEN_RANGE_MIN;
    }
    if (IsPressed(player, STATUSSCREEN_CHANNEL_ZOOM_OUT)) {
        s->vRadarRange += STATUSSCREEN_RANGE_STEP;
        if (s->vRadarRange > STATUSSCREEN_RANGE_MAX) s->vRadarRange = STATUSSCREEN_RANGE_MAX;
    }
}
