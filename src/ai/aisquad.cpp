#include "ai/aisquad.h"

namespace {
QTaskType AISquad_eQTaskType = QTASK_TYPE_UNDEFINED;
}

// STAND-IN: the squad module's registrations replace this bare type that
// only holds the state and tense timer its members ask about.
void AISquad_Open() {
    AISquad_eQTaskType = QTask_NewQTaskType("AISquad", sizeof(AISquad), QTask_GetBaseQTaskType(), 0);
}
void AISquad_Close() {
    if (AISquad_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(AISquad_eQTaskType);
    AISquad_eQTaskType = QTASK_TYPE_UNDEFINED;
}
QTaskType AISquad_GetQTaskType() { return AISquad_eQTaskType; }

QTask* AISquad_GetSquadOfBody(QTask* body) {
    QTask* parent = body ? body->ptParent : nullptr;
    if (!parent || AISquad_eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_IsQTaskTypeDerived(parent->nType, AISquad_eQTaskType) ? parent : nullptr;
}
int32_t AISquad_GetSquadState(QTask* squad) { return reinterpret_cast<AISquad*>(squad)->eState; }
int32_t AISquad_GetTenseTimer(QTask* squad) { return reinterpret_cast<AISquad*>(squad)->nTenseTimer; }

// STAND-IN: the squad's leader choice replaces this; no squad has a leader yet.
QTask* AISquad_GetTeamLeader(QTask*) { return nullptr; }
// STAND-IN: the squad keeps these timeouts once its states land.
void AISquad_TakeLeaderSettings(QTask*, float, float) {}
// STAND-IN: the squad's suspicion replaces this; nothing is suspected yet.
void AISquad_IncreaseSuspicionLevel(QTask*, const Real64x3*) {}
int32_t AISquad_GetSquadType(QTask* squad) { return reinterpret_cast<AISquad*>(squad)->eSquadType; }
// STAND-IN: the squad's target list replaces this; no squad remembers a target yet.
int32_t AISquad_GetLastTargetPosition(QTask*, int32_t, Real64x3*) { return 0; }
// STAND-IN: the squad's two teams replace this single leader slot, empty until set.
int32_t AISquad_IsTeamLeader(QTask* squad, QTask* agent) {
    return squad && agent && reinterpret_cast<AISquad*>(squad)->ptTeamLeader == agent ? 1 : 0;
}
