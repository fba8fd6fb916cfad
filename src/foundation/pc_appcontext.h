// The process settings record.
#pragma once
#include <cstdint>

const char* AppContext_GetCmdLine();
void AppContext_SetCmdLine(const char* line);
