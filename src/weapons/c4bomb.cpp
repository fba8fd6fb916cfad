#include "weapons/c4bomb.h"

#include "game/level.h"
#include "weapons/bomb.h"

// STAND-IN: the module's registrations replace these empty bodies.
void C4Bomb_Open() {}
void C4Bomb_Close() {}

// STAND-IN: the bomb areas' states replace this test for a planted C4 bomb
// in the level's dynamic task.
int32_t C4Bomb_IsPlanted() {
    QTask* dynamic = Level_GetDynamicQTask();
    const QTaskType type = Bomb_GetC4QTaskType();
    return dynamic && type != QTASK_TYPE_UNDEFINED && QTask_GetFirstChildOfType(dynamic, type) ? 1 : 0;
}
