// DragunovSniperOverlay: a rifle scope that differs from the general one in its reticle.
#pragma once
#include "foundation/qtask.h"

void DragunovSniperOverlay_Open();
void DragunovSniperOverlay_Close();
QTaskType DragunovSniperOverlay_GetQTaskType();
void DragunovSniperOverlay_Draw(QTask* task);
