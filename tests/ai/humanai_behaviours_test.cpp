// The request channels and state tests the action behaviours steer the body
// through.
#include <gtest/gtest.h>

#include "ai/humanai_fixture.h"

namespace {

using vaq2test::AgentFixture;

class HumanAIBehavioursTest : public AgentFixture {};

TEST_F(HumanAIBehavioursTest, RequestsMapToSoldierChannelsAndOthersAreIgnored) {
    QTask* agent = NewAgent(kAgentID);
    const int32_t expected[] = {23, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35};
    for (int32_t type : {0, 5, 9, -1}) {  // a type out of range uses the first row
        A(agent)->eAIType = type;
        for (int32_t r = 0; r < HUMANAI_NUM_REQUESTS; ++r) {
            std::fill(std::begin(A(agent)->avChannel), std::end(A(agent)->avChannel), 0.0f);
            HumanAIContent_SetChannel(agent, r, 2.5f);
            EXPECT_EQ(A(agent)->avChannel[expected[r]], 2.5f) << "type " << type << " request " << r;
        }
    }
    std::fill(std::begin(A(agent)->avChannel), std::end(A(agent)->avChannel), 0.0f);
    for (int32_t r : {-1, 11, 1 << 30}) HumanAIContent_SetChannel(agent, r, 1.0f);
    for (float v : A(agent)->avChannel) EXPECT_EQ(v, 0.0f);
    HumanAIContent_SetChannel(nullptr, 0, 1.0f);
}

TEST_F(HumanAIBehavioursTest, StateTestsCompareTheBodysState) {
    QTask* agent = NewAgent(kAgentID);
    QTask* body = HumanAI_GetBody(agent);
    const int32_t states[] = {0, 1, 27, 36, 84, 85, 100};
    for (int32_t i = 0; i < HUMANAI_NUM_STATE_TESTS; ++i) {
        Human_Get(body)->tState.nStateState = states[i];
        for (int32_t j = 0; j < HUMANAI_NUM_STATE_TESTS; ++j) EXPECT_EQ(HumanAIContent_IsState(agent, j), i == j ? 1 : 0);
        EXPECT_EQ(HumanAIContent_IsState(agent, -1), 0);
        EXPECT_EQ(HumanAIContent_IsState(agent, 7), 0);
    }
    EXPECT_EQ(HumanAIContent_IsState(nullptr, 0), 0);
}

}  // namespace
