#include "ai/humansoldier_states.h"

#include <iterator>

StateFn HumanSoldier_apfState[HUMANSOLDIER_NUM_STATES];
StateFn HumanSoldier_apfExitState[HUMANSOLDIER_NUM_STATES];
int32_t HumanSoldier_atStateData[HUMANSOLDIER_NUM_STATES];

namespace {

// A run of states whose animation ids are given one by one, or counted up
// from a first id.
struct AnimRun {
    int32_t nFirstState;
    int32_t nCount;
    int32_t nFirstAnim;  // -1: the ids are listed
    int32_t anAnim[15];
};

const AnimRun kAnimRuns[] = {
    {0, 10, -1, {0, 1, 2, 26, 4, 62, 13, 3, 22, 23}},
    {10, 10, -1, {78, 79, 46, 47, 48, 60, 233, 78, 78, 24}},
    {20, 10, -1, {114, 25, 127, 62, 63, 64, 67, 100, 101, 107}},
    {30, 10, -1, {113, 112, 110, 111, 110, 115, 120, 121, 122, 0}},
    {40, 3, -1, {238, 143, 126}},
    {43, 6, 187, {}},
    {49, 15, 193, {}},
    {64, 20, 208, {}},
    {84, 3, -1, {0, 21, 0}},
    {87, 8, -1, {151, 159, 147, 155, 143, 52, 117, 163}},
    {95, 9, -1, {54, 55, 56, 57, 58, 59, 120, 60, 61}},
    {104, 11, 34, {}},
    {115, 15, -1, {144, 145, 146, 148, 149, 150, 152, 153, 154, 156, 157, 158, 160, 161, 162}},
    {130, 15, 164, {}},
    {145, 4, 183, {}},
    {149, 4, 179, {}},
};

}  // namespace

void HumanSoldier_InitAnimStateIndexes() {
    for (const AnimRun& r : kAnimRuns)
        for (int32_t i = 0; i < r.nCount; ++i)
            HumanSoldier_atStateData[r.nFirstState + i] = r.nFirstAnim < 0 ? r.anAnim[i] : r.nFirstAnim + i;
}

void HumanSoldier_InitStateFunctions() {
    for (StateFn& f : HumanSoldier_apfState) f = nullptr;
    for (StateFn& f : HumanSoldier_apfExitState) f = nullptr;
}

void HumanSoldier_ChangeState(State* state, int32_t next, void* soldier) {
    if (state->apfExitState && state->nStateState >= 0 && state->nStateState < HUMANSOLDIER_NUM_STATES &&
        state->apfExitState[state->nStateState])
        state->apfExitState[state->nStateState](state, soldier);
    state->nStatePreviousState = state->nStateState;
    state->nStateState = next;
    state->pfState = state->apfState ? state->apfState[next] : nullptr;
    if (state->pfState) state->pfState(state, soldier);
}
