// Smoke and flash-bangs.
#pragma once

void Smoke_Open();
void Smoke_Close();
