// AI soldier body.
#pragma once

#include "foundation/qtask.h"
#include "foundation/real.h"

void HumanSoldier_Open();
void HumanSoldier_Close();
QTaskType HumanSoldier_GetQTaskType();

void HumanSoldier_InitDamagePartTable();
// One tick of the soldier: its body turns, animates, moves (or rides what it
// is attached to) and announces itself.
void HumanSoldier_Update(QTask* soldier);
// "HumanUpdate": the agent's request block (63 reals) becomes the body's input channels.
void* HumanSoldier_HumanUpdateHandler(QTask* soldier, void* channels);
// Where the soldier's eyes are, without animating the skeleton.
void HumanSoldier_GetCheapHeadBonePosition(QTask* soldier, Real64x3* out);
// Whether the squad of the soldier has already seen it dead; marking it so.
int32_t HumanSoldier_IsSeenDeadBySquad(QTask* soldier);
void HumanSoldier_MarkSeenDeadBySquad(QTask* soldier);

// ---- stand-ins added by p124mv ----
// Factor on the speeds of the run, walk and tense-run states for this tick.
void HumanSoldier_SetMovementSpeedScale(QTask* soldier, float scale);
// 1 while forward movement walks instead of running.
int32_t HumanSoldier_GetWalkMode(QTask* soldier);
