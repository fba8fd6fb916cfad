// AI soldier body.
#pragma once

#include "foundation/qtask.h"

void HumanSoldier_Open();
void HumanSoldier_Close();

void HumanSoldier_InitDamagePartTable();
// One tick of the soldier: its body turns, animates, moves (or rides what it
// is attached to) and announces itself.
void HumanSoldier_Update(QTask* soldier);
