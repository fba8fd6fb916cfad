/*
 * Runs hackable terminals as level tasks built on the explode-object type. A hack recorded by
 * Terminal_Hacked is applied on the next run: it either marks the terminal hacked or, in game mode
 * 1 with team change on, flips its team and that of a linked terminal. The activation path offers
 * a terminal through EvaluateActivate, times the hold with fHackTime at the vertex-1 activate
 * point, and has the server check each claim in CheckHack. In-use state is set by
 * Terminal_ActivateHandler and settled by ObjectActivation_EndRun at the end of each run.
 * Terminal_Open builds the derived parameter lists and type that every handler and query reads.
 */
#include "objects/terminal.h"

#include <cstddef>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/netgame.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "objects/activation.h"

namespace {

// Script names for the byte flags, in the order Field8 returns them; the loops use the literal
// count 5.
constexpr const char* kSymbols8[] = {"isInUse", "isLastInUse", "isActive", "isHacked", "isHackedThisTick"};

struct TerminalModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
TerminalModule Terminal_t;

// Forwards an event to the explode-object base, so the terminal handlers extend its behaviour.
void* Base(QTask* task, QTaskEvent event, void* context) {
    return QTask_TriggerBaseHandler(task, Terminal_t.eType, event, context);
}
void* Base(QTask* task, QTaskEvent event) { return QTask_TriggerBaseHandlerNoContext(task, Terminal_t.eType, event); }

// i must be 0..4.
uint8_t* Field8(Terminal* t, int32_t i) {
    uint8_t* fields[] = {&t->isInUse, &t->isLastInUse, &t->isActive, &t->isHacked, &t->isHackedThisTick};
    return fields[i];
}

// tick records when the hack was applied; isHackedThisTick lasts until the next run clears it.
void MarkHacked(Terminal* t, int32_t tick) {
    t->isHacked = 1;
    t->isHackedThisTick = 1;
    t->nHackedThisFrameTick = tick;
}

// A team hack: only by the team the terminal names; it then names the other
// team, and so does a linked terminal.
void ApplyTeamHack(QTask* task, Terminal* t, int32_t tick) {
    // A hacker who is not a client of the game is logged and ignored before anything changes.
    if (!NetGame_IsClient(t->nClientID)) {
        LDebug_Log("Terminal: a hack by client %d, who is not in the game, is dropped\n", t->nClientID);
        return;
    }
    // A hacker of another team is ignored with no log and no hack recorded.
    if (NetGame_GetClientTeam(t->nClientID) != t->nTeam) return;
    MarkHacked(t, tick);
    // Team flip: 0 becomes 1, and 1 or any other value becomes 0.
    t->nTeam = t->nTeam == 0 ? 1 : 0;
    if (t->nLink < 0) return;
    QTask* link = Level_GetQTaskFromLevelQTaskID(t->nLink);
    // The link is skipped when it is missing, is this terminal or is not a terminal. A linked
    // terminal is marked hacked with the same tick and takes the new team without a team check of
    // its own.
    if (!link || link == task || !QTask_IsQTaskTypeDerived(link->nType, Terminal_t.eType)) return;
    Terminal* other = Terminal_Get(link);
    MarkHacked(other, tick);
    other->nTeam = t->nTeam;
}

// The server's check of a player's hack: the terminal, its team and the
// timing that every timed activation passes.
bool CheckHack(const ObjectActivationClaim* claim) {
    // Unknown level ids and non-terminals fail the claim.
    QTask* task = Level_GetQTaskFromLevelQTaskID(claim->nLevelID);
    if (!task || !QTask_IsQTaskTypeDerived(task->nType, Terminal_t.eType)) return false;
    Terminal* t = Terminal_Get(task);
    // With team change on, the sender must be a client on the terminal's current team.
    if (t->isChangeTeamWhenHacked) {
        if (!NetGame_IsClient(claim->nSender) || NetGame_GetClientTeam(claim->nSender) != t->nTeam) return false;
    }
    Real64x3 point;
    GameFunctions_GetMagicVertex(&point, task, 1);
    // isActive, the vertex-1 point and the hack time go to the shared timed check, which decides
    // the rest.
    return ObjectActivation_CheckTimed(claim, task, t->isActive != 0, &point, t->fHackTime);
}

void ParameterDefaults(QTask* task) {
    // Explosion defaults for a new terminal, applied after the base create handler.
    ExplodeObject_SetParameters(task, 1.0f, 0.5f, 0.5f, 1.0f, 0.0f, 5, 4, "explo_02_m");
}

}  // namespace

void* Terminal_CreateHandler(QTask* task, void* context) {
    // Registered in the activate list, which DeleteHandler leaves again.
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_Register(list, task);
    Base(task, QTASK_EVENT_CREATE, context);
    ParameterDefaults(task);
    Terminal* t = Terminal_Get(task);
    t->fHackTime = 4.0f;
    // Zeroed first so the bytes after the terminator are defined.
    std::memset(t->zActivateSound, 0, sizeof t->zActivateSound);
    std::strcpy(t->zActivateSound, "tba_hackcomp");
    t->isInUse = t->isLastInUse = 0;
    t->nLastInUseTick = 0;
    t->isActive = 1;
    t->isHacked = t->isHackedThisTick = 0;
    t->nHackedThisFrameTick = 0;
    t->isSymbolsRegistered = 0;
    t->nHackRequest = 0;
    t->isChangeTeamWhenHacked = 0;
    // -1 means no linked terminal.
    t->nLink = -1;
    // Team 0 until the editor's Start Team writes nTeam; UpdateInternalData then copies it to
    // nStartTeam.
    t->nTeam = t->nStartTeam = 0;
    t->nClientID = 0;
    Level_InitLevelExpression(&t->tActive);
    return nullptr;
}

void* Terminal_RunHandler(QTask* task) {
    Terminal* t = Terminal_Get(task);
    // Cleared first, so isHackedThisTick is 1 only for the run that applied a hack.
    t->isHackedThisTick = 0;
    const int32_t tick = ObjectActivation_LevelTick();
    // A request is consumed once: two Terminal_Hacked calls before a run give one hack, under the
    // last caller's client id.
    if (t->nHackRequest) {
        t->nHackRequest = 0;
        if (GameState_GetGameMode() == 1 && t->isChangeTeamWhenHacked)
            ApplyTeamHack(task, t, tick);
        else
            MarkHacked(t, tick);
    }
    // The base run comes before the active check, so a change to isExploded made by the base run
    // is seen in this same run.
    Base(task, QTASK_EVENT_RUN);
    // An exploded terminal stays inactive whatever its Active expression says.
    if (t->tExplodeObject.isExploded)
        t->isActive = 0;
    else if (Level_LevelExpressionDefined(&t->tActive))
        t->isActive = static_cast<uint8_t>(Level_TruncateToInt32(Level_RunLevelExpression(&t->tActive, task)));
    ObjectActivation_EndRun(&t->isInUse, &t->isLastInUse, t->nLastInUseTick);
    return nullptr;
}

// Leaves the activate list before the base deletion; symbols are removed only for tasks with a
// level id.
void* Terminal_DeleteHandler(QTask* task) {
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_RemoveSafe(list, task);
    Base(task, QTASK_EVENT_DELETE);
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&Terminal_Get(task)->tActive);
    return nullptr;
}

void* Terminal_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Terminal_t.ptParameterList;
    return nullptr;
}

void* Terminal_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Terminal_t.ptSerializeList;
    return nullptr;
}

void* Terminal_UpdateInternalDataHandler(QTask* task, void* context) {
    Base(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    Terminal* t = Terminal_Get(task);
    // nStartTeam keeps the editor's Start Team, because nTeam changes with hacks and is not in the
    // serialize list.
    t->nStartTeam = t->nTeam;
    Level_CompileLevelExpression(&t->tActive, task);
    return nullptr;
}

void* Terminal_RegisterScriptSymbolsHandler(QTask* task) {
    // Base symbols are registered first; the flag stops the terminal's own from being registered
    // twice.
    Base(task, Level_GetRegisterLevelScriptSymbolsEvent());
    Terminal* t = Terminal_Get(task);
    if (t->isSymbolsRegistered) return nullptr;
    t->isSymbolsRegistered = 1;
    for (int32_t i = 0; i < 5; ++i) Level_RegisterLevelScriptVariable(task, kSymbols8[i], LEVEL_VARIABLE_INT8, Field8(t, i));
    Level_RegisterLevelScriptVariable(task, "nClientID", LEVEL_VARIABLE_INT32, &t->nClientID);
    Level_RegisterLevelScriptVariable(task, "nTeam", LEVEL_VARIABLE_INT32, &t->nTeam);
    return nullptr;
}

void* Terminal_RemoveScriptSymbolsHandler(QTask* task) {
    Base(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Terminal* t = Terminal_Get(task);
    if (!t->isSymbolsRegistered) return nullptr;
    t->isSymbolsRegistered = 0;
    for (int32_t i = 0; i < 5; ++i) Level_RemoveLevelScriptVariable(task, kSymbols8[i], Field8(t, i));
    Level_RemoveLevelScriptVariable(task, "nClientID", &t->nClientID);
    Level_RemoveLevelScriptVariable(task, "nTeam", &t->nTeam);
    return nullptr;
}

void* Terminal_EvaluateActivateHandler(QTask* task, void* context) {
    auto* request = static_cast<ActivateEvaluation*>(context);
    Terminal* t = Terminal_Get(task);
    // Inactive terminals are not offered.
    if (!t->isActive) return nullptr;
    QTask* requester = request->ptActivator;
    // In game mode 1 with team change on, a human of another team is not offered the terminal;
    // non-human or absent activators pass this test.
    if (GameState_GetGameMode() == 1 && t->isChangeTeamWhenHacked && requester &&
        QTask_IsQTaskTypeDerived(requester->nType, Human_GetQTaskType()) && Human_Get(requester)->eTeam != t->nTeam)
        return nullptr;
    Real64x3 point;
    GameFunctions_GetMagicVertex(&point, task, 1);
    if (!ObjectActivation_IsInFront(&point, &ModelObj_Get(task)->mOrientation, &request->vViewPosition))
        return nullptr;
    GameFunctions_ResolveEvaluateActivate(request, task, &point);
    return nullptr;
}

void* Terminal_GetActivateHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = GAMEFUNCTIONS_ACTIVATE_TERMINAL;
    return nullptr;
}

// Marks the terminal in use and stamps nLastInUseTick, which EndRun reads during the next run.
void* Terminal_ActivateHandler(QTask* task, void*) {
    Terminal* t = Terminal_Get(task);
    ObjectActivation_Use(&t->isInUse, &t->nLastInUseTick);
    return nullptr;
}

// The team is not saved: it returns to the level's start team.
void* Terminal_DeSerializeHandler(QTask* task, void* context) {
    Base(task, Serialize_GetDeSerializeQTaskEvent(), context);
    Terminal* t = Terminal_Get(task);
    // Example: a terminal with Start Team 0, hacked to team 1, then saved and loaded, reads 0
    // again.
    t->nTeam = t->nStartTeam;
    return nullptr;
}

namespace {

// The player's activation asks these of whatever object it holds.
bool IsTerminal(const QTask* task) {
    return task && Terminal_t.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, Terminal_t.eType);
}

}  // namespace

// Only records the request and the client id; RunHandler applies it, and ApplyTeamHack checks that
// client's team.
void Terminal_Hacked(QTask* terminal, int32_t networkID) {
    if (!IsTerminal(terminal)) return;
    Terminal* t = Terminal_Get(terminal);
    t->nHackRequest = 1;
    t->nClientID = networkID;
}

void Terminal_GetActivatePosAndOrientation(QTask* terminal, Real64x3* position, Real32x9* orientation) {
    *orientation = ModelObj_Get(terminal)->mOrientation;
    GameFunctions_GetMagicVertex(position, terminal, 1);
}

// Non-terminals read as 0 seconds and an empty sound.
float Terminal_GetActivateTime(QTask* terminal) { return IsTerminal(terminal) ? Terminal_Get(terminal)->fHackTime : 0.0f; }
const char* Terminal_GetActivateSound(QTask* terminal) {
    return IsTerminal(terminal) ? Terminal_Get(terminal)->zActivateSound : "";
}

QTaskType Terminal_GetQTaskType() { return Terminal_t.eType; }
ParameterList* Terminal_GetParameterList() { return Terminal_t.ptParameterList; }
ParameterList* Terminal_GetSerializeParameterList() { return Terminal_t.ptSerializeList; }

void Terminal_Open() {
    TerminalModule& m = Terminal_t;
    const int32_t int32 = Level_GetParameterTypeint32();
    const int32_t flag = Level_GetParameterTypebool8();
    // The lists derive from the explode-object lists, so base parameters come first; the terminal
    // adds six editor entries and seven saved ones.
    ParameterList* l = ParameterList_Derive(ExplodeObject_GetParameterList(), 6);
    l = ParameterList_AddParameter(l, offsetof(Terminal, tActive), Level_GetParameterTypeVarString(), "Active", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(Terminal, fHackTime), Level_GetParameterTypeReal32(), "Hack Time (s)", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(Terminal, zActivateSound), Level_GetParameterTypeString32(),
                                   "Activate Sound", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Terminal, isChangeTeamWhenHacked), flag, "Change Team When Hacked?", 7,
                                   nullptr);
    // Start Team edits nTeam itself.
    l = ParameterList_AddParameter(l, offsetof(Terminal, nTeam), int32, "Start Team", 7, nullptr);
    m.ptParameterList =
        ParameterList_AddParameter(l, offsetof(Terminal, nLink), int32, "Link To Terminal (taskid)", 7, nullptr);
    ParameterList* s = ParameterList_Derive(ExplodeObject_GetSerializeParameterList(), 7);
    s = ParameterList_AddParameter(s, offsetof(Terminal, isInUse), flag, "isInUse", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(Terminal, isLastInUse), flag, "isLastInUse", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(Terminal, nLastInUseTick), int32, "nLastInUseTick", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(Terminal, isActive), flag, "isActive", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(Terminal, isHacked), flag, "isHacked", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(Terminal, isHackedThisTick), flag, "isHackedThisTick", 7, nullptr);
    m.ptSerializeList =
        ParameterList_AddParameter(s, offsetof(Terminal, nHackedThisFrameTick), int32, "nHackedThisFrameTick", 7, nullptr);
    // The type derives from the explode-object type, and Base forwards events to it.
    const QTaskType t = m.eType = QTask_NewQTaskType("Terminal", sizeof(Terminal), ExplodeObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Terminal_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Terminal_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Terminal_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), Terminal_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  Terminal_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           Terminal_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           Terminal_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetEvaluateActivateQTaskEvent(), Terminal_EvaluateActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetActivateQTaskEvent(), Terminal_GetActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetActivateQTaskEvent(), Terminal_ActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(),
                                  Terminal_GetSerializeParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), Terminal_DeSerializeHandler);
    Level_SetQTaskTypeSaved(t);
    ObjectActivation_RegisterCheck(GAMEFUNCTIONS_ACTIVATE_TERMINAL, CheckHack);
}

// Reverse of Terminal_Open. The reset makes IsTerminal false afterwards.
void Terminal_Close() {
    TerminalModule& m = Terminal_t;
    ObjectActivation_RegisterCheck(GAMEFUNCTIONS_ACTIVATE_TERMINAL, nullptr);
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = TerminalModule{};
}
