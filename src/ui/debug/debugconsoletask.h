// Debug console task.
#pragma once
#include "foundation/qtask.h"

void DebugConsoleTask_Open();
void DebugConsoleTask_Close();

void DebugConsoleTask_LoadQTask(QTask* parent);
void DebugConsoleTask_Unload();
