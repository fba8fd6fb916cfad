// Ammunition definitions.
#pragma once

void AmmoType_Open();
void AmmoType_Close();

void AmmoType_LoadConfig();
