#include "objects/terminal.h"

#include "foundation/calltrace.h"
#include "foundation/tasklist.h"
#include "game/gamefunctions.h"

namespace {

QTaskType Terminal_eQTaskType = QTASK_TYPE_UNDEFINED;

// Terminals are activatable: they enter the level's activation list.
void* CreateHandler(QTask* task, void*) {
    auto* t = reinterpret_cast<Terminal*>(task);
    t->isChangeTeamWhenHacked = 0;
    t->nTeam = 0;
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_Register(list, task);
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_RemoveSafe(list, task);
    return nullptr;
}

}  // namespace

QTaskType Terminal_GetQTaskType() { return Terminal_eQTaskType; }

// STAND-IN: the terminal type (model, hacking, parameters, script symbols)
// replaces this bare type, which only holds the team fields and takes its
// place in the activation list.
void Terminal_Open() {
    Terminal_eQTaskType = QTask_NewQTaskType("Terminal", sizeof(Terminal), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Terminal_eQTaskType, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Terminal_eQTaskType, QTASK_EVENT_DELETE, DeleteHandler);
}

void Terminal_Close() {
    if (Terminal_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Terminal_eQTaskType);
    Terminal_eQTaskType = QTASK_TYPE_UNDEFINED;
}

// STAND-IN: the terminal's hack handling (applied at its next run, team
// change, link) replaces these: a hack is reported and no sound is named.
void Terminal_Hacked(QTask* /*terminal*/, int32_t networkID) { CallTrace_Add("Terminal_Hacked %d", networkID); }
const char* Terminal_GetActivateSound(QTask* /*terminal*/) { return ""; }
