// Terminal.
#pragma once

void Terminal_Open();
void Terminal_Close();
