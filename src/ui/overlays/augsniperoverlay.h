// AugSniperOverlay: a rifle scope that differs from the general one in its reticle.
#pragma once
#include "foundation/qtask.h"

void AugSniperOverlay_Open();
void AugSniperOverlay_Close();
QTaskType AugSniperOverlay_GetQTaskType();
void AugSniperOverlay_Draw(QTask* task);
