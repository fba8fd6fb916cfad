#include "ui/hud/statusscreen.h"
#include "foundation/calltrace.h"

#include "foundation/calltrace.h"
#include "multiplayer/client.h"

// STAND-IN: the module's registrations replace these empty bodies.
void StatusScreen_Open() {}
void StatusScreen_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* StatusScreen_GetStatusScreen() { return nullptr; }
// STAND-IN: the status screen's "StatusDisplay" event replaces this: nothing sends it yet.
QTaskEvent StatusScreen_GetStatusDisplayQTaskEvent() { return QTASK_EVENT_NULL; }

#include "foundation/calltrace.h"

// STAND-IN: the display's message lists replace these reports of the lines.
void StatusScreen_ShowMessage(const char* text, int32_t colour) {
    CallTrace_Add("StatusScreen_ShowMessage %d %s", colour, text ? text : "");
}
void StatusScreen_ShowCritical(const char* text, int32_t colour) {
    CallTrace_Add("StatusScreen_ShowCritical %d %s", colour, text ? text : "");
}
// STAND-IN: the heads-up display's map-status delay replaces this report of the call.
void StatusScreen_SetMapStatusDelay(int32_t ticks) { CallTrace_Add("StatusScreen_SetMapStatusDelay %d", ticks); }

// STAND-IN: the scoreboard replaces these; nothing is shown on the server.
void StatusScreen_AddScoreClient(void* /*client*/) {}
void StatusScreen_RemoveScoreClient(void* /*client*/) {}

// STAND-IN: the heads-up display's chat line replaces these reports of the calls.
void StatusScreen_SetTalkText(const char* text) { CallTrace_Add("StatusScreen_SetTalkText %s", text ? text : ""); }
void StatusScreen_SetTalkColour(int32_t red, int32_t green, int32_t blue) {
    CallTrace_Add("StatusScreen_SetTalkColour %d %d %d", red, green, blue);
}

// STAND-IN: the network statistics display replaces this empty body; nothing is shown on the server.
void StatusScreen_SetClientStats(const int32_t* /*words*/) {}

// STAND-IN: the status screen's locator texts replace this; a dedicated server draws nothing.
void StatusScreen_DrawLocator(QTask* /*screen*/, float /*x*/, float /*y*/, float /*depth*/, float /*alpha*/,
                              int32_t /*red*/, int32_t /*green*/, int32_t /*blue*/, const char* /*text*/) {}

// A real definition below the stand-ins: the fade shared by every fading marker.
float StatusScreen_GetFancyFade(int32_t t, int32_t total) {
    if (total <= 0) return 0.0f;
    const float x = 1.0f - float(t) / float(total);
    const float fade = x < 0.9f ? 1.0f : 1.0f - 10.0f * (x - 0.9f);
    return fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
}

// STAND-IN: the HUD's action-icon table replaces this list of its names; no
// sprite is loaded for them.
const char* const* StatusScreen_GetActivateIconPointerArray() {
    static const char* const kNames[] = {
        "STATUSSCREEN:action_searchcab.spr", "STATUSSCREEN:action_comput.spr", "STATUSSCREEN:action_picklock.spr",
        "STATUSSCREEN:a_gun.spr", "STATUSSCREEN:action_pressbutton.spr", "STATUSSCREEN:a_door.spr",
        "STATUSSCREEN:a_fence.spr", "STATUSSCREEN:a_ladder.spr", "STATUSSCREEN:a_wire.spr", "STATUSSCREEN:a_c4.spr",
        "STATUSSCREEN:action_throwaway.spr", "STATUSSCREEN:a_sabotage.spr", "STATUSSCREEN:a_senddata.spr",
        "STATUSSCREEN:a_turnwheel.spr", "STATUSSCREEN:a_reload.spr", "STATUSSCREEN:a_codepad.spr",
        "STATUSSCREEN:a_gps.spr", "STATUSSCREEN:a_lasercutter.spr", "STATUSSCREEN:a_audioplayback.spr",
        "STATUSSCREEN:a_silent.spr", "STATUSSCREEN:a_drag.spr"};
    return kNames;
}
