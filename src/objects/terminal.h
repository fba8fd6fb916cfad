// Terminal.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// STAND-IN: the terminal's record; the terminal type's own record replaces it.
// Only what the session settings read and set is kept.
struct Terminal {
    QTask tQTask;
    uint8_t isChangeTeamWhenHacked;  // "Change Team When Hacked?"
    int32_t nTeam;  // starts as "Start Team"; the current team
};

QTaskType Terminal_GetQTaskType();

// A finished hack by the client with that network id.
void Terminal_Hacked(QTask* terminal, int32_t networkID);
const char* Terminal_GetActivateSound(QTask* terminal);

void Terminal_Open();
void Terminal_Close();
