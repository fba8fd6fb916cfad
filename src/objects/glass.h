// Breakable glass.
#pragma once

void Glass_Open();
void Glass_Close();
