/*
 * Gives weak task-reference save fields the print, parse and argument-count handlers of the
 * parameter-list system. A reference is saved as its task's path from that task's nearest task
 * with a level id. It is saved as -1 when it points at nothing or no such task exists, and parsing
 * builds a new reference from the saved path.
 */
#include "level/serializeqtaskref.h"

#include "foundation/lstring.h"
#include "foundation/qreference.h"
#include "level/serialize.h"

namespace {

int32_t SerializeQTaskRef_eType = -1;

int32_t Print(void* value, void* context) {
    auto* p = static_cast<ParameterPrintContext*>(context);
    if (!p->zBuffer || p->nCapacity <= 0) return -1;
    QTask* task = QReference_GetQTask(*static_cast<QReference**>(value));
    QTask* anchor = task ? Serialize_GetAnchor(task) : nullptr;
    if (!anchor) return String_sprintf(p->zBuffer, static_cast<size_t>(p->nCapacity), "-1");
    return Serialize_PrintQTaskHierarchy(p->zBuffer, p->nCapacity, anchor, task);
}

int32_t Parse(void* value, void* context) {
    auto* p = static_cast<ParameterParseContext*>(context);
    auto** field = static_cast<QReference**>(value);
    // The old reference is dropped first, so the field ends null unless the saved path resolves to
    // a task.
    if (*field) QTask_DeleteQTaskRef(*field);
    *field = nullptr;
    ParameterList_ValidateParameters(p, 1);
    // A negative first argument is the -1 marker: it takes one argument, and the field stays null.
    if (Script_EvalArgInt(p->ptArgs, p->nArgument) < 0) {
        p->nArgument += 1;
        return 1;
    }
    const int32_t before = p->nArgument;
    QTask* task = Serialize_ParseQTaskHierarchy(p->ptArgs, &p->nArgument);
    if (p->nArgument == before) p->nArgument += 1;  // a malformed path is passed over
    if (task) *field = QTask_NewQTaskRef(task);
    return 1;
}

int32_t CountArguments(void*, void* context) {
    auto* c = static_cast<ParameterCountContext*>(context);
    // Past the last argument the value is malformed. The marker takes one argument, and a path
    // takes as many as Serialize_CountQTaskHierarchy reports.
    if (c->nArgument >= Script_GetNumArguments(c->ptArgs)) c->nCount = -1;
    else if (Script_EvalArgInt(c->ptArgs, c->nArgument) < 0) c->nCount = 1;
    else c->nCount = Serialize_CountQTaskHierarchy(c->ptArgs, c->nArgument);
    return c->nCount;
}

}  // namespace

int32_t SerializeQTaskRef_GetParameterType() { return SerializeQTaskRef_eType; }

void SerializeQTaskRef_Open() {
    SerializeQTaskRef_eType = ParameterList_NewParameterType("SerializeQTaskRef", -1);
    ParameterList_LinkParameterEventHandler(SerializeQTaskRef_eType, ParameterList_GetPrintParameterEvent(), Print);
    ParameterList_LinkParameterEventHandler(SerializeQTaskRef_eType, ParameterList_GetParseParameterEvent(), Parse);
    ParameterList_LinkParameterEventHandler(SerializeQTaskRef_eType,
                                            ParameterList_GetNumberOfArgumentsParameterEvent(), CountArguments);
}

void SerializeQTaskRef_Close() {
    ParameterList_DeleteParameterType(SerializeQTaskRef_eType);
    SerializeQTaskRef_eType = -1;
}
