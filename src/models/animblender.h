// Animation blender.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void AnimBlender_Open();
void AnimBlender_Close();

QTask* AnimBlender_New(QTask* owner, QTask* sourceA, QTask* sourceB);
void AnimBlender_Blend(QTask* blender, QTask* from, QTask* to, int32_t ticks);
