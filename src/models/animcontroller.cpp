#include "models/animcontroller.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AnimController_Open() {}
void AnimController_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* AnimController_New(QTask* /*owner*/, Hierarchy* /*hierarchy*/) { return nullptr; }
void AnimController_ScaleAnimationTimeStep(QTask* /*object*/, QTask* /*controller*/, float /*factor*/) {}
void AnimController_SetAnimationAndTime(QTask* /*controller*/, Anim* /*animation*/, int32_t /*time*/) {}
void AnimController_SetFPS(int32_t /*framesPerSecond*/) {}
void AnimController_SetSQUAD(QTask* /*controller*/, int32_t /*flag*/) {}
void AnimController_SetSuppressTriggers(QTask* /*controller*/, int32_t /*flag*/) {}
