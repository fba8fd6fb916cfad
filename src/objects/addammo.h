// AddAmmo: a level task under a human that gives it rounds of one
// ammunition type at the first tick of the level and then deletes itself.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t ADDAMMO_NAME_SIZE = 32;

struct AddAmmo {
    QTask tQTask;
    int32_t iAmmoTypeID;
    char zAmmoID[ADDAMMO_NAME_SIZE];  // "ID"
    int16_t nAmmo;  // "Ammo"
};

inline AddAmmo* AddAmmo_Get(QTask* task) { return reinterpret_cast<AddAmmo*>(task); }

void AddAmmo_Open();
void AddAmmo_Close();
QTaskType AddAmmo_GetQTaskType();
