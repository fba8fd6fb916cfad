// Input ports.
#pragma once

#include "foundation/qtask.h"

void InputPort_Open();
void InputPort_Close();

// Creates an "InputPort" task under the parent.
QTask* InputPort_New(QTask* parent);
// Runs the ports in use once (before a draw pass).
void InputPort_Update(QTask* task);
