// Patrol path commands: the children of a patrol path, run in order by
// whoever walks it. What a command does when run belongs to the runner.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/qtask.h"
#include "level/levelexpression.h"

enum PatrolPathCommandKind : int32_t {
    PATROLPATHCOMMAND_NONE = -1,
    PATROLPATHCOMMAND_ANIMATION = 0,  // predefined animation number
    PATROLPATHCOMMAND_DELAY = 1,  // ticks
    PATROLPATHCOMMAND_WALKTO = 2,  // graph node id
    PATROLPATHCOMMAND_RUNTO = 3,  // graph node id
    PATROLPATHCOMMAND_CROUCH = 4,
    PATROLPATHCOMMAND_LOOKATNODE = 5,  // graph node id
    PATROLPATHCOMMAND_END = 6,
    PATROLPATHCOMMAND_QUIT = 7,
    PATROLPATHCOMMAND_SETSPEED = 8,  // km/h
    PATROLPATHCOMMAND_WAIT_FOR_PERSON = 9,  // level task id
    PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION = 10,  // the command's expression
    PATROLPATHCOMMAND_SET_UPPERBODY_ANIM = 11,  // the command's text
};

constexpr int32_t PATROLPATHCOMMAND_COUNT = 13;  // NONE included
constexpr int32_t PATROLPATHCOMMAND_TEXT_SIZE = 32;
constexpr int32_t PATROLPATHCOMMAND_NOTE_SIZE = 320;

struct PatrolPathCommand {
    QTask tQTask;
    int32_t nNodeID;  // "eNodeId": kept with the command, no behaviour
    int32_t eCommand;
    int32_t nParameter;
    LevelExpression tExpression;
    char zText[PATROLPATHCOMMAND_TEXT_SIZE];
};

// The constant names and editor descriptions, indexed by command + 1.
extern const char* const PatrolPath_azCommandNames[PATROLPATHCOMMAND_COUNT];
extern const char* const PatrolPathCommand_azPatrolPathCommandDesc[PATROLPATHCOMMAND_COUNT];

void PatrolPathCommand_Open();
void PatrolPathCommand_Close();
QTaskType PatrolPathCommand_GetQTaskType();

// Of a task that is no command: PATROLPATHCOMMAND_NONE, -1 and "".
int32_t PatrolPathCommand_GetCommand(const QTask* command);
int32_t PatrolPathCommand_GetParameter(const QTask* command);
const char* PatrolPathCommand_GetText(const QTask* command);
// The note the editor shows on the command: its description, or its format
// with the parameter, expression or text.
void PatrolPathCommand_PrintNote(const QTask* command, char* out, size_t size);
// The low 8 bits of the expression's value, evaluated with the command as its
// context; 0 without an expression.
uint8_t PatrolPathCommand_isExpression(QTask* command);
