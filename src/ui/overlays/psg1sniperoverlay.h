// Psg1SniperOverlay: a rifle scope that differs from the general one in its reticle.
#pragma once
#include "foundation/qtask.h"

void Psg1SniperOverlay_Open();
void Psg1SniperOverlay_Close();
QTaskType Psg1SniperOverlay_GetQTaskType();
void Psg1SniperOverlay_Draw(QTask* task);
