// AI soldier body.
#pragma once

void HumanSoldier_Open();
void HumanSoldier_Close();

void HumanSoldier_InitDamagePartTable();
