// Animation controller.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct Anim;
struct Hierarchy;

void AnimController_Open();
void AnimController_Close();

QTask* AnimController_New(QTask* owner, Hierarchy* hierarchy);
void AnimController_ScaleAnimationTimeStep(QTask* object, QTask* controller, float factor);
void AnimController_SetAnimationAndTime(QTask* controller, Anim* animation, int32_t time);
void AnimController_SetFPS(int32_t framesPerSecond);
void AnimController_SetSQUAD(QTask* controller, int32_t flag);
void AnimController_SetSuppressTriggers(QTask* controller, int32_t flag);
