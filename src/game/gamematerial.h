// Surface materials.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct GameMaterial;
struct World;

constexpr int32_t GAMEMATERIAL_NUM_MATERIALS = 64;
constexpr int32_t GAMEMATERIAL_NAME_LENGTH = 32;

// One impact effect of a material: the effect's task type and its parameter
// record (owned; null when none).
struct GameMaterialEffect {
    QTaskType eType;
    void* pParameters;
};

// One of the 64 surface materials.
struct GameMaterial {
    float afValue[8];  // the first stops no camera view when above 0; the fourth marks a physics collision
    char zName[GAMEMATERIAL_NAME_LENGTH];
    float fPenetrationPower;
    float fMaxRicochetAngle;
    float fMinThickness;
    uint8_t isWalkThrough;
    float fAIEventRange;
    char azWalkSound[8][GAMEMATERIAL_NAME_LENGTH];
    char azRunSound[8][GAMEMATERIAL_NAME_LENGTH];
    char zLandSound[GAMEMATERIAL_NAME_LENGTH];
    char azDeadBodyLandSound[3][GAMEMATERIAL_NAME_LENGTH];
    char zRainSound[GAMEMATERIAL_NAME_LENGTH];
    char azBulletHitSound[6][GAMEMATERIAL_NAME_LENGTH];
    char azGrenadeHitSound[2][GAMEMATERIAL_NAME_LENGTH];
    GameMaterialEffect atEffect[2];
    uint8_t isInUse;
    char zKnifeHitSound[GAMEMATERIAL_NAME_LENGTH];
};

void GameMaterial_Open();
void GameMaterial_Close();

// Loads the surface materials from "LOCAL:material/material.qsc".
void GameMaterial_LoadParameters();
// Points the world's material slots at the materials.
void GameMaterial_RegisterParameters(World* world);

// The solidity of a material (its second definition value): 0 means it does
// not count as an answer of a material query.
float GameMaterial_GetSolidity(const GameMaterial* material);
