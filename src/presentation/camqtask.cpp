#include "presentation/camqtask.h"

namespace {
QTaskType CamQTask_eQTaskType = QTASK_TYPE_UNDEFINED;
}

// STAND-IN: the camera tasks' handlers and their free camera replace this
// bare registration of the base type.
void CamQTask_Open() {
    CamQTask_eQTaskType = QTask_NewQTaskType("CamTask", sizeof(CamQTask), QTask_GetBaseQTaskType(), 0);
}
// STAND-IN: the camera tasks' shut-down replaces this.
void CamQTask_Close() {
    if (CamQTask_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(CamQTask_eQTaskType);
    CamQTask_eQTaskType = QTASK_TYPE_UNDEFINED;
}
// STAND-IN: the camera tasks' own getter replaces this one.
QTaskType CamQTask_GetQTaskType() { return CamQTask_eQTaskType; }
