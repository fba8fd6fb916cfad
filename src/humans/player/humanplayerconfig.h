// Player tuning: the task file of movement, peek, damage and weapon-table
// settings, a container of items whose update writes the player's tuning
// record and damage multipliers and runs the item's two script lines.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr char HUMANPLAYERCONFIG_SETTINGS_PATH[] = "LOCAL:humanplayer/humanplayer.qsc";
constexpr int32_t HUMANPLAYERCONFIG_DAMAGE_PARTS = 17;

struct HumanPlayerConfig {
    QTask tQTask;
    int32_t isSaveAllSettings;  // push button; nothing reacts to it
};

// In record order: "Throwing base velocity (km/h)" follows the multipliers.
struct HumanPlayerConfigItem {
    QTask tQTask;
    float vMovementSpeedScale;
    float vForwardJumpSpeed;  // km/h
    float vUpwardJumpSpeed;
    float vInAirControlSpeed;
    float vPeekLengthSideways;  // m
    float vPeekLengthUp;
    float vPeekTime;  // s
    float vMaxDamageScale;
    float vElectricFenceDamageScale;
    float avDamageMultiplier[HUMANPLAYERCONFIG_DAMAGE_PARTS];
    float avDamageMultiplierMultiplayer[HUMANPLAYERCONFIG_DAMAGE_PARTS];
    float vThrowingBaseVelocity;  // km/h
    char* zDefineWeaponCycleScript;  // owned
    char* zDefineAmmoLimitScript;    // owned
};

void HumanPlayerConfig_Open();
void HumanPlayerConfig_Close();
QTaskType HumanPlayerConfig_GetQTaskType();
QTaskType HumanPlayerConfigItem_GetQTaskType();

// Creates the container under parent and loads the tuning file into it.
void HumanPlayerConfig_LoadSettings(QTask* parent);
// The loaded container, or null.
extern QTask* HumanPlayerConfig_ptHumanPlayerConfigQTask;

// Converts an item's values into the player's tuning record and damage rows.
void HumanPlayer_UpdateParameters(QTask* item);
