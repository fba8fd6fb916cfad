#include "models/modelobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ModelObj_Open() {}
void ModelObj_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void ModelObj_AttachToParent(QTask* /*object*/, const ModelObjCreateRecord* /*record*/) {}
QTaskType ModelObj_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
void ModelObj_SetLODBias(float /*bias*/) {}
void ModelObj_UpdateAttachment(QTask* /*object*/) {}
void ModelObj_UpdateAttachments(QTask* /*object*/) {}
