// Input ports.
#pragma once

void InputPort_Open();
void InputPort_Close();
