#include "weapons/c4bomb.h"

#include "foundation/calltrace.h"
#include "game/level.h"
#include "weapons/bomb.h"

namespace {
C4Bomb* C4Bomb_ptTool = nullptr;
QTaskType C4BombArea_eQTaskType = QTASK_TYPE_UNDEFINED;
}  // namespace

// STAND-IN: the module's registrations replace this bare bomb-area type, which
// only lets a level task id be told to name a bomb area.
void C4Bomb_Open() {
    C4Bomb_ptTool = nullptr;
    C4BombArea_eQTaskType = QTask_NewQTaskType("C4BombArea", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
}
void C4Bomb_Close() {
    C4Bomb_ptTool = nullptr;
    if (C4BombArea_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(C4BombArea_eQTaskType);
    C4BombArea_eQTaskType = QTASK_TYPE_UNDEFINED;
}

// STAND-IN: the bomb areas' states replace this test for a planted C4 bomb
// in the level's dynamic task.
int32_t C4Bomb_IsPlanted() {
    QTask* dynamic = Level_GetDynamicQTask();
    const QTaskType type = Bomb_GetC4QTaskType();
    return dynamic && type != QTASK_TYPE_UNDEFINED && QTask_GetFirstChildOfType(dynamic, type) ? 1 : 0;
}

// STAND-IN: the C4 fire type remembers its last created task; this keeps the one tests give.
C4Bomb* C4Bomb_GetQTask() { return C4Bomb_ptTool; }
void C4Bomb_StandInSetQTask(C4Bomb* tool) { C4Bomb_ptTool = tool; }

QTaskType C4BombArea_GetQTaskType() { return C4BombArea_eQTaskType; }

// STAND-IN: the bomb areas' planting and disarming replace these reports of the call.
void C4BombArea_PlaceBomb(const C4BombPlacement* p) {
    if (!p) return;
    CallTrace_Add("C4BombArea_PlaceBomb %.31s %g %g %g %g", p->zName, double(p->afFuse[0]), double(p->afFuse[1]),
                 double(p->afFuse[2]), double(p->afFuse[3]));
}
void C4BombArea_DisarmBomb(QTask* /*area*/) { CallTrace_Add("C4BombArea_DisarmBomb"); }
