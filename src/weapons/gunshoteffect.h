// Bullet impact effects: the effect type surface materials name for what a
// bullet leaves where it strikes (sparks, a splash, a hole, dust), and the
// container that holds the short-lived effect objects of a level.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct GameTextureItem;

constexpr int32_t GUNSHOTEFFECT_NAME_SIZE = 24;
constexpr int32_t GUNSHOTEFFECT_MODEL_SIZE = 32;
constexpr int32_t GUNSHOTEFFECT_ARGUMENTS = 6;

// A material's parameters, parsed from its six effect arguments.
struct GunShotEffectParameters {
    uint8_t isDust;
    uint8_t isSpark;
    char zFirstTexture[GUNSHOTEFFECT_NAME_SIZE];
    char zSecondTexture[GUNSHOTEFFECT_NAME_SIZE];
    char zFragmentModel[GUNSHOTEFFECT_MODEL_SIZE];
    float fHoleSize;  // world units
    GameTextureItem* ptFirstTexture;  // null: none
    GameTextureItem* ptSecondTexture;
};

void GunShotEffect_Open();
void GunShotEffect_Close();
QTaskType GunShotEffect_GetQTaskType();

// The container under the level's dynamic task, made again when gone; null
// without a level.
QTask* GunShotEffect_GetEffectsContainer();
void GunShotEffect_DeleteEffectsContainer();
