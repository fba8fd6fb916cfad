// The level's shared object states in the session settings: which team holds
// each team terminal, how far each level timer has run, where each lift is.
// The server reads them into its settings while a round runs; a joining client
// writes them into its own level when the settings arrive.
#include "foundation/ldebug.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "levelobjects/leveltimer.h"
#include "multiplayer/netmanager.h"
#include "objects/lift.h"
#include "objects/terminal.h"

namespace {

// The slot counts come from the ServerSettings array sizes, so the loops below follow the settings
// layout. The assert fixes them at 32, 32 and 16.
constexpr uint32_t kTerminalSlots = sizeof(ServerSettings::abTeamTerminals);
constexpr uint32_t kTimerSlots = sizeof(ServerSettings::anLevelTimers) / sizeof(uint16_t);
constexpr uint32_t kLiftSlots = sizeof(ServerSettings::aacLifts) / sizeof(ServerSettings::aacLifts[0]);
static_assert(kTerminalSlots == 32 && kTimerSlots == 32 && kLiftSlots == 16);

}  // namespace

// A nonzero apply copies the settings into the level, and zero copies the level into the settings.
// A slot is a terminal's position among the qualifying terminals in list order, so a value reaches
// the right terminal only when both levels list their terminals alike.
void NetManager_UpdateTeamTerminals(ServerSettings* settings, int32_t apply) {
    const QTaskList* list = GameFunctions_GetActivateQTaskList();
    const QTaskType type = Terminal_GetQTaskType();
    // Without a settings block, a task list or a registered terminal type there is nothing to
    // match, so nothing is copied.
    if (!settings || !list || type == QTASK_TYPE_UNDEFINED) return;
    uint32_t slot = 0;
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) {
        QTask* task = QTaskList_Get(list, i);
        // Only tasks whose type derives from the terminal type may be treated as a Terminal below.
        if (!QTask_IsQTaskTypeDerived(task->nType, type)) continue;
        auto* terminal = reinterpret_cast<Terminal*>(task);
        // A terminal that does not change team when hacked takes no slot.
        if (!terminal->isChangeTeamWhenHacked) continue;
        if (apply)
            terminal->nTeam = static_cast<int8_t>(settings->abTeamTerminals[slot]);
        else
            settings->abTeamTerminals[slot] = static_cast<uint8_t>(terminal->nTeam);
        // Counting the 32nd qualifying terminal is fatal, so at most 31 are carried. The write
        // above always happens with slot below 32, inside the array.
        if (++slot >= kTerminalSlots) LDebug_Fatal("Too many terminals (<32)");
    }
}

void NetManager_UpdateLevelTimers(ServerSettings* settings, int32_t apply) {
    const QTaskList* list = LevelTimer_GetQTaskList();
    if (!settings || !list) return;
    // Timers map to slots by list index. The slot advances at the bottom, together with the limit
    // check.
    for (uint32_t slot = 0; slot < QTaskList_GetCount(list);) {
        QTask* timer = QTaskList_Get(list, slot);
        if (apply)
            LevelTimer_SetTime(timer, settings->anLevelTimers[slot]);
        else
            settings->anLevelTimers[slot] = static_cast<uint16_t>(LevelTimer_GetTime(timer));
        // The 32nd timer is fatal, so at most 31 fit, and each write before the check stays in
        // bounds.
        if (++slot >= kTimerSlots) LDebug_Fatal("Too many leveltimers (<32)");
    }
}

void NetManager_UpdateLifts(ServerSettings* settings, int32_t apply) {
    const QTaskList* list = Lift_GetQTaskList();
    if (!settings || !list) return;
    for (uint32_t slot = 0; slot < QTaskList_GetCount(list);) {
        QTask* lift = QTaskList_Get(list, slot);
        // Each lift owns four bytes: the floor, the target floor, then the travel as a
        // little-endian 16-bit value.
        uint8_t* bytes = settings->aacLifts[slot];
        LiftData data{};
        if (apply) {
            data.nFloor = bytes[0];
            data.nTargetFloor = bytes[1];
            // For example, bytes[2] = 0x10 and bytes[3] = 0x02 give nTravel 0x0210, and the write
            // path below splits it back the same way.
            data.nTravel = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
            Lift_SetLiftData(lift, &data);
        } else {
            Lift_GetLiftData(lift, &data);
            bytes[0] = data.nFloor;
            bytes[1] = data.nTargetFloor;
            bytes[2] = static_cast<uint8_t>(data.nTravel);
            bytes[3] = static_cast<uint8_t>(data.nTravel >> 8);
        }
        // Reaching the 16th lift is fatal, so at most 15 lifts are carried.
        if (++slot >= kLiftSlots) LDebug_Fatal("Too many lifts (<16)");
    }
}

