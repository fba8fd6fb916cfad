// Gun fire type.
#pragma once

void GunCasing_Open();
void GunCasing_Close();
