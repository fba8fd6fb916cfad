// G36SniperOverlay: a rifle scope that differs from the general one in its reticle.
#pragma once
#include "foundation/qtask.h"

void G36SniperOverlay_Open();
void G36SniperOverlay_Close();
QTaskType G36SniperOverlay_GetQTaskType();
void G36SniperOverlay_Draw(QTask* task);
