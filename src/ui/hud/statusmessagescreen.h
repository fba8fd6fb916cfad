// Status message screen.
#pragma once
#include "foundation/qtask.h"

void StatusMessageScreen_Open();
void StatusMessageScreen_Close();

void StatusMessageScreen_LoadResource();
void StatusMessageScreen_FreeResource();
void StatusMessageScreen_RemoveAllMessages(QTask* messageScreen);
