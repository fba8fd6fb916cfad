#include "ui/hud/statusscreen.h"
#include "foundation/calltrace.h"

#include "foundation/calltrace.h"
#include "multiplayer/client.h"

namespace {

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* GetStatusScreen() { return nullptr; }
// STAND-IN: the status screen's "StatusDisplay" event replaces this: nothing sends it yet.
QTaskEvent GetStatusDisplayQTaskEvent() { return QTASK_EVENT_NULL; }

// STAND-IN: the display's message lists replace these reports of the lines.
void ShowMessage(const char* text, int32_t colour) {
    CallTrace_Add("StatusScreen_ShowMessage %d %s", colour, text ? text : "");
}
void ShowCritical(const char* text, int32_t colour) {
    CallTrace_Add("StatusScreen_ShowCritical %d %s", colour, text ? text : "");
}
// STAND-IN: the heads-up display's map-status delay replaces this report of the call.
void SetMapStatusDelay(int32_t ticks) { CallTrace_Add("StatusScreen_SetMapStatusDelay %d", ticks); }

// STAND-IN: the scoreboard replaces these; nothing is shown on the server.
void AddScoreClient(void* /*client*/) {}
void RemoveScoreClient(void* /*client*/) {}

// STAND-IN: the heads-up display's chat line replaces these reports of the calls.
void SetTalkText(const char* text) { CallTrace_Add("StatusScreen_SetTalkText %s", text ? text : ""); }
void SetTalkColour(int32_t red, int32_t green, int32_t blue) {
    CallTrace_Add("StatusScreen_SetTalkColour %d %d %d", red, green, blue);
}

// STAND-IN: the network statistics display replaces this empty body; nothing is shown on the server.
void SetClientStats(const int32_t* /*words*/) {}

// STAND-IN: the status screen's locator texts replace this; a dedicated server draws nothing.
void DrawLocator(QTask* /*screen*/, float /*x*/, float /*y*/, float /*depth*/, float /*alpha*/, int32_t /*red*/,
                 int32_t /*green*/, int32_t /*blue*/, const char* /*text*/) {}

constexpr StatusScreenTable StatusScreen_tTable = {
    GetStatusScreen,   GetStatusDisplayQTaskEvent, ShowMessage, ShowCritical,   SetMapStatusDelay, AddScoreClient,
    RemoveScoreClient, SetTalkText,                SetTalkColour, SetClientStats, DrawLocator};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the screen.
void StatusScreen_Open() { StatusScreen_SetTable(&StatusScreen_tTable); }
void StatusScreen_Close() { StatusScreen_SetTable(nullptr); }
