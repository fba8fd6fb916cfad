// Generic pickup.
#pragma once

void GenericPickup_Open();
void GenericPickup_Close();
