// Patrol paths: level objects whose children are patrol commands, kept in a
// registry by level task id, and the walker a runner keeps for one path.
#pragma once
#include <cstdint>

#include "foundation/node.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "world/dyncubeobj.h"

struct PatrolPath {
    DynCubeObj tDynCubeObj;
    Node tNode;  // in the registry while isInList
    int32_t nLevelID;  // -1 until known
    int32_t nCommandCount;
    uint8_t isInList;
};

// A runner's cursor on one path. A zeroed walker is unbound; its owner
// releases it with PatrolPath_ReleasePatrolPathWalker.
struct PatrolPathWalker {
    QReference* ptPatrolPath;  // null: unbound
    QReference* ptCurrentCommand;
    QReference* ptLastEndCommand;  // the last END passed
    uint8_t isCrouched;  // for the runner
    uint8_t isWalking;  // for the runner
    int32_t nCommandTimer;  // -1: the current command has not started
    // Level task ids of the three references, written and read by the owner
    // when it saves and loads.
    int32_t nSavedPatrolPathID;
    int32_t nSavedCurrentCommandID;
    int32_t nSavedLastEndCommandID;
};

extern List PatrolPath_tPatrolPathList;

void PatrolPath_Open();
void PatrolPath_Close();
QTaskType PatrolPath_GetQTaskType();
void PatrolPath_RegisterCommands();

QTask* PatrolPath_GetPatrolPathQTaskFromID(int32_t levelID);
int32_t PatrolPath_GetPatrolPathLength(const QTask* path);

// Binds the walker to the path of that level id on its command `index`
// (0 or less: the first). A path that is missing or has no commands, or an
// index at or past its command count, leaves the walker unbound.
void PatrolPath_InitPatrolPath(PatrolPathWalker* walker, int32_t pathID, int32_t index);
QTask* PatrolPath_GetCurrentCommand(const PatrolPathWalker* walker);
QTask* PatrolPath_GetNextCommand(const PatrolPathWalker* walker);
// The new current command, or null when the walker does not move.
QTask* PatrolPath_StepPatrolPathForward(PatrolPathWalker* walker);
// Gives the walker's references back; the walker is unbound after it.
void PatrolPath_ReleasePatrolPathWalker(PatrolPathWalker* walker);
