// Input buttons.
#pragma once

void Input_Open();
void Input_Close();
