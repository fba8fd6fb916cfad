// Application shell, upper half: the process cycle and the open/run/close of
// the whole system. It calls every layer, so it lives in the layer that owns
// the whole program; the command line and the process flags are in
// foundation/app.h.
#pragma once
#include <cstdint>

#include "foundation/app.h"

// First flow events requested by App_Open.
constexpr int32_t APP_FLOW_EVENT_GAME = 4;
constexpr int32_t APP_FLOW_EVENT_CLIENT_JOIN = 10;

// The whole process: what main runs. Returns the exit status.
int32_t AppMain_Main(int32_t argc, const char* const* argv);

int32_t App_Open();
// One cycle of the root flow task. App_Quit (foundation/app.h) inside it ends
// the cycle and drops the continue flag.
void App_Run();
void App_Close();
// The first flow event: join the server named by "IP" and "Port", else the game.
int32_t App_GetFirstFlowEvent();
