#include "presentation/camqtask.h"

namespace {
struct CamQTaskModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
CamQTaskModule CamQTask_t;
}  // namespace

// No behaviour of its own: the derived cameras set their camera themselves.
void CamQTask_Open() {
    CamQTask_t.eType = QTask_NewQTaskType("CamTask", sizeof(CamQTask), QTask_GetBaseQTaskType(), 0);
}
void CamQTask_Close() {
    if (CamQTask_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(CamQTask_t.eType);
    CamQTask_t.eType = QTASK_TYPE_UNDEFINED;
}
QTaskType CamQTask_GetQTaskType() { return CamQTask_t.eType; }
