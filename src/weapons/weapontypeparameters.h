// Fire-type plug-in base.
#pragma once

void WeaponTypeParameters_Open();
void WeaponTypeParameters_Close();
