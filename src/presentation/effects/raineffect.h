// Rain effect.
#pragma once

void RainEffect_Open();
void RainEffect_Close();
