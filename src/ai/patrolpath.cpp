/*
 * Keeps patrol paths, level objects whose children are patrol commands, in a global list searched
 * by level task id, and moves a walker's cursor through a path's commands. A path joins the list
 * once its level id is known and leaves it on delete. After a level load its command count is
 * cached and a doubled END is warned about. PatrolPath_InitPatrolPath binds a walker's three
 * references and places it on a start command, and PatrolPath_StepPatrolPathForward advances it. A
 * path without END loops back to its first child; once an END has been passed, stepping past the
 * last child gives null.
 */
#include "ai/patrolpath.h"

#include "ai/patrolpathcommand.h"
#include "foundation/ldebug.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "script/symbol.h"
#include "world/world.h"

// Searched front to back by PatrolPath_GetPatrolPathQTaskFromID, so with two paths of one level id
// the first listed wins.
List PatrolPath_tPatrolPathList;

namespace {

struct PatrolPathModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;  // stays null: a path has no parameters
};
PatrolPathModule PatrolPath_t;

PatrolPath* AsPath(QTask* task) { return reinterpret_cast<PatrolPath*>(task); }

// Null-safe: a missing sibling is not an END, which the doubled-END check and the walker code rely
// on at the end of a path.
bool IsEnd(const QTask* command) { return command && PatrolPathCommand_GetCommand(command) == PATROLPATHCOMMAND_END; }

// The isInList guard lets delete and re-listing run on a path that was never added without
// touching the list.
void Unlist(PatrolPath* p) {
    if (!p->isInList) return;
    Node_Remove(&p->tNode);
    p->isInList = 0;
}

void* PatrolPath_CreateHandler(QTask* task, void*) {
    PatrolPath* p = AsPath(task);
    p->nLevelID = -1;
    p->nCommandCount = 0;
    p->isInList = 0;
    World_InitDynCubeObj(task);
    p->tNode = Node{nullptr, nullptr};
    return nullptr;
}

void* PatrolPath_DeleteHandler(QTask* task) {
    Unlist(AsPath(task));
    return nullptr;
}

void* PatrolPath_UpdateInternalDataHandler(QTask* task, void*) {
    PatrolPath* p = AsPath(task);
    const int32_t id = Level_GetLevelQTaskIDFromQTask(task);
    // A task without a level id stays out of the registry, since it could never be found by id.
    if (id == -1) return nullptr;
    // Unlisting first keeps a path updated twice from being linked into the list twice.
    Unlist(p);
    p->nLevelID = id;
    List_AddTail(&PatrolPath_tPatrolPathList, &p->tNode);
    p->isInList = 1;
    return nullptr;
}

// Two ENDs in a row would stop a walker for good on the first: told once, here.
void* PatrolPath_UpdateInternalDataAfterLoadHandler(QTask* task) {
    PatrolPath* p = AsPath(task);
    // Cached here and read by PatrolPath_InitPatrolPath as the bound for the start index.
    p->nCommandCount = PatrolPath_GetPatrolPathLength(task);
    for (const QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c))
        if (IsEnd(c) && IsEnd(QTask_GetNextSibling(c))) {
            LDebug_Warning("Patrol path %d: END command following END command", p->nLevelID);
            break;
        }
    return nullptr;
}

const LevelObjectType PatrolPath_tType = {
    "PatrolPath", sizeof(PatrolPath), DynCubeObj_GetQTaskType, LEVELOBJECT_SAVED,
    PatrolPath_CreateHandler, nullptr, PatrolPath_DeleteHandler, PatrolPath_UpdateInternalDataHandler,
    nullptr, nullptr, &PatrolPath_t.ptParameterList, nullptr,
};

// Three cases: with both set, the existing reference is retargeted; a null task deletes the
// reference and nulls the slot; an empty slot gets a new reference.
void SetRef(QReference** reference, QTask* task) {
    if (*reference && task) {
        QTask_SetQTaskRef(*reference, task);
    } else if (*reference) {
        QTask_DeleteQTaskRef(*reference);
        *reference = nullptr;
    } else {
        *reference = QTask_NewQTaskRef(task);
    }
}

// The command after `command` in child order; past the last, the walker's
// last END, else the path's first command.
QTask* CommandAfter(const PatrolPathWalker* w, QTask* path, const QTask* command) {
    // For [A, END, B] with END already passed, B has no sibling, so the answer is END; with no END
    // passed it would be A.
    if (QTask* next = QTask_GetNextSibling(command)) return next;
    if (QTask* end = QReference_GetQTask(w->ptLastEndCommand)) return end;
    return QTask_GetFirstChild(path);
}

}  // namespace

void PatrolPath_Open() {
    List_Init(&PatrolPath_tPatrolPathList);
    const QTaskType t = PatrolPath_t.eType = LevelObject_NewType<PatrolPath_tType>();
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           PatrolPath_UpdateInternalDataAfterLoadHandler);
    PatrolPath_RegisterCommands();
}

void PatrolPath_Close() {
    Symbol* symbol = nullptr;
    for (const char* name : PatrolPath_azCommandNames)
        if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
    LevelObject_DeleteType(&PatrolPath_t.eType, &PatrolPath_t.ptParameterList, nullptr);
    List_Init(&PatrolPath_tPatrolPathList);
}

QTaskType PatrolPath_GetQTaskType() { return PatrolPath_t.eType; }

void PatrolPath_RegisterCommands() {
    // Name i is registered with value NONE + i, so index 0 gives -1 and index 7,
    // "PATROLPATHCOMMAND_END", gives 6; the name table's order must follow the enum.
    for (int32_t i = 0; i < PATROLPATHCOMMAND_COUNT; ++i)
        Script_RegisterConst(PatrolPath_azCommandNames[i], PATROLPATHCOMMAND_NONE + i);
}

QTask* PatrolPath_GetPatrolPathQTaskFromID(int32_t levelID) {
    for (Node* n = List_First(&PatrolPath_tPatrolPathList); n; n = Node_Next(n)) {
        // The list links the tNode inside each PatrolPath, so subtracting its offset recovers the
        // path that holds it.
        PatrolPath* p = reinterpret_cast<PatrolPath*>(reinterpret_cast<uint8_t*>(n) - offsetof(PatrolPath, tNode));
        if (p->nLevelID == levelID) return &p->tDynCubeObj.tQObj.tQTask;
    }
    return nullptr;
}

int32_t PatrolPath_GetPatrolPathLength(const QTask* path) {
    int32_t n = 0;
    for (const QTask* c = QTask_GetFirstChild(path); c; c = QTask_GetNextSibling(c)) ++n;
    return n;
}

void PatrolPath_InitPatrolPath(PatrolPathWalker* w, int32_t pathID, int32_t index) {
    QTask* path = PatrolPath_GetPatrolPathQTaskFromID(pathID);
    // A path not found gives count 0, so both cases share the refusal below.
    const int32_t count = path ? AsPath(path)->nCommandCount : 0;
    // An index past the commands is refused like a missing path: runners test
    // for an unbound walker.
    if (!path || count <= 0 || index >= count) {
        SetRef(&w->ptPatrolPath, nullptr);
        return;
    }
    SetRef(&w->ptPatrolPath, path);
    SetRef(&w->ptLastEndCommand, nullptr);
    w->isWalking = 1;
    w->isCrouched = 0;
    w->nCommandTimer = -1;
    w->nSavedPatrolPathID = w->nSavedCurrentCommandID = w->nSavedLastEndCommandID = -1;
    // The scan records every END it moves past.
    QTask* command = QTask_GetFirstChild(path);
    // A negative index skips this loop, so the walker starts on the first child. For [WALKTO, END,
    // DELAY] and index 2, the END is recorded and the walker lands on DELAY.
    for (int32_t i = 0; i < index && command; ++i) {
        if (IsEnd(command)) SetRef(&w->ptLastEndCommand, command);
        command = QTask_GetNextSibling(command);
    }
    // A start on an END moves on: index 1 in that path also lands on DELAY.
    if (IsEnd(command)) command = CommandAfter(w, path, command);
    SetRef(&w->ptCurrentCommand, command);
}

QTask* PatrolPath_GetCurrentCommand(const PatrolPathWalker* w) { return QReference_GetQTask(w->ptCurrentCommand); }

QTask* PatrolPath_GetNextCommand(const PatrolPathWalker* w) {
    QTask* path = QReference_GetQTask(w->ptPatrolPath);
    QTask* current = QReference_GetQTask(w->ptCurrentCommand);
    if (!path || !current) return nullptr;
    return CommandAfter(w, path, current);
}

QTask* PatrolPath_StepPatrolPathForward(PatrolPathWalker* w) {
    QTask* n = PatrolPath_GetNextCommand(w);
    if (!n) return nullptr;
    if (IsEnd(n)) {
        // Stepping onto the END already passed means the path has run out: for [A, END, B], the
        // walker stays on B.
        if (n == QReference_GetQTask(w->ptLastEndCommand)) return nullptr;
        // From an END onto the END after it: the walker stays where it is.
        if (IsEnd(PatrolPath_GetCurrentCommand(w))) return nullptr;
        // Both references move to this END before the command after it is looked up, because
        // CommandAfter reads the last END.
        SetRef(&w->ptCurrentCommand, n);
        SetRef(&w->ptLastEndCommand, n);
        QTask* m = PatrolPath_GetNextCommand(w);
        // For [A, END], m wraps back to this same END, and null is returned with the walker left
        // on the END.
        if (!m || m == n || IsEnd(m)) return nullptr;
        n = m;
    }
    SetRef(&w->ptCurrentCommand, n);
    return n;
}

void PatrolPath_ReleasePatrolPathWalker(PatrolPathWalker* w) {
    // Each slot is non-null here only if it was bound, so SetRef deletes it and nulls it.
    SetRef(&w->ptPatrolPath, nullptr);
    SetRef(&w->ptCurrentCommand, nullptr);
    SetRef(&w->ptLastEndCommand, nullptr);
}
