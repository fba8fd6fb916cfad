// Intro and hints screens.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void IntroScreen_Open();
void IntroScreen_Close();

QTask* IntroScreen_New(QTask* screen, int32_t credits, int32_t flag);
