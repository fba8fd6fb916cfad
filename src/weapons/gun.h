// Gun: the fire type of every firearm. One applied shot becomes a round of
// one or more projectiles of the type the gun names (bullets for ordinary
// guns), with the rate of fire, kickback and the noise the AI hears.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct GameTextureItem;
struct QReference;

constexpr int32_t GUN_ANIMS = 12;
constexpr int32_t GUN_FIRE_MODES = 3;
// "AI Detection Range" of a silenced gun: quieter than this is not seen.
constexpr float GUN_SILENCED_RANGE = 20480.0f;

struct Gun {
    QTask tQTask;
    int32_t iAmmoType;  // -1: none
    int32_t eAmmoDisplayType;
    int32_t nBulletsPerRound;
    int32_t nRoundsPerClip;
    int32_t nRoundsPerMinute;
    float fEffectiveRange;  // metres
    float fReloadTime;  // seconds
    float fMuzzleVelocity;  // metres per second
    char zFlashFrontSprite[32];
    char zFlashSideSprite[32];
    float fFlashSize;
    float fMinAlphaKick, fMaxAlphaKick, fMinGammaKick, fMaxGammaKick;  // degrees
    float fKickFloor;
    float fKickAttackTime;
    float fKickAcceleration;
    float fKickDamping;
    float fCrosshairDamping;
    int32_t eProjectileType;  // a task type; 512: none
    char zCasingModel[32];
    // 1st-person fire, fire hold, fire release, reload start, hold, end; then the 3rd-person ones.
    char azAnim[GUN_ANIMS][32];
    char azFireSound1[GUN_FIRE_MODES][32];
    uint8_t aisFireSoundLooped[GUN_FIRE_MODES];
    char zFireSound2[32];
    float fAIDetectionRange;  // world units
    uint8_t isCountBulletsAsRounds;
    float fSpread;  // degrees, of a round of several bullets
    // Runtime.
    int32_t eProjectileInUse;
    QReference* ptProjectileParameters;
    GameTextureItem* ptFlashFront;
    GameTextureItem* ptFlashSide;
};

void Gun_Open();
void Gun_Close();
QTaskType Gun_GetQTaskType();
