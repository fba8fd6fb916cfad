// Status screen: the in-game heads-up display. It holds the HUD's shared
// sprites, font and texts, and on each draw hands "StatusDisplay" to what the
// camera follows, which draws its own parts with them.
#pragma once
#include <cstdint>

// The screen's record, its "StatusDisplay" event and what the world asks of it.
#include "presentation/uilink.h"

struct Human;

constexpr char STATUSSCREEN_RESOURCE[] = "STATUSSCREEN:status.res";
constexpr char STATUSSCREEN_FONT[] = "LOCAL:common/fonts/fontmp.fnt";
// Radar range, world units: 50 m to 500 m in steps of 112.5 m.
constexpr float STATUSSCREEN_RANGE_MIN = 204800.0f;
constexpr float STATUSSCREEN_RANGE_MAX = 2048000.0f;
constexpr float STATUSSCREEN_RANGE_STEP = 460800.0f;
// The local player's input channels that step the radar range.
constexpr int32_t STATUSSCREEN_CHANNEL_ZOOM_IN = 14;
constexpr int32_t STATUSSCREEN_CHANNEL_ZOOM_OUT = 15;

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
