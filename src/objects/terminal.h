// Terminals: explodable consoles a player hacks by standing at them for the
// hack time. A hack sets "isHacked" for the rest of the level and pulses
// "isHackedThisTick"; in a network game a terminal can be a team objective
// that only the team it names may hack, each hack handing it to the other
// team (and a linked terminal with it). Destroyed terminals are inactive.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "objects/explodeobject.h"

struct ParameterList;

constexpr int32_t TERMINAL_SOUND_SIZE = 32;

struct Terminal {
    ExplodeObject tExplodeObject;
    uint8_t isSymbolsRegistered;
    float fHackTime;  // "Hack Time (s)"
    char zActivateSound[TERMINAL_SOUND_SIZE];
    LevelExpression tActive;  // "Active"; empty: always
    uint8_t isInUse;
    uint8_t isLastInUse;
    int32_t nLastInUseTick;
    int32_t nHackRequest;  // applied on the next run
    uint8_t isActive;
    uint8_t isHacked;
    uint8_t isHackedThisTick;
    uint8_t isChangeTeamWhenHacked;  // "Change Team When Hacked?"
    int32_t nHackedThisFrameTick;
    int32_t nTeam;  // starts as "Start Team"; the team that may hack it next
    int32_t nLink;  // "Link To Terminal (taskid)", -1 none
    int32_t nClientID;  // of the last reported hack
    int32_t nStartTeam;  // "Start Team" as the level gave it; a restore returns to it
};

inline Terminal* Terminal_Get(QTask* task) { return reinterpret_cast<Terminal*>(task); }

void Terminal_Open();
void Terminal_Close();
QTaskType Terminal_GetQTaskType();
ParameterList* Terminal_GetParameterList();
ParameterList* Terminal_GetSerializeParameterList();

// A finished hack by the client with that network id (0 in single player),
// applied at the terminal's next run.
void Terminal_Hacked(QTask* terminal, int32_t networkID);
// Where the hacker stands (magic vertex 1) and which way he faces.
void Terminal_GetActivatePosAndOrientation(QTask* terminal, Real64x3* position, Real32x9* orientation);
float Terminal_GetActivateTime(QTask* terminal);
const char* Terminal_GetActivateSound(QTask* terminal);

void* Terminal_CreateHandler(QTask* task, void* context);
void* Terminal_RunHandler(QTask* task);
void* Terminal_DeleteHandler(QTask* task);
void* Terminal_GetParameterListHandler(QTask* task, void* context);
void* Terminal_UpdateInternalDataHandler(QTask* task, void* context);
void* Terminal_RegisterScriptSymbolsHandler(QTask* task);
void* Terminal_RemoveScriptSymbolsHandler(QTask* task);
void* Terminal_EvaluateActivateHandler(QTask* task, void* context);
void* Terminal_GetActivateHandler(QTask* task, void* context);
void* Terminal_ActivateHandler(QTask* task, void* context);
void* Terminal_GetSerializeParameterListHandler(QTask* task, void* context);
void* Terminal_DeSerializeHandler(QTask* task, void* context);
