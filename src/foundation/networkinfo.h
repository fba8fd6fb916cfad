// Consoles of the network code: a general log, the send and receive logs and
// the periodic traffic statistics.
#pragma once
#include <cstdint>

void NetworkInfo_Open();
void NetworkInfo_Close();
int32_t NetworkInfo_GetLogConsoleID();
int32_t NetworkInfo_GetSendLogConsoleID();
int32_t NetworkInfo_GetReceiveLogConsoleID();
int32_t NetworkInfo_GetFrameInfoConsoleID();
// Empties the frame-statistics lines, keeping them.
void NetworkInfo_ClearFrameInfoConsole();
