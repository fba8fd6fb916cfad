// The animation-trigger handler type that plays a sound.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t ANIMSOUND_NAME_SIZE = 32;

// Parameter block of an AnimSound trigger (33 bytes).
struct AnimSoundParameters {
    char zSound[ANIMSOUND_NAME_SIZE];  // NUL-terminated
    uint8_t isAttached;                // non-zero: the sound follows the object
};
static_assert(sizeof(AnimSoundParameters) == 33);

void AnimSound_Open();
void AnimSound_Close();
QTaskType AnimSound_GetQTaskType();
