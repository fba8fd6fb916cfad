// Weapon animation tables: per weapon type and skeleton, the animation each of
// a fixed list of animation ids resolves to, built once per game.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct Anim;
struct Hierarchy;

constexpr int32_t WEAPONTYPEANIM_COUNT = 239;
constexpr int32_t WEAPONTYPEANIM_NAME_SIZE = 32;

struct WeaponTypeAnim {
    QTask tQTask;
    Anim* aptAnim[WEAPONTYPEANIM_COUNT];  // null until built
    Hierarchy* ptHierarchy;  // the skeleton it was built for
};

void WeaponTypeAnim_Open();
void WeaponTypeAnim_Close();

// Resolves every id for the skeleton; nothing when the table's parent is not a
// weapon type.
void WeaponTypeAnim_MakeAnimTable(WeaponTypeAnim* table, Hierarchy* hierarchy);
Anim* WeaponTypeAnim_GetAnim(WeaponTypeAnim* table, int32_t id);
Hierarchy* WeaponTypeAnim_GetHierarchy(WeaponTypeAnim* table);
// The first id whose animation carries the name; 0 when none does.
int32_t WeaponTypeAnim_GetWeaponTypeAnimFromName(WeaponTypeAnim* table, const char* name);
// The base name of an id, or null outside the list.
const char* WeaponTypeAnim_GetBaseName(int32_t id);
QTaskType WeaponTypeAnim_GetQTaskType();
