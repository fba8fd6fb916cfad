#include "objects/generictba.h"

#include "foundation/calltrace.h"

namespace {
QTaskType GenericTBA_eQTaskType = QTASK_TYPE_UNDEFINED;
}  // namespace

// STAND-IN: the timed activation type (timer, model, script calls) replaces
// this bare type, which only lets activations find their object.
void GenericTBA_Open() {
    GenericTBA_eQTaskType = QTask_NewQTaskType("GenericTBA", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
}
void GenericTBA_Close() {
    if (GenericTBA_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(GenericTBA_eQTaskType);
    GenericTBA_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType GenericTBA_GetQTaskType() { return GenericTBA_eQTaskType; }

// STAND-IN: the timed activation replaces these: a finish is reported and no
// sound is named.
void GenericTBA_SetFinished(QTask* /*object*/, int32_t value) { CallTrace_Add("GenericTBA_SetFinished %d", value); }
const char* GenericTBA_GetActivateSound(QTask* /*object*/) { return ""; }
