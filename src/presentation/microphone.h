// Microphone.
#pragma once
#include "foundation/qtask.h"

void Microphone_Open();
void Microphone_Close();

void Microphone_Lock(QTask* microphone, QTask* target);
