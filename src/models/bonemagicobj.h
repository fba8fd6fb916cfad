// Rigid and skinned magic objects.
#pragma once

void BoneMagicObj_Open();
void BoneMagicObj_Close();
