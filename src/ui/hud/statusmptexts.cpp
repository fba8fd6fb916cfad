// The status screen's multiplayer texts: the map-change countdown and the
// mission line, the radar with its marks, money, spawn cost, the shop notice,
// the texts of the network modes, the briefing page, the locator of remote
// players and the compass strip. All of it is drawing: clients only.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/real.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "level/configtext.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/mission.h"
#include "level/netgame.h"
#include "levelobjects/levelflow.h"
#include "multiplayer/client.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/netmission.h"
#include "multiplayer/netshop.h"
#include "multiplayer/spawnarea.h"
#include "presentation/display.h"
#include "presentation/fontmanager.h"
#include "presentation/qsprite.h"
#include "presentation/statictilemap.h"
#include "ui/computer/computerhilight.h"
#include "ui/computer/definecomputerobjective.h"
#include "ui/hud/statusscreen.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

// An RGB triple passed as it is to the tint and sprite calls. The constants here go no higher than
// 128.
struct Colour {
    float r, g, b;
};
constexpr Colour kWhite{128.0f, 128.0f, 128.0f};
constexpr Colour kNearWhite{127.0f, 127.0f, 127.0f};
constexpr Colour kLightBlue{51.2f, 76.8f, 128.0f};
constexpr Colour kCaption{115.2f, 115.2f, 128.0f};
constexpr Colour kOrange{128.0f, 96.0f, 0.0f};
constexpr Colour kGreen{16.0f, 96.0f, 16.0f};
constexpr Colour kRed{96.0f, 16.0f, 16.0f};
constexpr Colour kYellow{128.0f, 128.0f, 0.0f};
constexpr float kPi = 3.14159265358979f;
// The range is in world units; dividing it by 4096 gives the metres shown in the range text.
constexpr float kUnitsPerMetre = 4096.0f;
// The range text shows the setting as "step/5".
constexpr int32_t kRangeSteps = 5;
// kBriefingWidth is the width of each description line and kObjectiveWidth the width of each
// objective column. The kBriefingLines briefing texts start with the caption.
constexpr float kBriefingWidth = 549.0f;
constexpr float kObjectiveWidth = 269.0f;
constexpr int32_t kBriefingLines = 9;
constexpr int32_t kObjectives = 3;

StatusScreen* AsScreen(QTask* task) { return reinterpret_cast<StatusScreen*>(task); }

struct Screen {
    float w, h;
};
// The display size is read again on every call, so the layout follows a mode change.
Screen Size() {
    const DisplayMode* mode = Display_GetActiveMode();
    return {float(mode->nWidth), float(mode->nHeight)};
}

// Truncates toward zero, so texts land on whole pixels.
float Whole(float v) { return float(int32_t(v)); }

// A null string becomes empty. Like all the helpers below, it ignores a null text.
void SetText(Text* text, const char* string) {
    if (text) Text_SetString(text, string ? string : "");
}

void Paint(Text* text, Colour c) {
    if (text) StaticTilemap_SetRGB(text, c.r, c.g, c.b);
}

void Centre(Text* text) {
    if (text) StaticTilemap_SetFlags(text, STATICTILEMAP_FLAG_CENTRE, STATICTILEMAP_FLAG_CENTRE);
}

// Placed at whole pixels and registered.
void Put(Text* text, float x, float y) {
    if (!text) return;
    StaticTilemap_SetPos(text, Whole(x), Whole(y));
    Text_Register(text);
}

void PutCentred(Text* text, float x, float y, Colour c) {
    Centre(text);
    Paint(text, c);
    Put(text, x, y);
}

const char* Localised(const char* key) { return Config_GetLocalizedString(key); }

NetworkClient* LocalClient() { return NetManager_GetClientFromNetworkID(NetManager_GetLocalNetworkID()); }

// The bomb counts as carried when the C4 item is in the human's weapon set and is active. A null
// human never carries it.
bool IsBombCarried(QTask* human) {
    const WeaponItem* bomb =
        human ? Weapon_GetWeaponTypeItemFromWeaponType(Human_Get(human)->ptWeapon, "WEAPON_ID_C4BOMB") : nullptr;
    return bomb && bomb->isActive;
}

// The heading is the gamma angle, or 0 when there is no matrix or its angles aren't defined.
float HeadingOf(const Real32x9* m) {
    float alpha = 0.0f, beta = 0.0f, gamma = 0.0f;
    if (m && Real32x9_HasDefinedAngles(m)) Real32x9_GetAngles(m, &alpha, &beta, &gamma);
    return gamma;
}

// The heading the radar turns by: the player's, or in spawn selection that
// of the active spawn area's camera with the player's offset.
float RadarHeading(QTask* player) {
    // If no spawn area is active, the player's own heading is used.
    if (NetManager_GetMode() == NETMANAGER_MODE_SPAWN) {
        QTask* area = SpawnArea_GetActiveAreaTask();
        if (area) return HeadingOf(SpawnArea_GetCameraOrientation(area)) + NetManager_GetSpawnCamOffsetGamma();
    }
    return player ? HeadingOf(Human_GetOrientation(player)) : 0.0f;
}

void DrawRangeAndBomb(StatusScreen* s, QTask* player, Screen d) {
    char text[128];
    StatusScreen_FormatRange(text, sizeof text, s->vRadarRange);
    SetText(s->ptRangeText, text);
    Centre(s->ptRangeText);
    // Placed under the radar: the radar centre at 0.115 of the height, plus half of the 154-unit
    // radar scaled to the height, plus 6. At 768 high that is 88.32 + 77 + 6, drawn at 171.
    Put(s->ptRangeText, 0.91f * d.w, 0.115f * d.h + (d.h / 768.0f * 154.0f) / 2.0f + 6.0f);
    if (!IsBombCarried(player)) return;
    const WeaponType* bomb = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_C4BOMB");
    if (!bomb) return;
    // The bomb icon is right-aligned at 0.984375 of the width and raised 2.5 icon heights above
    // the bottom line.
    const float x = Whole(0.984375f * d.w) - float(QSprite_GetWidth(&bomb->tWeaponSprite));
    const float y = Whole(0.9583333f * d.h - 4.0f) - 2.5f * float(QSprite_GetHeight(&bomb->tWeaponSprite));
    QSprite_Register(&bomb->tWeaponSprite, x, y, kWhite.r, kWhite.g, kWhite.b, 0, 0, 0);
}

void DrawClientTexts(StatusScreen* s, NetworkClient* local, int32_t mode, Screen d) {
    char text[256];
    std::snprintf(text, sizeof text, "$%d", local->nMoney);
    SetText(s->ptMoneyText, text);
    if (s->ptMoneyText) Text_Register(s->ptMoneyText);
    // Reset to light blue every frame. Red is set only while spawning can't be afforded, so the
    // colour returns once it can.
    Paint(s->ptSpawnCostText, kLightBlue);
    QTask* human = Client_GetHuman(local);
    if (!human) {
        SetText(s->ptSpawnCostText, "?NO PLAYER");
    } else if (Human_IsDead(human)) {
        const int32_t cost = Client_CostToSpawn(local);
        // A cost below 1 shows the free-spawn text instead of a number.
        if (cost >= 1)
            std::snprintf(text, sizeof text, "%s: %d", Localised("mp/SPAWNCOST"), cost);
        else
            std::snprintf(text, sizeof text, "%s", Localised("mp/SPAWNFREE"));
        SetText(s->ptSpawnCostText, text);
        if (!Client_isSpawnAffordable(local)) Paint(s->ptSpawnCostText, kRed);
    } else {
        SetText(s->ptSpawnCostText, "");
    }
    if (s->ptSpawnCostText) Text_Register(s->ptSpawnCostText);
    // The shop notice shows only in play mode while the shop is open to the local player.
    // Otherwise it is empty but still placed.
    SetText(s->ptShopText, Netshop_isOpenToLocal() && mode == NETMANAGER_MODE_PLAY ? Localised("mp/SHOPOPEN") : "");
    Put(s->ptShopText, 0.0234375f * d.w, 0.375f * d.h);
    if (mode == NETMANAGER_MODE_ROUNDOVER) {
        const bool isChange = MapControl_isChangeMapNow() != 0;
        // MapControl picks map-change or restart wording for the two centred lines, which are 30
        // units apart.
        SetText(s->aptModeText[0], Localised(isChange ? "mp/MapFinished" : "mp/RoundFinished"));
        SetText(s->aptModeText[1], Localised(isChange ? "mp/NextMap" : "mp/RestartingMap"));
        PutCentred(s->aptModeText[0], 0.5f * d.w, 0.44f * d.h, kWhite);
        PutCentred(s->aptModeText[1], 0.5f * d.w, 0.44f * d.h + 30.0f, kWhite);
    }
}

void DrawSpectating(StatusScreen* s, Screen d) {
    const NetManagerQTask* manager = NetManager_GetManager();
    // The target is looked up by the manager's spectate network id. With no manager or no such
    // client, the texts are emptied but still placed.
    const NetworkClient* target = manager ? NetManager_GetClientFromNetworkID(manager->nSpectateTarget) : nullptr;
    if (!target) {
        for (Text* t : s->aptModeText) SetText(t, "");
    } else {
        char text[255];
        std::snprintf(text, sizeof text, "%s %s\n", Localised("mp/Spectating"), target->zName);
        SetText(s->aptModeText[0], text);
        SetText(s->aptModeText[1], Localised("mp/switchplayer"));
        SetText(s->aptModeText[2], Localised("mp/switchview"));
    }
    PutCentred(s->aptModeText[0], 0.5f * d.w, 0.67f * d.h, kGreen);
    PutCentred(s->aptModeText[1], 0.5f * d.w, 0.7f * d.h, kNearWhite);
    PutCentred(s->aptModeText[2], 0.5f * d.w, 0.73f * d.h, kNearWhite);
}

// The number of the objective whose child the active spawn area is, 0 for none.
int32_t ActiveAreaObjective() {
    QTask* area = SpawnArea_GetActiveAreaTask();
    for (int32_t n = 1; area && n <= kObjectives; ++n) {
        QTask* objective = NetMission_GetObjective(n);
        // Gives the objective's nOrder rather than the loop count, for the first of objectives 1
        // to 3 that is the area's parent.
        if (objective && area->ptParent == objective) return reinterpret_cast<NetObjective*>(objective)->nOrder;
    }
    return 0;
}

void DrawSpawnSelection(StatusScreen* s, Screen d) {
    char text[256];
    std::snprintf(text, sizeof text, "%s [%d] - %s [%d]", Localised("Objective"), ActiveAreaObjective(),
                  Localised("mp/Spawn Area"), SpawnArea_GetActiveAreaIndex());
    SetText(s->aptModeText[0], text);
    SetText(s->aptModeText[1], Localised("mp/selectspawn"));
    SetText(s->aptModeText[2], Localised("mp/presscancel"));
    // The texts are updated every frame but aren't drawn while the scoreboard is shown.
    if (s->isScoreboardShown) return;
    PutCentred(s->aptModeText[0], 0.5f * d.w, 0.45f * d.h, kOrange);
    PutCentred(s->aptModeText[1], 0.5f * d.w, 0.55f * d.h, kWhite);
    PutCentred(s->aptModeText[2], 0.5f * d.w, 0.58f * d.h, kWhite);
}

void DrawDead(StatusScreen* s, Screen d) {
    SetText(s->aptModeText[0], Localised("mp/YouDied"));
    SetText(s->aptModeText[1], Localised("mp/gotospec"));
    PutCentred(s->aptModeText[0], 0.5f * d.w, 0.45f * d.h, kOrange);
    PutCentred(s->aptModeText[1], 0.5f * d.w, 0.55f * d.h, kWhite);
}

void ObjectiveColumn(StatusScreen* s, Text* const* column, const ComputerObjective* objective, int32_t n) {
    // Entry 0 of a column is its caption. Objective n uses entries 2n-1 and 2n: n=1 uses 1 and 2,
    // n=3 uses 5 and 6.
    Text* two[2] = {column[2 * n - 1], column[2 * n]};
    // A missing objective, or one with an empty text key, blanks both of its lines.
    if (!objective || !objective->zTextResource[0]) {
        SetText(two[0], "");
        SetText(two[1], "");
        return;
    }
    char text[512];
    std::snprintf(text, sizeof text, "%d. %s", n, Localised(objective->zTextResource));
    // Wraps onto two lines of 269 width; FillLines leaves out words that don't fit.
    StatusScreen_FillLines(s->ptFont, text, kObjectiveWidth, two, 2);
    for (Text* t : two)
        if (t) Text_Register(t);
}

void DrawBriefing(StatusScreen* s, Screen d) {
    const Mission* mission = Mission_GetMissionFromID(GameState_GetGameMission());
    SetText(s->aptModeText[0], mission ? Localised(mission->zName) : "");
    SetText(s->aptModeText[1], Localised("mp/pressfire"));
    PutCentred(s->aptModeText[0], 0.5f * d.w, 0.1f * d.h, kNearWhite);
    PutCentred(s->aptModeText[1], 0.5f * d.w, 0.85f * d.h, kNearWhite);
    const float pitch = s->vFontHeight + 3.0f;
    // The backing panel is 600 wide and centred. It starts one line pitch above the title and is
    // 13 pitches tall.
    QSprite_RegisterBlankAZ(0.5f * d.w - 300.0f, 0.1f * d.h - pitch, 600.0f, 13.0f * pitch, 0.0f, 0.0f, 0.0f, 0.25f,
                            1.0f, 0x80000u, 5);
    char description[1024];
    std::snprintf(description, sizeof description, "%s", mission ? Localised(mission->zDescription) : "");
    SetText(s->aptBriefingText[0], Localised("mp/missiondesc"));
    Paint(s->aptBriefingText[0], kCaption);
    // The description fills texts 1 to 8; text 0 holds the caption.
    StatusScreen_FillLines(s->ptFont, description, kBriefingWidth, s->aptBriefingText + 1, kBriefingLines - 1);
    for (Text* t : s->aptBriefingText)
        if (t) Text_Register(t);
    // Two panels, each 305 wide and 10 apart, back the two objective columns.
    for (float x : {0.5f * d.w - 310.0f, 0.5f * d.w + 5.0f})
        QSprite_RegisterBlankAZ(x, 0.57f * d.h - 15.0f, 305.0f, 8.0f * pitch, 0.0f, 0.0f, 0.0f, 0.25f, 1.0f, 0x80000u,
                                5);
    SetText(s->aptObjectiveLeftText[0], Localised("mp/vaqobj"));
    SetText(s->aptObjectiveRightText[0], Localised("mp/conobj"));
    for (Text* t : {s->aptObjectiveLeftText[0], s->aptObjectiveRightText[0]}) {
        Paint(t, kCaption);
        if (t) Text_Register(t);
    }
    const NetworkClient* local = LocalClient();
    // Team 1 sees the inactive objectives on the left and its own on the right; every other team
    // sees them the other way round.
    const bool isTeam1 = local && local->nTeam == 1;
    for (int32_t n = 1; n <= kObjectives; ++n) {
        const ComputerObjective* own = DefineComputerObjective_GetObjective(n - 1);
        const ComputerObjective* other = DefineComputerObjective_GetInactiveObjective(n - 1);
        ObjectiveColumn(s, s->aptObjectiveLeftText, isTeam1 ? other : own, n);
        ObjectiveColumn(s, s->aptObjectiveRightText, isTeam1 ? own : other, n);
    }
}

// During spawn selection the radar shows even for a dead player. Otherwise the player must be
// alive and in play, radio or shop mode.
bool IsRadarShown(QTask* player, int32_t mode) {
    if (!player) return false;
    if (mode == NETMANAGER_MODE_SPAWN) return true;
    return !Human_IsDead(player) &&
           (mode == NETMANAGER_MODE_PLAY || mode == NETMANAGER_MODE_RADIO || mode == NETMANAGER_MODE_SHOP);
}

}  // namespace

// Words of text, each followed by a blank, fill the lines while the line so
// far and the next word fit the width; a word that fits no line stops the
// filling. Lines not reached are emptied.
void StatusScreen_FillLines(const QSprite* font, const char* text, float width, Text* const* lines, int32_t n) {
    // p carries over from line to line, so each line goes on where the one before stopped.
    const char* p = text;
    for (int32_t i = 0; i < n; ++i) {
        char line[256] = "";
        size_t used = 0;
        while (p && *p) {
            while (*p == ' ') ++p;
            if (!*p) break;
            const char* end = std::strchr(p, ' ');
            const size_t len = end ? size_t(end - p) : std::strlen(p);
            char word[256];
            // A word longer than 255 characters is cut to 255, while p still skips the whole word.
            const size_t take = len < sizeof word - 1 ? len : sizeof word - 1;
            std::memcpy(word, p, take);
            word[take] = '\0';
            // The test is the line so far, including its trailing blank, plus the word without
            // one.
            if (float(Font_GetStringWidth(font, line) + Font_GetStringWidth(font, word)) > width) break;
            // Filling also stops when the 256-byte line buffer can't hold the word and its blank.
            if (used + take + 1 >= sizeof line) break;
            std::memcpy(line + used, word, take);
            used += take;
            line[used++] = ' ';
            line[used] = '\0';
            p += len;
        }
        if (lines[i]) Text_SetString(lines[i], line);
        // Nothing placed while words remain: nothing more fits.
        if (used == 0) p = nullptr;
    }
}

int32_t StatusScreen_FormatRange(char* out, int32_t size, float range) {
    if (!out || size <= 0) return 0;
    // A range equal to STATUSSCREEN_RANGE_MIN is step 1; each further STATUSSCREEN_RANGE_STEP adds
    // one, with the result truncated.
    const int32_t step = int32_t((range - STATUSSCREEN_RANGE_MIN) / STATUSSCREEN_RANGE_STEP) + 1;
    return std::snprintf(out, size_t(size), "%s %d/%d: %dm", Localised("mp/Range"), step, kRangeSteps,
                         int32_t(range / kUnitsPerMetre));
}

float StatusScreen_GetRadioFlash(int32_t timer, int32_t start) {
    // When either value isn't positive there is no flash, just a steady 128.
    if (timer <= 0 || start <= 0) return 128.0f;
    // Gives 128 times sin squared. As timer falls from start to 0, the 8π term spans four cosine
    // periods, giving eight peaks: timer=start gives 0, and timer=start/16 gives 128.
    const float k = std::cos(8.0f * kPi * float(timer) / float(start));
    return 128.0f * (1.0f - k * k);
}

int32_t StatusScreen_FormatCountdown(char* out, int32_t size, int32_t ticks) {
    if (!out || size <= 0) return 0;
    if (ticks < 0) ticks = 0;
    // Counts 30 ticks per second and 1800 per minute: 2730 ticks gives "1 minute, 31 seconds".
    const int32_t minutes = ticks / 1800, seconds = (ticks / 30) % 60;
    return std::snprintf(out, size_t(size), "Until map change: %d minute%s, %d second%s", minutes,
                         minutes == 1 ? "" : "s", seconds, seconds == 1 ? "" : "s");
}

void StatusScreen_DrawTimerLine(QTask* screen) {
    if (!screen) return;
    StatusScreen* s = AsScreen(screen);
    const Screen d = Size();
    char text[128];
    // The level's interface timer is set first, without centring.
    if (LevelFlow_ptLevelFlow && LevelFlow_ptLevelFlow->isInterfaceTimerEnabled) {
        StatusScreen_FormatCountdown(text, sizeof text, LevelFlow_GetInterfaceCountDownTimeTicks());
        SetText(s->ptTimerText, text);
        Put(s->ptTimerText, 0.5f * d.w, 0.91f * d.h);
    }
    // In multiplayer the same text is set again to the warm-up countdown or the mission
    // description, at most 64 bytes, and centred at the same spot.
    if (GameState_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER) return;
    if (NetMission_IsWarmUp())
        std::snprintf(text, 64, "%s: %02d", Localised("mp/Countdown"), NetMission_GetWarmUpTimer());
    else
        NetMission_SetDesc(text, 64);
    SetText(s->ptTimerText, text);
    Centre(s->ptTimerText);
    Put(s->ptTimerText, 0.5f * d.w, 0.91f * d.h);
}

void StatusScreen_DrawMultiplayerTexts(QTask* screen) {
    if (!screen || GameState_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER) return;
    StatusScreen* s = AsScreen(screen);
    const Screen d = Size();
    const int32_t mode = NetManager_GetMode();
    QTask* player = HumanPlayer_GetQTask();
    // The briefing (loaded mode) leaves out the radar and the client texts.
    if (mode != NETMANAGER_MODE_LOADED) {
        if (IsRadarShown(player, mode)) {
            StatusScreen_DrawRadar(screen);
            DrawRangeAndBomb(s, player, d);
        }
        if (NetworkClient* local = LocalClient()) DrawClientTexts(s, local, mode, d);
    }
    switch (mode) {
        case NETMANAGER_MODE_SPECTATE: DrawSpectating(s, d); break;
        case NETMANAGER_MODE_SPAWN: DrawSpawnSelection(s, d); break;
        case NETMANAGER_MODE_DEAD: DrawDead(s, d); break;
        case NETMANAGER_MODE_LOADED: DrawBriefing(s, d); break;
        default: break;
    }
}

void StatusScreen_DrawRadar(QTask* screen) {
    if (!screen) return;
    const NetworkClient* local = LocalClient();
    const int32_t mode = NetManager_GetMode();
    const int32_t team = local ? local->nTeam : -1;
    const bool isAttacker = local && team == NetMission_GetAttackingTeam();
    // The objective highlight is shown only to the attacking team, and only in play mode.
    if (NetMission_GetComputerHilightTask() && isAttacker && mode == NETMANAGER_MODE_PLAY) {
        if (const Real64x3* at = ComputerHilight_GetObjectivePos(NetMission_GetComputerHilightTask())) {
            // Pulses over a 30-tick period, from colour (128,80,80) at c=1 down to (128,0,0) at
            // c=0.
            const float c = 0.5f + 0.5f * std::cos(2.0f * kPi * float(FlowClock_GetTicks() % 30) / 30.0f);
            StatusScreen_DrawRadarMark(screen, at, 128.0f, 80.0f * c, 80.0f * c, 1.0f, 1);
        }
    }
    // Does nothing without a local client. Only teammates are marked, never the local client.
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); local && c; c = NetManager_GetNextClient(c)) {
        if (c == local || c->nTeam != team) continue;
        QTask* human = Client_GetHuman(c);
        if (!human) continue;
        float colour = 128.0f;
        // Remote humans not in play are skipped, and their brightness follows the radio flash.
        // Other teammates stay at a steady 128.
        if (QTask_IsQTaskTypeDerived(human->nType, HumanRemote_GetQTaskType())) {
            const HumanRemote* r = HumanRemote_Get(human);
            if (!r->isInPlay) continue;
            colour = StatusScreen_GetRadioFlash(r->nRadioTimer, r->nRadioTimerStart);
        }
        StatusScreen_DrawRadarMark(screen, Human_GetPos(human), colour, colour, colour, 1.0f, 3);
    }
    const int32_t current = NetMission_GetCurrentObjective();
    // The local team's spawn areas are marked yellow. Attackers see them only for objectives up to
    // the current one; any other team sees all three.
    if (current > 0 && local) {
        const QTaskType areaType = SpawnArea_GetQTaskType();
        for (int32_t n = 1; n <= kObjectives; ++n) {
            if (isAttacker && n > current) break;
            QTask* objective = NetMission_GetObjective(n);
            for (QTask* a = objective ? QTask_GetFirstChildOfType(objective, areaType) : nullptr; a;
                 a = QTask_GetNextSiblingOfType(a, areaType))
                if (SpawnArea_GetTeam(a) == team)
                    StatusScreen_DrawRadarMark(screen, SpawnArea_GetPos(a), kYellow.r, kYellow.g, kYellow.b, 1.0f, 4);
        }
    }
    Real64x3 first{}, further{};
    // Returns up to two objective positions; the count decides how many of them are marked.
    const int32_t targets = ComputerHilight_GetEnumObjectivePos(&first, &further, current);
    if (targets >= 1) StatusScreen_DrawRadarMark(screen, &first, kLightBlue.r, kLightBlue.g, kLightBlue.b, 1.0f, 2);
    if (targets >= 2) StatusScreen_DrawRadarMark(screen, &further, kLightBlue.r, kLightBlue.g, kLightBlue.b, 1.0f, 2);
    StatusScreen_DrawRadarGfx(screen);
}

StatusScreenRadarPoint StatusScreen_GetRadarMarkPos(const QTask* screen, const Real64x3* target, const Real64x3* from,
                                                    float heading) {
    StatusScreenRadarPoint p{};
    if (!screen || !target || !from) return p;
    const Screen d = Size();
    // s scales units from a 768-line display.
    const float s = d.h / 768.0f;
    const float range = reinterpret_cast<const StatusScreen*>(screen)->vRadarRange;
    const float dx = float(target->x - from->x), dy = float(target->y - from->y);
    // Turning by minus the heading puts the facing direction up, and y is negated because screen y
    // grows downward. With heading 0, a target half the range away along +y gives x 0 and y -0.5,
    // which is 29.5*s above the centre.
    const float c = std::cos(-heading), sn = std::sin(-heading);
    float x = (dx * c - dy * sn) / range;
    float y = -(dx * sn + dy * c) / range;
    const float length = std::sqrt(x * x + y * y);
    // Targets beyond the range are pulled onto the rim.
    if (length > 1.0f) {
        x /= length;
        y /= length;
    }
    // The radar radius is 59 scaled units around the centre at (0.91 width, 0.115 height).
    p.x = 0.91f * d.w + 59.0f * s * x;
    p.y = 0.115f * d.h + 59.0f * s * y;
    return p;
}

void StatusScreen_DrawRadarMark(QTask* screen, const Real64x3* position, float red, float green, float blue,
                                float alpha, int32_t list) {
    QTask* player = HumanPlayer_GetQTask();
    if (!screen || !position || !player) return;
    const StatusScreenRadarPoint p =
        StatusScreen_GetRadarMarkPos(screen, position, Human_GetPos(player), RadarHeading(player));
    const DisplayMode* mode = Display_GetActiveMode();
    // The mark size uses integer division: a 640x480 mode gives a 2x2 mark.
    QSprite_RegisterBlankA(p.x, p.y, float(mode->nWidth / 320), float(mode->nHeight / 240), red, green, blue, alpha,
                           0x40000u, list);
}

void StatusScreen_DrawRadarGfx(QTask* screen) {
    const ComputerMenuResource* resource = ComputerMenu_GetComputerMenuResource();
    QTask* player = HumanPlayer_GetQTask();
    if (!screen || !resource) return;
    const Screen d = Size();
    const float s = d.h / 768.0f;
    // The centre is one unit right and down from the centre that the marks use.
    const float cx = 0.91f * d.w + 1.0f, cy = 0.115f * d.h + 1.0f;
    // The background is a square 128 scaled units across that doesn't turn.
    const QSpriteCorners back{cx - 64.0f * s, cy - 64.0f * s, cx + 64.0f * s, cy - 64.0f * s,
                              cx - 64.0f * s, cy + 64.0f * s, cx + 64.0f * s, cy + 64.0f * s};
    QSprite_Register4(&resource->atHud[0], back, kWhite.r, kWhite.g, kWhite.b, 0, 0x10c0000u, 5);
    // The ring turns by the player's own heading, not by RadarHeading.
    const float h = player ? HeadingOf(Human_GetOrientation(player)) : 0.0f;
    const float c = std::cos(h), sn = std::sin(h);
    // The ring's corners sit unevenly around the centre: -76 to 77 across and -75.5 to 77.5 down.
    const float xs[4] = {-76.0f * s, 77.0f * s, -76.0f * s, 77.0f * s};
    const float ys[4] = {-75.5f * s, -75.5f * s, 77.5f * s, 77.5f * s};
    float out[8];
    for (int32_t i = 0; i < 4; ++i) {
        out[2 * i] = cx + xs[i] * c - ys[i] * sn;
        out[2 * i + 1] = cy + xs[i] * sn + ys[i] * c;
    }
    const QSpriteCorners ring{out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7]};
    QSprite_Register4(&resource->atHud[1], ring, kWhite.r, kWhite.g, kWhite.b, 0, 0x10c0000u, 0);
}

void StatusScreen_PlaceLocator(QTask* screen, float x, float y, float, float alpha, int32_t red, int32_t green,
                              int32_t blue, const char* text) {
    if (!screen) return;
    Text* locator = AsScreen(screen)->ptLocatorText;
    if (!locator) return;
    const Screen d = Size();
    Text_SetString(locator, text ? text : "");
    // x and y are fractions of the display. The text is raised by its own height, so its bottom
    // sits at the point.
    StaticTilemap_SetPos(locator, Whole(d.w * x), Whole(d.h * y - float(Text_GetHeight(locator))));
    StaticTilemap_SetRGB(locator, float(red), float(green), float(blue));
    StaticTilemap_SetA(locator, alpha);
    StaticTilemap_SetZ(locator, 0.0f);
    StaticTilemap_SetFlags(locator, STATICTILEMAP_FLAG_DEPTH | STATICTILEMAP_FLAG_ALPHA,
                           STATICTILEMAP_FLAG_DEPTH | STATICTILEMAP_FLAG_ALPHA);
    Text_Register(locator);
}

float StatusScreen_GetCenterFade(float x, float y) {
    // Uses the larger of the two offsets from the centre. For example, (0.6, 0.5) gives 0.7, and
    // any offset of 1/3 or more gives 0.
    const float off = std::fabs(x - 0.5f) > std::fabs(y - 0.5f) ? std::fabs(x - 0.5f) : std::fabs(y - 0.5f);
    const float v = 1.0f - 3.0f * off;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void StatusScreen_DrawCompass(QTask* screen) {
    QTask* player = HumanPlayer_GetQTask();
    if (!screen || !player) return;
    StatusScreen* s = AsScreen(screen);
    const Screen d = Size();
    const Real32x9* m = Human_GetOrientation(player);
    // The view's forward axis flattened to the ground.
    float fx = m ? m->m01 : 0.0f, fy = m ? m->m11 : 1.0f;
    // Made a unit vector; a zero-length axis is left as it is.
    const float length = std::sqrt(fx * fx + fy * fy);
    if (length > 0.0f) {
        fx /= length;
        fy /= length;
    }
    // Stored on the screen as a ground-plane unit vector with z 0.
    s->vCompassDirection[0] = fx;
    s->vCompassDirection[1] = fy;
    s->vCompassDirection[2] = 0.0f;
    const float heading = HeadingOf(m);
    const float left = 0.0234375f * d.w, top = 0.072916664f * d.h, width = 0.28125f * d.w;
    const float letter = s->aptCompassLetter[0] ? float(Text_GetHeight(s->aptCompassLetter[0])) : 0.0f;
    // The band is two letter heights plus 26 tall, with letters at its top and bottom edges.
    const float band = 2.0f * letter + 26.0f;
    const float mid = top + band / 2.0f;
    // The heading, as a fraction of a full turn, shifts the strip: heading π/2 on a 360-wide strip
    // gives an offset of 90.
    const float offset = width * heading / (2.0f * kPi);
    auto place = [&](float tick) {
        // Positions wrap around the strip width, so tick 0 at offset 90 lands at left + 90.
        float x = std::fmod(tick * width / 64.0f + offset, width);
        if (x < 0.0f) x += width;
        return left + x;
    };
    for (int32_t i = 0; i < 64; ++i) {
        // Ticks 0, 16, 32 and 48 are 12 long and carry letters; ticks 8, 24, 40 and 56 are 8 long;
        // all others are 4.
        const float length = i % 16 == 0 ? 12.0f : (i % 8 == 0 ? 8.0f : 4.0f);
        const float x = place(float(i));
        QSprite_RegisterLine(x, mid - length / 2.0f, 0.0f, x, mid + length / 2.0f, 0.0f, 0.0f, 64.0f, 0.0f, 0.0f,
                             64.0f, 0.0f, 1.0f, 1.0f, 0, 0);
        // Letter i/16, from 0 to 3, is placed at the band's top and then again at its bottom.
        if (i % 16 == 0) {
            Text* t = s->aptCompassLetter[i / 16];
            Put(t, x, top);
            Put(t, x, top + band - letter);
        }
    }
    Real64x3 first{}, further{};
    const int32_t targets = ComputerHilight_GetEnumObjectivePos(&first, &further, NetMission_GetCurrentObjective());
    const Real64x3* from = Human_GetPos(player);
    for (int32_t i = 0; i < targets && i < 2 && from; ++i) {
        const Real64x3& t = i == 0 ? first : further;
        // The bearing is measured from the +x axis and brought into the range 0 to 2π. It is then
        // rounded down to one of the 64 ticks, so markers sit on tick positions.
        float bearing = std::atan2(float(t.y - from->y), float(t.x - from->x));
        if (bearing < 0.0f) bearing += 2.0f * kPi;
        const float x = place(float(int32_t(bearing * 64.0f / (2.0f * kPi))));
        QSprite_RegisterLine(x, mid - 6.0f, 0.0f, x, mid + 6.0f, 0.0f, 128.0f, 0.0f, 0.0f, 128.0f, 0.0f, 0.0f, 1.0f,
                             3.0f, 0, 0);
    }
    const float cx = left + width / 2.0f;
    // Two triangles at the strip's centre point into the band from its top and bottom edges.
    const float tri[2][6] = {{cx - 4.0f, top, cx + 4.0f, top, cx, top + 6.0f},
                             {cx - 4.0f, top + band, cx + 4.0f, top + band, cx, top + band - 6.0f}};
    for (const auto& t : tri)
        for (int32_t e = 0; e < 3; ++e)
            QSprite_RegisterLine(t[2 * e], t[2 * e + 1], 0.0f, t[(2 * e + 2) % 6], t[(2 * e + 3) % 6], 0.0f, 0.0f, 64.0f,
                                 0.0f, 0.0f, 64.0f, 0.0f, 1.0f, 1.0f, 0, 0);
}
