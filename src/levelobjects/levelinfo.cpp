/*
 * Registers "LevelInfo" at Open as a task type derived from the base type with no fields of its
 * own, and deletes it at Close.
 */
#include "levelobjects/levelinfo.h"

namespace {
QTaskType LevelInfo_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType LevelInfo_GetQTaskType() { return LevelInfo_eQTaskType; }

void LevelInfo_Open() {
    LevelInfo_eQTaskType = QTask_NewQTaskType("LevelInfo", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
}

void LevelInfo_Close() {
    QTask_DeleteQTaskType(LevelInfo_eQTaskType);
    LevelInfo_eQTaskType = QTASK_TYPE_UNDEFINED;
}
