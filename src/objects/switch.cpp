#include "objects/switch.h"

#include "foundation/calltrace.h"

namespace {
QTaskType Switch_eQTaskType = QTASK_TYPE_UNDEFINED;
}  // namespace

// STAND-IN: the switch type (model, states, script calls) replaces this bare
// type, which only lets activations find their switch.
void Switch_Open() { Switch_eQTaskType = QTask_NewQTaskType("Switch", sizeof(QTask), QTask_GetBaseQTaskType(), 0); }
void Switch_Close() {
    if (Switch_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Switch_eQTaskType);
    Switch_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType Switch_GetQTaskType() { return Switch_eQTaskType; }

// STAND-IN: the switch's press replaces this report of the call.
void Switch_Pressed(QTask* /*object*/, int32_t value) { CallTrace_Add("Switch_Pressed %d", value); }
