// Gun pickup.
#pragma once

void GunPickup_Open();
void GunPickup_Close();
