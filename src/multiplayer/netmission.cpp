#include "multiplayer/netmission.h"

#include <cstdio>

#include "multiplayer/spawnarea.h"

namespace {

struct NetMissionModule {
    QTaskType eMission = QTASK_TYPE_UNDEFINED;
    QTaskType eObjective = QTASK_TYPE_UNDEFINED;
    QTask* ptMission = nullptr;
    int32_t nCurrentObjective = 0;
    int32_t nObjectiveCounter = 1;
};

NetMissionModule NetMission_t;

void* MissionCreate(QTask* task, void*) {
    NetMission_t.ptMission = task;
    NetMission_t.nCurrentObjective = 1;
    return nullptr;
}
void* MissionDelete(QTask* task) {
    if (NetMission_t.ptMission == task) NetMission_t.ptMission = nullptr;
    return nullptr;
}
void* ObjectiveCreate(QTask* task, void*) {
    auto* o = reinterpret_cast<NetObjective*>(task);
    o->nOrder = NetMission_t.nObjectiveCounter++;
    o->nTeam = -1;
    SpawnArea_ResetIndexes();
    return nullptr;
}

}  // namespace

// STAND-IN: the network mission and objective types (parameters, rounds,
// results, script symbols) replace these bare types, which hold the order
// numbers, the attacking team and the current objective.
void NetMission_Open() {
    NetMission_t = NetMissionModule{};
    NetMission_t.eMission = QTask_NewQTaskType("NetMission", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    NetMission_t.eObjective =
        QTask_NewQTaskType("NetObjective", sizeof(NetObjective), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(NetMission_t.eMission, QTASK_EVENT_CREATE, MissionCreate);
    QTask_LinkQTaskEventHandlerNoContextFn(NetMission_t.eMission, QTASK_EVENT_DELETE, MissionDelete);
    QTask_LinkQTaskEventHandlerFn(NetMission_t.eObjective, QTASK_EVENT_CREATE, ObjectiveCreate);
}
void NetMission_Close() {
    if (NetMission_t.eObjective != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(NetMission_t.eObjective);
    if (NetMission_t.eMission != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(NetMission_t.eMission);
    NetMission_t = NetMissionModule{};
}

QTaskType NetMission_GetQTaskType() { return NetMission_t.eMission; }
QTaskType NetObjective_GetQTaskType() { return NetMission_t.eObjective; }
QTask* NetMission_GetNetMission() { return NetMission_t.ptMission; }

QTask* NetMission_GetObjective(int32_t order) {
    if (!NetMission_t.ptMission) return nullptr;
    for (QTask* t = QTask_GetFirstChildOfType(NetMission_t.ptMission, NetMission_t.eObjective); t;
         t = QTask_GetNextSiblingOfType(t, NetMission_t.eObjective))
        if (reinterpret_cast<NetObjective*>(t)->nOrder == order) return t;
    return nullptr;
}

int32_t NetMission_GetCurrentObjective() { return NetMission_t.nCurrentObjective; }
void NetMission_SetCurrentObjective(int32_t order) { NetMission_t.nCurrentObjective = order; }

// Objective 1 names the attackers; the other side defends.
int32_t NetMission_GetAttackingTeam() {
    QTask* first = NetMission_GetObjective(1);
    return first ? reinterpret_cast<NetObjective*>(first)->nTeam : -1;
}
int32_t NetMission_GetDefendingTeam() { return NetMission_GetAttackingTeam() == 0 ? 1 : 0; }

// STAND-IN: the mission's round state replaces this neutral answer.
void NetMission_SetUnlocDesc(char* buffer, int32_t size) {
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "NO DATA");
}

// STAND-IN: the network mission writes and reads its end times and settings.
void NetMission_WriteToScoreUpdate(uint8_t* /*body*/) {}
void NetMission_ReadFromScoreUpdate(const uint8_t* /*body*/) {}
