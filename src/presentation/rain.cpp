#include "presentation/rain.h"

#include "world/dyncubeobj.h"
#include "world/qobj.h"

namespace {

QTaskType Rain_eQTaskType = QTASK_TYPE_UNDEFINED;

}  // namespace

// STAND-IN: the rain effect's registrations replace these: for now a
// registered "Rain" type without handlers, so that ground probes can tell
// rain from other askers.
void Rain_Open() {
    Rain_eQTaskType = QTask_NewQTaskType("Rain", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
}
// STAND-IN: see Rain_Open.
void Rain_Close() {
    if (Rain_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Rain_eQTaskType);
    Rain_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType Rain_GetQTaskType() { return Rain_eQTaskType; }
