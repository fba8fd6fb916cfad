// Surface materials: the 64 materials every surface of the world refers to,
// defined by "LOCAL:material/material.qsc", and the impact-effect plug-ins
// they name (any task type that answers the three effect events).
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "script/symbol.h"

struct TraceLinesResult;

constexpr int32_t GAMEMATERIAL_COUNT = 64;
constexpr int32_t GAMEMATERIAL_NAME_SIZE = 32;
constexpr int32_t GAMEMATERIAL_VALUES = 8;
constexpr int32_t GAMEMATERIAL_WALK_SOUNDS = 8;
constexpr int32_t GAMEMATERIAL_RUN_SOUNDS = 8;
constexpr int32_t GAMEMATERIAL_DEAD_BODY_LAND_SOUNDS = 3;
constexpr int32_t GAMEMATERIAL_BULLET_HIT_SOUNDS = 6;
constexpr int32_t GAMEMATERIAL_GRENADE_HIT_SOUNDS = 2;
constexpr int32_t GAMEMATERIAL_EFFECTS = 2;
// Largest parameter record an effect type may ask for.
constexpr int32_t GAMEMATERIAL_MAX_EFFECT_PARAMETERS_SIZE = 4096;
// "DefineQMaterial" integers carry 20 fractional bits.
constexpr double GAMEMATERIAL_FIXED_ONE = 1048576.0;

constexpr char GAMEMATERIAL_SCRIPT[] = "LOCAL:material/material.qsc";

using GameMaterialSoundName = char[GAMEMATERIAL_NAME_SIZE];

// One impact effect: the task type that creates it and its parsed parameters.
struct GameMaterialEffect {
    QTaskType eType;
    void* pParameters;  // owned; null when the type takes none
};

struct GameMaterial {
    // Set by "DefineQMaterial": [0] sight (above 0: a camera sees through),
    // [2], [3] solidity (non-zero: every contact is a collision), [5] to [7].
    float afValue[GAMEMATERIAL_VALUES];
    char zName[GAMEMATERIAL_NAME_SIZE];
    float fPenetrationPower;
    float fMaxRicochetAngle;
    float fMinThickness;
    uint8_t isWalkThrough;
    float fAIEventRange;
    GameMaterialSoundName azWalkSound[GAMEMATERIAL_WALK_SOUNDS];
    GameMaterialSoundName azRunSound[GAMEMATERIAL_RUN_SOUNDS];
    GameMaterialSoundName zLandSound;
    GameMaterialSoundName azDeadBodyLandSound[GAMEMATERIAL_DEAD_BODY_LAND_SOUNDS];
    GameMaterialSoundName zRainSound;
    GameMaterialSoundName azBulletHitSound[GAMEMATERIAL_BULLET_HIT_SOUNDS];
    GameMaterialSoundName azGrenadeHitSound[GAMEMATERIAL_GRENADE_HIT_SOUNDS];
    GameMaterialEffect atEffect[GAMEMATERIAL_EFFECTS];
    uint8_t isInUse;
    GameMaterialSoundName zKnifeHitSound;
};

// Context of "ParseEffectParameters": the handler fills the record from the
// call's arguments starting at nFirstArgument and reports how many it used.
struct EffectParseRequest {
    void* pParameters;
    ScriptArgs* ptArgs;
    int32_t nFirstArgument;
    int32_t nArgumentsUsed;
};

// Context of "CreateEffect", passed through from GameMaterial_CreateEffect.
struct EffectCreateRequest {
    TraceLinesResult* ptHit;
    void* pParameters;
    Real32x3 vVector;
    float fReal;
    int32_t nValueB;
    int32_t nValueA;
};

// Marks every material not in use, creates the three effect events and
// registers "SetActiveMaterial", "DefineQMaterial" and "DefineGameMaterial".
void GameMaterial_Open();
void GameMaterial_Close();

// Clears every material, then runs GAMEMATERIAL_SCRIPT; fatal when it does not load.
void GameMaterial_LoadParameters();
// Frees the effect parameters of every material in use and marks it not in use.
void GameMaterial_RemoveAll();
// The material of that index (0..63), or null outside.
GameMaterial* GameMaterial_Get(int32_t index);
// Asks the effect type's "CreateEffect" handler to create the effect of a
// hit; does nothing for a type that does not answer it.
void GameMaterial_CreateEffect(QTaskType effectType, void* parameters, TraceLinesResult* hit, int32_t valueA,
                               int32_t valueB, const Real32x3* vector, float real);

QTaskEvent GameMaterial_GetGetEffectParametersSizeQTaskEvent();
QTaskEvent GameMaterial_GetParseEffectParametersQTaskEvent();
QTaskEvent GameMaterial_GetCreateEffectQTaskEvent();

// Prints the material's names, sounds and numbers to the active debug console.
void GameMaterial_PrintGameMaterialInfo(const GameMaterial* material);
// The solidity value (the fourth): a contact with a surface whose solidity is
// not 0 always counts as a collision; world material queries look past 0.
float GameMaterial_GetSolidity(const GameMaterial* material);
// The active material's index, -1 before "SetActiveMaterial".
int32_t GameMaterial_GetActiveMaterialIndex();
