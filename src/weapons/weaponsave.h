// The weapon handler's save-game form: "AmmoTypeList" (records of "AmmoCount",
// "AmmoLimit", "AmmoTypeID"), "WeaponTypeList" (records of the two clip counts,
// "WeaponTypeID", "FireMode", "isActive", "isLaserDotOn") and "iActiveWeapon".
// Records are matched to the handler's items by their type id when read back.
#pragma once

#include "foundation/qtask.h"
#include "level/parameterlist.h"

// Builds the lists and links the save handlers to the handler type; without the
// parameter lists and the save-game events open there is nothing to build.
void Weapon_OpenSaveList(QTaskType type);
void Weapon_CloseSaveList();
// The save list, or null when none was built.
ParameterList* Weapon_GetSerializeParameterList();

void* Weapon_GetSerializeParameterListHandler(QTask* handler, void* out);
void* Weapon_DeSerializeHandler(QTask* handler, void* reader);
