// Status screen.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "presentation/qsprite.h"

struct Text;

void StatusScreen_Open();
void StatusScreen_Close();

QTask* StatusScreen_GetStatusScreen();
// The 21 action-icon sprite names, "STATUSSCREEN:action_searchcab.spr" first.
const char* const* StatusScreen_GetActivateIconPointerArray();

// Adds a line with a colour class to the message list, or to the critical list.
void StatusScreen_ShowMessage(const char* text, int32_t colour);
void StatusScreen_ShowCritical(const char* text, int32_t colour);
// Holds back the map status display in mode 9 for the ticks.
void StatusScreen_SetMapStatusDelay(int32_t ticks);
// The scoreboard's list of players (the argument is a NetworkClient).
void StatusScreen_AddScoreClient(void* client);
void StatusScreen_RemoveScoreClient(void* client);
// The chat input line and its colour.
void StatusScreen_SetTalkText(const char* text);
void StatusScreen_SetTalkColour(int32_t red, int32_t green, int32_t blue);
// The network statistics display: 18 words in the layout of a client's statistics.
void StatusScreen_SetClientStats(const int32_t* words);
// A text marker at screen fractions x, y (the depth is not used), in the
// colour with the alpha.
void StatusScreen_DrawLocator(QTask* screen, float x, float y, float depth, float alpha, int32_t red, int32_t green,
                              int32_t blue, const char* text);
// The alpha of a marker with t of T ticks left: 1, fading out over the last tenth.
float StatusScreen_GetFancyFade(int32_t t, int32_t total);

// STAND-IN: the status screen's whole record replaces this one, which holds
// only the sprites and texts the player's own display reads.
struct StatusScreen {
    QTask tQTask;
    QSprite tQSpriteStanceCrouching, tQSpriteStanceFlying, tQSpriteStanceLying, tQSpriteStanceRunning,
        tQSpriteStanceStanding, tQSpriteCross, tQSpritePowerBarBackground, tQSpritePowerBar, tQSpriteVisibilityMeter,
        tQSpriteVisibilityBar, tQSpriteVisibilityAlert;
    Text* ptWeaponNameText;
    Text* ptAmmoText;
    Text* ptVisibilityTopText;
    Text* ptVisibilityBottomText;
};

// What "StatusDisplay" hands on: the status screen, then the receiving task.
struct StatusDisplayContext {
    QTask* ptStatusScreen;
    QTask* ptReceiver;
};

// "StatusDisplay", by which the player, its weapons and overlays draw their parts.
QTaskEvent StatusScreen_GetStatusDisplayQTaskEvent();
