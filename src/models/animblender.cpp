#include "models/animblender.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AnimBlender_Open() {}
void AnimBlender_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* AnimBlender_New(QTask* /*owner*/, QTask* /*sourceA*/, QTask* /*sourceB*/) { return nullptr; }
void AnimBlender_Blend(QTask* /*blender*/, QTask* /*from*/, QTask* /*to*/, int32_t /*ticks*/) {}
