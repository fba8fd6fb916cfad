// The status screen's scoreboard and the objective line under it, drawn on
// clients in network games; the server never draws.
#include <cstdio>

#include "humans/human.h"
#include "level/configtext.h"
#include "level/input.h"
#include "level/inputport.h"
#include "level/netgame.h"
#include "multiplayer/client.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/netmission.h"
#include "multiplayer/teammanager.h"
#include "presentation/display.h"
#include "presentation/qsprite.h"
#include "presentation/statictilemap.h"
#include "ui/computer/computerobjectives.h"
#include "ui/hud/statusscreen.h"
#include "weapons/weapon.h"

namespace {

// Button id handed to Input_GetButtonFromButtonID; while that button is held on input port 0, the
// scoreboard replaces the plain objective line.
constexpr int32_t kScoresButton = 48;
// Each triple goes straight to StaticTilemap_SetRGB as red, green and blue; light blue marks the
// local client's row and the dead colour a client with no living human.
constexpr float kGreen[3] = {16.0f, 96.0f, 16.0f};
constexpr float kLightBlue[3] = {51.2f, 76.8f, 128.0f};
constexpr float kWhite[3] = {128.0f, 128.0f, 128.0f};
constexpr float kDeadColour[3] = {128.0f, 51.2f, 38.4f};

StatusScreen* AsScreen(QTask* task) { return reinterpret_cast<StatusScreen*>(task); }

// Only the first input port's current state is tested, so this is true on every frame the button
// stays down, not just the frame it goes down.
bool IsScoresHeld() {
    const uint64_t button = Input_GetButtonFromButtonID(kScoresButton);
    return (InputPort_atInputPort[0].tInput.uiCurrent & button) != 0;
}

// Truncates toward zero so text lands on whole pixels: 12.7 gives 12 and -0.5 gives 0.
float Whole(float v) { return float(int32_t(v)); }

void SetColour(Text* text, const float* rgb) {
    if (text) StaticTilemap_SetRGB(text, rgb[0], rgb[1], rgb[2]);
}

// Left-aligned or centred on x, cut to whole pixels, and registered.
void Put(Text* text, float x, float y, bool isCentred) {
    if (!text) return;
    // The second flag argument is the mask, so only the centre bit changes and any other flag
    // already set on the text stays.
    StaticTilemap_SetFlags(text, isCentred ? STATICTILEMAP_FLAG_CENTRE : 0, STATICTILEMAP_FLAG_CENTRE);
    StaticTilemap_SetPos(text, Whole(x), Whole(y));
    Text_Register(text);
}

// A missing text counts as zero height, so the layout still moves down, by the fixed gaps alone.
float HeightOf(const Text* text) { return text ? float(Text_GetHeight(text)) : 0.0f; }

// Null when the local network id has no client; the scoreboard then draws nothing.
const NetworkClient* LocalClient() {
    return NetManager_GetClientFromNetworkID(NetManager_GetLocalNetworkID());
}

// A human carries the bomb when its weapon list holds an active item of that weapon id; a null
// human or no such item gives false.
bool IsBombCarrier(QTask* human) {
    const WeaponItem* bomb = human ? Weapon_GetWeaponTypeItemFromWeaponType(Human_Get(human)->ptWeapon,
                                                                           "WEAPON_ID_C4BOMB")
                                   : nullptr;
    return bomb && bomb->isActive;
}

// The team's name line and score, then the captions; y moves down past them.
void DrawTeamHeader(StatusScreen* s, int32_t team, float w, float* y) {
    // The name is left-aligned at 0.2 of the width and the score is centred at 0.75; at 800 pixels
    // wide that is x 160 and x 600.
    Put(s->aptTeamNameText[team], 0.5f * w - 0.3f * w, *y, false);
    char text[128];
    std::snprintf(text, sizeof text, "%s: %d", Config_GetLocalizedString("mp/Score"), TeamManager_GetScore(team));
    if (s->aptTeamScoreText[team]) Text_SetString(s->aptTeamScoreText[team], text);
    Put(s->aptTeamScoreText[team], 0.5f * w + 0.25f * w, *y, true);
    // The first caption's height sets both steps: with 14-pixel captions, the captions sit 22
    // pixels below the team line and the first row 28 pixels below the captions.
    const float caption = HeightOf(s->aptColumnText[0]);
    *y += caption + 8.0f;
    Put(s->aptColumnText[0], 0.5f * w - 0.3f * w, *y, false);
    Put(s->aptColumnText[1], 0.5f * w + 0.14f * w, *y, true);
    Put(s->aptColumnText[2], 0.5f * w + 0.25f * w, *y, true);
    Put(s->aptColumnText[3], 0.5f * w + 0.02f * w, *y, true);
    *y += 2.0f * caption;
}

// Walks the sorted score list and fills this team's rows top-down in list order, skipping other
// teams' clients, so row slots are per team and a team shows at most STATUSSCREEN_SCORE_ROWS
// clients; each row moves y down by pitch.
void DrawTeamRows(StatusScreen* s, int32_t team, float w, float y, float pitch) {
    const NetworkClient* local = LocalClient();
    const bool isAttacker = local && local->nTeam == NetMission_GetAttackingTeam();
    // The count is capped at the list's capacity so the walk stays inside aptScoreClient.
    const int32_t n = s->nScoreClient < STATUSSCREEN_SCORE_CLIENTS ? s->nScoreClient : STATUSSCREEN_SCORE_CLIENTS;
    int32_t row = 0;
    for (int32_t i = 0; i < n && row < STATUSSCREEN_SCORE_ROWS; ++i) {
        const auto* client = static_cast<const NetworkClient*>(s->aptScoreClient[i]);
        if (!client || client->nTeam != team) continue;
        Text** cells = s->aatScoreRow[team][row++];
        QTask* human = Client_GetHuman(client);
        const bool isDead = !human || Human_IsDead(human);
        char text[256];
        // Size 7 holds the six ID characters and the terminator; the bomb mark is asked for only
        // when the viewer is on the attacking team and the client is alive.
        StatusScreen_FormatScoreId(text, 7, client->nNetworkID, isDead ? 1 : 0,
                                   !isDead && isAttacker && IsBombCarrier(human) ? 1 : 0);
        if (cells[3]) Text_SetString(cells[3], text);
        if (cells[0]) Text_SetString(cells[0], client->zName);
        StatusScreen_FormatScorePing(text, sizeof text, &client->tStats);
        if (cells[1]) Text_SetString(cells[1], text);
        std::snprintf(text, sizeof text, "%d/%d", client->tStats.nFrags, client->tStats.nDeaths);
        if (cells[2]) Text_SetString(cells[2], text);
        std::snprintf(text, sizeof text, "%d", client->tStats.nScore3);
        if (cells[4]) Text_SetString(cells[4], text);
        // The local check comes first, so the local player's row stays light blue even while dead.
        const float* colour = client == local ? kLightBlue : (isDead ? kDeadColour : kWhite);
        for (int32_t c = 0; c < STATUSSCREEN_SCORE_COLUMNS; ++c) SetColour(cells[c], colour);
        const float idX = 0.5f * w - 0.3f * w;
        Put(cells[3], idX, y, false);
        // The name starts 20 pixels after the ID's drawn width, so a longer ID pushes the name
        // right.
        Put(cells[0], idX + (cells[3] ? float(Text_GetWidth(cells[3])) : 0.0f) + 20.0f, y, false);
        // The objectives cell is placed and registered only for a positive count, so a zero leaves
        // that column empty for the row.
        if (client->tStats.nScore3 > 0) Put(cells[4], 0.5f * w + 0.02f * w, y, true);
        Put(cells[2], 0.5f * w + 0.14f * w, y, true);
        Put(cells[1], 0.5f * w + 0.25f * w, y, true);
        y += pitch;
    }
}

}  // namespace

// Sorts before drawing so rows follow the objectives-then-kills order; team 0 starts at 0.04 of
// the height, which is 24 pixels on a 600-pixel display.
void StatusScreen_DisplayScoreboard(QTask* screen) {
    if (!screen || !LocalClient()) return;
    StatusScreen* s = AsScreen(screen);
    const DisplayMode* mode = Display_GetActiveMode();
    const float w = float(mode->nWidth), h = float(mode->nHeight);
    StatusScreen_SortByFrags(screen);
    float y = 0.5f * h - 0.46f * h;
    DrawTeamHeader(s, 0, w, &y);
    DrawTeamRows(s, 0, w, y, HeightOf(s->aptColumnText[0]) + 8.0f);
    // The second block starts a hundredth of the width below the middle.
    y = 0.5f * h + 0.01f * w;
    // On an 800 by 600 display the second team's header lands at y 308, however many rows the
    // first team used.
    DrawTeamHeader(s, 1, w, &y);
    DrawTeamRows(s, 1, w, y, HeightOf(s->aptColumnText[1]) + 8.0f);
}

// Each call chooses between the full scoreboard, with map status, server name and a backdrop, and
// the objective line alone. The board shows while the scores button is held, or in round-over once
// nObjectiveHoldTicks, which SetMapStatusDelay sets and Run counts down, has reached zero.
void StatusScreen_DrawScoreboardOrObjective(QTask* screen) {
    if (!screen) return;
    StatusScreen* s = AsScreen(screen);
    const DisplayMode* mode = Display_GetActiveMode();
    const float w = float(mode->nWidth), h = float(mode->nHeight);
    const int32_t netMode = NetManager_GetMode();
    // Cleared on each call so the flag tells whether the board was drawn this frame.
    s->isScoreboardShown = 0;
    bool isObjectiveLine = false;
    // Without the button, round-over keeps the plain view only until the hold ticks run out; in
    // this branch the objective line shows only in the spawn mode.
    if (!IsScoresHeld() && (netMode != NETMANAGER_MODE_ROUNDOVER || s->nObjectiveHoldTicks != 0)) {
        isObjectiveLine = netMode == NETMANAGER_MODE_SPAWN;
    } else {
        // The in-game menu is hidden when the board comes up in any mode but round-over.
        if (MenuManager_IsInGameMenuEnabled() && netMode != NETMANAGER_MODE_ROUNDOVER) MenuManager_Hide(1);
        char text[256];
        MapControl_PrintMapStat(text, sizeof text);
        if (s->ptMapStatText) {
            Text_SetString(s->ptMapStatText, text);
            StaticTilemap_SetFlags(s->ptMapStatText, 0x40, 0x40);
            SetColour(s->ptMapStatText, kGreen);
        }
        Put(s->ptMapStatText, 0.19f * w, 0.01f * h, false);
        if (s->ptServerNameText) {
            const char* name = NetManager_GetServerName();
            Text_SetString(s->ptServerNameText, name ? name : "");
            SetColour(s->ptServerNameText, kGreen);
        }
        Put(s->ptServerNameText, 0.75f * w, 0.01f * h, true);
        StatusScreen_DisplayScoreboard(screen);
        s->isScoreboardShown = 1;
        // Backdrop behind the board, 0.64 of the width wide and centred: on 800 by 600 it spans x
        // 144 to 656 and y 3.6 to 596.4.
        QSprite_RegisterBlankAZ(0.5f * w - 0.32f * w, 0.5f * h - 0.494f * h, 0.64f * w, 0.988f * h, 0.0f, 0.0f, 0.0f,
                                0.3f, 1.0f, 0x10000000u, 0);
        // With the board up, the objective line shows in any mode except loaded, round-over and
        // team selection.
        isObjectiveLine = netMode != NETMANAGER_MODE_LOADED && netMode != NETMANAGER_MODE_ROUNDOVER &&
                          netMode != NETMANAGER_MODE_SELECTTEAM;
    }
    // Nothing is written while the mission timer is zero or below.
    if (NetMission_GetMissionTimer() > 0 && isObjectiveLine && s->ptObjectiveText) {
        char current[256] = "", tags[256] = "";
        // 255 leaves room for the terminator in the 256-byte buffers.
        ComputerObjectives_GetStatusStrings(current, tags, 255);
        char text[512];
        std::snprintf(text, sizeof text, "%s %d: %s", Config_GetLocalizedString("Objective"),
                      NetMission_GetCurrentObjective(), current);
        Text_SetString(s->ptObjectiveText, text);
        Put(s->ptObjectiveText, 0.5f * w, 0.955f * h, true);
    }
}
