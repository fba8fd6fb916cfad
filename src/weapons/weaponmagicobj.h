// Weapon attachment objects: the attach-point parts of a character model
// whose model or visibility follows the owner's weapons (the weapon in hand,
// the primary on the back, a grenade's pin, a launcher's rocket, the C4
// backpack).
#pragma once

#include "foundation/qtask.h"

void WeaponMagicObj_Open();
void WeaponMagicObj_Close();

// The type of the weapon objects a hand animation carries.
QTaskType WeaponMagicObj_GetQTaskType();
QTaskType PrimaryMagicObj_GetQTaskType();
QTaskType GrenadePin_GetQTaskType();
QTaskType RPGRocket_GetQTaskType();
QTaskType BombBackpack_GetQTaskType();

// The model the weapon object shows: the fixed model of the nearest human's
// current weapon, an edited bone object's weapon model, else "none". Disables
// the attach objects of the animated models on the way (cleared by callers).
const char* WeaponMagicObj_GetModelName(QTask* object);
// The primary weapon's fixed model shown on the back of the nearest human.
const char* PrimaryMagicObj_GetModelName(QTask* object);
// Whether a launcher's rocket and a C4 backpack are shown now.
int32_t RPGRocket_IsShown(QTask* object);
int32_t BombBackpack_IsShown(QTask* object);
// Gives the task's first weapon object the model of the weapon now in hand.
void WeaponMagicObj_Refresh(QTask* task);
// The model of the bomb in hand, which hides the backpack.
constexpr const char* WEAPONMAGICOBJ_BOMB_MODEL = "113_01_1";
