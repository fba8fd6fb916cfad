/*
 * Defines the patrol path command level object: its editor parameters, its create, delete and
 * update handlers, the script constant names and editor descriptions, and readers that accept any
 * task. Open builds a five-entry parameter list over the struct's fields, then registers the type
 * whose descriptor points at that list. The update handler brings the kind into range, terminates
 * the text, then refreshes the editor note and the compiled expression. The getters, PrintNote and
 * isExpression go through AsCommandOrNull, so a task of another type, or a call before Open, gets
 * the defaults.
 */
#include "ai/patrolpathcommand.h"

#include <cstddef>

#include "foundation/lstring.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"

// Read by PatrolPath_RegisterCommands and PatrolPath_Close, which register and remove one script
// constant per entry.
const char* const PatrolPath_azCommandNames[PATROLPATHCOMMAND_COUNT] = {
    "PATROLPATHCOMMAND_NONE",
    "PATROLPATHCOMMAND_ANIMATION",
    "PATROLPATHCOMMAND_DELAY",
    "PATROLPATHCOMMAND_WALKTO",
    "PATROLPATHCOMMAND_RUNTO",
    "PATROLPATHCOMMAND_CROUCH",
    "PATROLPATHCOMMAND_LOOKATNODE",
    "PATROLPATHCOMMAND_END",
    "PATROLPATHCOMMAND_QUIT",
    "PATROLPATHCOMMAND_SETSPEED",
    "PATROLPATHCOMMAND_WAIT_FOR_PERSON",
    "PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION",
    "PATROLPATHCOMMAND_SET_UPPERBODY_ANIM",
};

// Entry 0 also serves any kind outside the enum's range in PatrolPathCommand_PrintNote.
const char* const PatrolPathCommand_azPatrolPathCommandDesc[PATROLPATHCOMMAND_COUNT] = {
    "No command entered",
    "Play animation, parameter is predefine animation id",
    "Delays the script execution, parameter is in ticks",
    "Walks to a specific node, parameter is node id",
    "Runs to specific node, parameter is node id",
    "Crouch. Takes no parameters",
    "Look at specific node, parameter is node id",
    "End script, only runs commands after this one. Takes no parameters",
    "Quit script, stops script. Takes no parameters",
    "Set travel speed. Parameter is speed in km/h",
    "Wait for teammate, parameter is TaskID of person",
    "Wait for Expression. Parameter is Expression",
    "Set upperbody anim (empty string clears it)",
};

namespace {

// The editor note of the commands that show their number parameter.
const struct {
    // Matched against the command's kind; zFormat takes the parameter as its one %d.
    int32_t eCommand;
    const char* zFormat;
} kNumberNotes[] = {
    {PATROLPATHCOMMAND_ANIMATION, "Plays predefined animation %d"},
    {PATROLPATHCOMMAND_DELAY, "Delays the script execution for %d ticks"},
    {PATROLPATHCOMMAND_WALKTO, "Walks to node id %d"},
    {PATROLPATHCOMMAND_RUNTO, "Runs to node id %d"},
    {PATROLPATHCOMMAND_LOOKATNODE, "Looks at node id %d"},
    {PATROLPATHCOMMAND_SETSPEED, "Set travel speed to %d km/h"},
    {PATROLPATHCOMMAND_WAIT_FOR_PERSON, "Wait for id: %d"},
};

struct PatrolPathCommandModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
PatrolPathCommandModule PatrolPathCommand_t;

PatrolPathCommand* AsCommand(QTask* task) { return reinterpret_cast<PatrolPathCommand*>(task); }

const PatrolPathCommand* AsCommandOrNull(const QTask* task) {
    // Before Open, eType is still QTASK_TYPE_UNDEFINED, so every task is refused rather than
    // compared against an unset type.
    if (!task || PatrolPathCommand_t.eType == QTASK_TYPE_UNDEFINED || task->nType != PatrolPathCommand_t.eType)
        return nullptr;
    return reinterpret_cast<const PatrolPathCommand*>(task);
}

void* PatrolPathCommand_CreateHandler(QTask* task, void*) {
    PatrolPathCommand* c = AsCommand(task);
    // Kind NONE with parameter -1 matches what the getters return for a task that is no command.
    c->nNodeID = -1;
    c->eCommand = PATROLPATHCOMMAND_NONE;
    c->nParameter = -1;
    Level_InitLevelExpression(&c->tExpression);
    c->zText[0] = '\0';
    return nullptr;
}

void* PatrolPathCommand_DeleteHandler(QTask* task) {
    Level_DeinitLevelExpression(&AsCommand(task)->tExpression);
    return nullptr;
}

void* PatrolPathCommand_UpdateInternalDataHandler(QTask* task, void*) {
    PatrolPathCommand* c = AsCommand(task);
    // A loaded or edited value outside -1..11 becomes NONE, so PrintNote's index kind + 1 stays
    // within the 13-entry tables.
    if (c->eCommand < PATROLPATHCOMMAND_NONE || c->eCommand > PATROLPATHCOMMAND_SET_UPPERBODY_ANIM)
        c->eCommand = PATROLPATHCOMMAND_NONE;
    // The field is 32 bytes; forcing byte 31 to zero keeps an edit that fills the whole field
    // terminated.
    c->zText[PATROLPATHCOMMAND_TEXT_SIZE - 1] = '\0';
    char note[PATROLPATHCOMMAND_NOTE_SIZE];
    // Refreshed on every update, so the editor note follows changes to kind, parameter, expression
    // and text.
    PatrolPathCommand_PrintNote(task, note, sizeof note);
    Level_SetQTaskNote(task, note);
    // Recompiled after each edit, so PatrolPathCommand_isExpression runs the current source.
    Level_CompileLevelExpression(&c->tExpression, task);
    return nullptr;
}

const LevelObjectType PatrolPathCommand_tType = {
    "PatrolPathCommand", sizeof(PatrolPathCommand), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED,
    PatrolPathCommand_CreateHandler, nullptr, PatrolPathCommand_DeleteHandler,
    PatrolPathCommand_UpdateInternalDataHandler, nullptr, nullptr, &PatrolPathCommand_t.ptParameterList, nullptr,
};

}  // namespace

void PatrolPathCommand_Open() {
    PatrolPathCommandModule& m = PatrolPathCommand_t;
    const int32_t int32 = Level_GetParameterTypeint32();
    // Each AddParameter result replaces p, since the calls hand the list on through their return
    // value.
    ParameterList* p = ParameterList_New(5);
    p = ParameterList_AddParameter(p, offsetof(PatrolPathCommand, eCommand), int32, "Command", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(PatrolPathCommand, nParameter), int32, "Command Parameter", 7,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(PatrolPathCommand, nNodeID), int32, "eNodeId", 3, nullptr);
    p = ParameterList_AddParameter(p, offsetof(PatrolPathCommand, tExpression), Level_GetParameterTypeVarString(),
                                   "Command Expression", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(p, offsetof(PatrolPathCommand, zText),
                                                   Level_GetParameterTypeString32(), "Command Text", 7, nullptr);
    // The type is registered last, after its descriptor's parameter list pointer has been filled
    // in.
    m.eType = LevelObject_NewType<PatrolPathCommand_tType>();
}

void PatrolPathCommand_Close() {
    PatrolPathCommandModule& m = PatrolPathCommand_t;
    // Frees the parameter list and the type together.
    LevelObject_DeleteType(&m.eType, &m.ptParameterList, nullptr);
}

QTaskType PatrolPathCommand_GetQTaskType() { return PatrolPathCommand_t.eType; }

int32_t PatrolPathCommand_GetCommand(const QTask* command) {
    const PatrolPathCommand* c = AsCommandOrNull(command);
    // A non-command gives NONE, so IsEnd in the path code is false for it.
    return c ? c->eCommand : PATROLPATHCOMMAND_NONE;
}

int32_t PatrolPathCommand_GetParameter(const QTask* command) {
    const PatrolPathCommand* c = AsCommandOrNull(command);
    return c ? c->nParameter : -1;
}

const char* PatrolPathCommand_GetText(const QTask* command) {
    const PatrolPathCommand* c = AsCommandOrNull(command);
    return c ? c->zText : "";
}

void PatrolPathCommand_PrintNote(const QTask* command, char* out, size_t size) {
    const PatrolPathCommand* c = AsCommandOrNull(command);
    const int32_t kind = c ? c->eCommand : PATROLPATHCOMMAND_NONE;
    // Only out-of-range kinds land here; NONE passes and reaches desc[0] below through kind + 1.
    if (kind < PATROLPATHCOMMAND_NONE || kind > PATROLPATHCOMMAND_SET_UPPERBODY_ANIM) {
        String_sprintf(out, size, "%s", PatrolPathCommand_azPatrolPathCommandDesc[0]);
        return;
    }
    // The description is written first and may be overwritten: DELAY with parameter 30 ends as
    // "Delays the script execution for 30 ticks", while CROUCH keeps its description.
    String_sprintf(out, size, "%s", PatrolPathCommand_azPatrolPathCommandDesc[kind + 1]);
    for (const auto& n : kNumberNotes)
        if (n.eCommand == kind) String_sprintf(out, size, n.zFormat, c->nParameter);
    if (kind == PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION)
        String_sprintf(out, size, "Wait for expression %s", c->tExpression.zSource ? c->tExpression.zSource : "");
    else if (kind == PATROLPATHCOMMAND_SET_UPPERBODY_ANIM)
        String_sprintf(out, size, "Set upperbody anim %s", c->zText);
}

uint8_t PatrolPathCommand_isExpression(QTask* command) {
    if (!AsCommandOrNull(command)) return 0;
    PatrolPathCommand* c = AsCommand(command);
    if (!Level_LevelExpressionDefined(&c->tExpression)) return 0;
    // The value is truncated to int32 and then cut to 8 bits, so 256 gives 0 and 257 gives 1.
    return static_cast<uint8_t>(Level_TruncateToInt32(Level_RunLevelExpression(&c->tExpression, command)));
}
