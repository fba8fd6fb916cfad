// Damage parts and flesh effects.
#pragma once

void HumanDamage_Open();
void HumanDamage_Close();
