// Action behaviours: the request channels and state tests every action
// steers the body through.
#include "ai/humanai.h"
#include "humans/human.h"

const int32_t HumanAIContent_anPatrolChannelList[HUMANAI_NUM_REQUESTS] = {23, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35};
const int32_t* const HumanAIContent_apnChannelList[HUMANAI_NUM_TYPES] = {
    HumanAIContent_anPatrolChannelList, HumanAIContent_anPatrolChannelList, HumanAIContent_anPatrolChannelList,
    HumanAIContent_anPatrolChannelList, HumanAIContent_anPatrolChannelList, HumanAIContent_anPatrolChannelList};
// Stand, StandTurn, Kneel, LieDown, StandAction, StationaryGun, StandPressSwitch.
const int32_t HumanAIContent_anPatrolStateList[HUMANAI_NUM_STATE_TESTS] = {0, 1, 27, 36, 84, 85, 100};
const int32_t* const HumanAIContent_apnStateList[HUMANAI_NUM_TYPES] = {
    HumanAIContent_anPatrolStateList, HumanAIContent_anPatrolStateList, HumanAIContent_anPatrolStateList,
    HumanAIContent_anPatrolStateList, HumanAIContent_anPatrolStateList, HumanAIContent_anPatrolStateList};

namespace {
// The row of the agent's AI type; a type out of range uses the first row.
int32_t TypeRow(const HumanAI* a) { return a->eAIType >= 0 && a->eAIType < HUMANAI_NUM_TYPES ? a->eAIType : 0; }
}  // namespace

void HumanAIContent_SetChannel(QTask* agent, int32_t request, float value) {
    if (!agent || request < 0 || request >= HUMANAI_NUM_REQUESTS) return;
    HumanAI* a = HumanAI_Get(agent);
    a->avChannel[HumanAIContent_apnChannelList[TypeRow(a)][request]] = value;
}

int32_t HumanAIContent_IsState(QTask* agent, int32_t index) {
    QTask* body = HumanAI_GetBody(agent);
    if (!body || index < 0 || index >= HUMANAI_NUM_STATE_TESTS) return 0;
    return Human_GetState(body) == HumanAIContent_apnStateList[TypeRow(HumanAI_Get(agent))][index] ? 1 : 0;
}
