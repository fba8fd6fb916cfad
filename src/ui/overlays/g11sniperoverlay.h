// G11SniperOverlay: a rifle scope that differs from the general one in its reticle.
#pragma once
#include "foundation/qtask.h"

void G11SniperOverlay_Open();
void G11SniperOverlay_Close();
QTaskType G11SniperOverlay_GetQTaskType();
void G11SniperOverlay_Draw(QTask* task);
