// Status screen: the in-game heads-up display. It holds the HUD's shared
// sprites, font and texts, and on each draw hands "StatusDisplay" to what the
// camera follows, which draws its own parts with them.
#pragma once
#include <cstdint>

// The screen's record, its "StatusDisplay" event and what the world asks of it.
#include "presentation/uilink.h"
#include "foundation/real.h"
#include "script/symbol.h"

struct Human;
struct NetworkClientStats;
struct ScriptArgs;
struct Text;

constexpr char STATUSSCREEN_RESOURCE[] = "STATUSSCREEN:status.res";
constexpr char STATUSSCREEN_FONT[] = "LOCAL:common/fonts/fontmp.fnt";
// Radar range, world units: 50 m to 500 m in steps of 112.5 m.
constexpr float STATUSSCREEN_RANGE_MIN = 204800.0f;
constexpr float STATUSSCREEN_RANGE_MAX = 2048000.0f;
constexpr float STATUSSCREEN_RANGE_STEP = 460800.0f;
// The local player's input channels that step the radar range.
constexpr int32_t STATUSSCREEN_CHANNEL_ZOOM_IN = 14;
constexpr int32_t STATUSSCREEN_CHANNEL_ZOOM_OUT = 15;
// The network statistics ring: one sample of the network manager's counters a tick.
constexpr int32_t STATUSSCREEN_CLIENT_STATS = 256;
constexpr int32_t STATUSSCREEN_CLIENT_STAT_WORDS = 18;

// Installs the screen's entries of the link; closing restores the neutral ones.
void StatusScreen_Open();
void StatusScreen_Close();

QTaskType StatusScreen_GetQTaskType();
// The game screen's heads-up display.
QTask* StatusScreen_New(QTask* parent);
// The four message-icon sprite names.
const char* const* StatusScreen_GetMessageIconNameArray();
QTask* StatusScreen_ClearDisplayActivateIconAlpha(QTask* screen);
// Sends "StatusDisplay" to what the human camera follows (the local player in
// camera mode 6) while that camera is the active one and the map computer is
// closed; returns the task it went to, or null.
QTask* StatusScreen_SendStatusDisplay(QTask* screen, QTask* camera, QTask* localPlayer);
// A press (not a hold) of the player's zoom channels steps the radar range.
void StatusScreen_StepRadarRange(QTask* screen, const Human* player);

// The feed's common first step: a critical line plays "statusmessage" and goes
// to the critical scroller, another to the server-message one, when it exists.
void StatusScreen_AddToScroller(const char* text, int32_t colour, int32_t isCritical);
// The scrollers of a network game's live screen, else null.
QTask* StatusScreen_GetServerMessages();
QTask* StatusScreen_GetCriticalMessages();
// Orders the listed clients: more objectives first, then more kills; equal ones
// keep their order.
void StatusScreen_SortByFrags(QTask* screen);
// A score row's id column: "S" dead, "B" the bomb carrier shown to attackers.
void StatusScreen_FormatScoreId(char* out, int32_t size, int32_t networkID, int32_t isDead, int32_t isBombShown);
// A score row's ping and loss column, with the timing values while "netstats" is on.
void StatusScreen_FormatScorePing(char* out, int32_t size, const NetworkClientStats* stats);
// Draws the two team blocks of the sorted list; nothing without a local client.
void StatusScreen_DisplayScoreboard(QTask* screen);
// A network game's draw step after the status display: the scoreboard while
// "Scores" is held or the round has ended, and the objective line; sets
// isScoreboardShown.
void StatusScreen_DrawScoreboardOrObjective(QTask* screen);
// The map-change countdown ("Until map change: 1 minute, 1 second") of
// ticks left, never below 0; the length written.
int32_t StatusScreen_FormatCountdown(char* out, int32_t size, int32_t ticks);
// "Range 2/5: 162m": the radar range's step of five and its whole metres.
int32_t StatusScreen_FormatRange(char* out, int32_t size, float range);
// A team mate's radar mark intensity while his radio timer runs: it flashes
// eight times from start down to 0; full (128) otherwise.
float StatusScreen_GetRadioFlash(int32_t timer, int32_t start);
// Words of text, each followed by a blank, fill the n lines while each fits
// the width in the font; a word that fits no line stops the filling and the
// lines not reached are emptied. What does not fit is dropped.
void StatusScreen_FillLines(const QSprite* font, const char* text, float width, Text* const* lines, int32_t n);
// The countdown while the level's interface timer is on, then in a network
// game the warm-up or mission line over it, centred.
void StatusScreen_DrawTimerLine(QTask* screen);
// The radar, money, spawn cost, shop notice and the texts of the network
// modes, with the briefing page.
void StatusScreen_DrawMultiplayerTexts(QTask* screen);
// The radar: its marks (highlight, team mates, spawn areas, targets) and graphics.
void StatusScreen_DrawRadar(QTask* screen);
void StatusScreen_DrawRadarMark(QTask* screen, const Real64x3* position, float red, float green, float blue,
                                float alpha, int32_t list);
void StatusScreen_DrawRadarGfx(QTask* screen);
// Where a mark of the target goes, seen from a place with a heading: on the
// radar's rim when out of range.
struct StatusScreenRadarPoint {
    float x, y;
};
StatusScreenRadarPoint StatusScreen_GetRadarMarkPos(const QTask* screen, const Real64x3* target, const Real64x3* from,
                                                    float heading);
// A remote player's label at screen fractions, its bottom at y; the link's
// StatusScreen_DrawLocator reaches it.
void StatusScreen_PlaceLocator(QTask* screen, float x, float y, float depth, float alpha, int32_t red, int32_t green,
                               int32_t blue, const char* text);
// 1 at the screen's centre, 0 from a third of the screen away.
float StatusScreen_GetCenterFade(float x, float y);
// The compass strip, which nothing draws.
void StatusScreen_DrawCompass(QTask* screen);
// "netstats": whether the statistics overlay is on.
int32_t StatusScreen_IsShowNetStats();
// The ring slot the next sample goes to, and a slot's sample (null out of range).
int32_t StatusScreen_GetCurrentClientStat();
const int32_t* StatusScreen_GetClientStat(int32_t slot);

// "netstats": the flag takes the argument's lowest byte; answers the value.
ScriptValue StatusScreen_SetNetStatsCB(ScriptContext context, ScriptArgs* args);
// Inverts the flag; the new value.
int32_t StatusScreen_ToggleNetStats();
// The clock synchronisation's four timing values into the ping text, which
// lives with a network game's screen.
void StatusScreen_SetPingCB(int32_t a, int32_t b, int32_t c, int32_t d);
const Text* StatusScreen_GetPingText();
// One traffic bar: place from the graph's left, height, colour.
struct StatusScreenTrafficBar {
    int32_t nX, nHeight;
    float vRed, vGreen, vBlue;
};
StatusScreenTrafficBar StatusScreen_GetTrafficBar(int32_t age, int32_t bytes, int32_t isError, int32_t isReceive);
// The overlay and its primitives (clients only draw).
void StatusScreen_DrawBar(float x, float height, float lift, float red, float green, float blue);
void StatusScreen_DrawPixel(float x, float y, float red, float green, float blue);
void StatusScreen_DrawLowLevelStats();
// The graph of the sample ring, which nothing draws.
void StatusScreen_DrawNetstats();
