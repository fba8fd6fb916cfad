// Status messages.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void StatusMessage_Open();
void StatusMessage_Close();

QTask* StatusMessage_New(QTask* parent, const char* text, const char* sprite, const char* sound, int32_t flag);
void StatusMessage_CleanUp();
