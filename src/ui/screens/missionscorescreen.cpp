#include "ui/screens/missionscorescreen.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MissionScoreScreen_Open() {}
void MissionScoreScreen_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* MissionScoreScreen_New(QTask* /*parent*/, MissionStats* /*statistics*/, void* settings, int32_t flags,
                              int32_t /*zero0*/, int32_t /*zero1*/, int32_t /*zero2*/, int32_t /*zero3*/,
                              QSprite* /*font*/, QSprite* /*smallFont*/) {
    CallTrace_Add("MissionScoreScreen_New %s %d", settings ? "settings" : "null", flags);
    return nullptr;
}
