/*
 * Tests the render mode registry, where modes and methods each take the lowest free id and every
 * mode holds one slot per method id. Activating a mode copies its slots into the global active
 * table that CallActive reads. The copy happens only when the active mode actually changes, so
 * slots set later stay unseen until the mode is invalidated and reactivated. Push and pop keep a
 * bounded stack of earlier modes, and running out of ids or stack is fatal. Render state blocks
 * and the absent Direct3D device are checked as well.
 */
#include "presentation/rendermode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Deleting ids 5 and 1 frees them, and NewMethod takes the lowest first, 1 and then 5. Deletes at
// -1 or RENDERMODE_MAX_METHODS are ignored. Calling Open again without Close resets the table, so
// the next id is 0.
TEST(RenderMode, MethodIdsAreTheFirstFreeEntries) {
    RenderMode_Open();
    EXPECT_EQ(RenderMode_NewMethod("a"), 0);
    EXPECT_EQ(RenderMode_NewMethod("b"), 1);
    for (int32_t i = 2; i < 6; ++i) RenderMode_NewMethod("x");
    RenderMode_DeleteMethod(5);
    RenderMode_DeleteMethod(1);
    EXPECT_EQ(RenderMode_GetMethodName(1), nullptr);
    EXPECT_EQ(RenderMode_NewMethod("again"), 1);
    EXPECT_EQ(RenderMode_NewMethod("five"), 5);
    EXPECT_STREQ(RenderMode_GetMethodName(5), "five");
    RenderMode_DeleteMethod(-1);  // nothing
    RenderMode_DeleteMethod(RENDERMODE_MAX_METHODS);
    RenderMode_Open();
    EXPECT_EQ(RenderMode_NewMethod("fresh"), 0);
}

// Every method id is taken, so the next request aborts with the requested name in the message.
TEST(RenderModeDeath, The129thMethodIsFatal) {
    RenderMode_Open();
    for (int32_t i = 0; i < RENDERMODE_MAX_METHODS; ++i) RenderMode_NewMethod("m");
    EXPECT_DEATH(RenderMode_NewMethod("Overflow"), "RenderMode: Failed to create new method 'Overflow'");
}

namespace {

// Slots that record which function ran.
std::vector<std::string>* gCalls;
// SlotA logs whether it got an argument and returns 1, and SlotB returns 2, so each result shows
// which slot ran. Both append through gCalls, which must point at a live vector.
void* SlotA(void* arg) {
    gCalls->push_back(arg ? "A" : "A(null)");
    return reinterpret_cast<void*>(1);
}
void* SlotB(void* /*arg*/) {
    gCalls->push_back("B");
    return reinterpret_cast<void*>(2);
}

// SetUp points gCalls at this test's calls_ before opening the registry, and TearDown clears the
// pointer after closing it.
class RenderModeTest : public testing::Test {
protected:
    void SetUp() override {
        gCalls = &calls_;
        RenderMode_Open();
    }
    void TearDown() override {
        RenderMode_Close();
        gCalls = nullptr;
    }
    std::vector<std::string> calls_;
};

}  // namespace

// Enumeration walks the ids in order and skips the freed id 1, so the callback sees 0 and 2. A
// later New reuses id 1.
TEST_F(RenderModeTest, ModesAreTheFirstFreeEntriesAndEnumerateInIdOrder) {
    EXPECT_EQ(RenderMode_New("zero"), 0);
    EXPECT_EQ(RenderMode_New("one"), 1);
    EXPECT_EQ(RenderMode_New("two"), 2);
    RenderMode_Delete(1);
    EXPECT_EQ(RenderMode_GetName(1), nullptr);
    std::vector<std::string> seen;
    RenderMode_EnumerateRenderModes(
        [](const RenderModeEntry* e, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(e->eMode) + e->zName);
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"0zero", "2two"}));
    EXPECT_EQ(RenderMode_New("again"), 1);
    EXPECT_STREQ(RenderMode_GetName(1), "again");
}

// With no mode active, a push saves -1 and the pop restores it. The active table still keeps the
// pushed mode's slots, so CallActive still reaches SlotA.
TEST_F(RenderModeTest, PushAndPopWithNoneActiveLeaveMinusOneAndTheModesTable) {
    const int32_t mode = RenderMode_New("soft");
    const int32_t id = RenderMode_NewMethod("m");
    RenderMode_SetMethod(mode, id, SlotA);
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), -1);
    RenderMode_PushRenderMode(mode);
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), mode);
    EXPECT_EQ(RenderMode_GetStackDepth(), 1);
    EXPECT_EQ(RenderMode_PopRenderMode(), -1);
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), -1);
    EXPECT_EQ(RenderMode_GetStackDepth(), 0);
    EXPECT_EQ(RenderMode_tActiveRenderMode[id], &SlotA);
    EXPECT_EQ(RenderMode_CallActive(id, &calls_), reinterpret_cast<void*>(1));
}

// Pushing the mode that is already active copies nothing, so SlotB, set after activation, stays
// unseen. The pop returns that same mode and keeps SlotA.
TEST_F(RenderModeTest, PushOfTheActiveModeCopiesNothingAndPopKeepsIt) {
    const int32_t mode = RenderMode_New("soft");
    const int32_t id = RenderMode_NewMethod("m");
    RenderMode_SetMethod(mode, id, SlotA);
    RenderMode_SetActiveRenderMode(mode);
    RenderMode_SetMethod(mode, id, SlotB);
    RenderMode_PushRenderMode(mode);
    EXPECT_EQ(RenderMode_tActiveRenderMode[id], &SlotA);  // not copied again
    EXPECT_EQ(RenderMode_PopRenderMode(), mode);
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), mode);
    EXPECT_EQ(RenderMode_tActiveRenderMode[id], &SlotA);
}

// Activation copies slots only when the mode changes. Invalidating sets the active mode to -1, so
// the next activation of soft copies again. Switching to other, whose slot is empty, and then back
// to soft also picks up SlotB.
TEST_F(RenderModeTest, ASlotSetOnTheActiveModeIsSeenOnlyAfterReactivation) {
    const int32_t soft = RenderMode_New("soft");
    const int32_t other = RenderMode_New("other");
    const int32_t id = RenderMode_NewMethod("m");
    RenderMode_SetActiveRenderMode(soft);
    RenderMode_SetMethod(soft, id, SlotA);
    EXPECT_EQ(RenderMode_tActiveRenderMode[id], nullptr);
    RenderMode_SetActiveRenderMode(soft);  // already active: nothing
    EXPECT_EQ(RenderMode_tActiveRenderMode[id], nullptr);
    RenderMode_InvalidateActiveRenderMode();
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), -1);
    RenderMode_SetActiveRenderMode(soft);
    EXPECT_EQ(RenderMode_tActiveRenderMode[id], &SlotA);
    RenderMode_SetMethod(soft, id, SlotB);
    RenderMode_SetActiveRenderMode(other);
    EXPECT_EQ(RenderMode_tActiveRenderMode[id], nullptr);
    RenderMode_SetActiveRenderMode(soft);
    EXPECT_EQ(RenderMode_tActiveRenderMode[id], &SlotB);
}

// Each push saves the current mode, and each pop returns the mode it restores. With a active,
// pushing b saves a and pushing a saves b, so the pops give b and then a.
TEST_F(RenderModeTest, PopsRestoreNestedModesInReverseOrder) {
    const int32_t a = RenderMode_New("a");
    const int32_t b = RenderMode_New("b");
    RenderMode_SetActiveRenderMode(a);
    RenderMode_PushRenderMode(b);
    RenderMode_PushRenderMode(a);
    EXPECT_EQ(RenderMode_PopRenderMode(), b);
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), b);
    EXPECT_EQ(RenderMode_PopRenderMode(), a);
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), a);
}

// Each case calls one of the two helpers with a mode and an id. Only the two calls on the set slot
// run SlotB; an empty slot or an out-of-range id or mode gives null without calling anything.
TEST_F(RenderModeTest, CallsSkipEmptySlotsAndAnswerNull) {
    const int32_t mode = RenderMode_New("soft");
    const int32_t set = RenderMode_NewMethod("set");
    const int32_t empty = RenderMode_NewMethod("empty");
    RenderMode_SetMethod(mode, set, SlotB);
    struct Case {
        void* (*call)(int32_t, int32_t, void*);
        int32_t mode, id;
        void* result;
    } cases[] = {
        {RenderMode_RenderModeCall, mode, set, reinterpret_cast<void*>(2)},
        {RenderMode_RenderModeCallIfDefined, mode, set, reinterpret_cast<void*>(2)},
        {RenderMode_RenderModeCall, mode, empty, nullptr},
        {RenderMode_RenderModeCallIfDefined, mode, empty, nullptr},
        {RenderMode_RenderModeCall, mode, -1, nullptr},
        {RenderMode_RenderModeCall, mode, RENDERMODE_MAX_METHODS, nullptr},
        {RenderMode_RenderModeCall, RENDERMODE_MAX_MODES, set, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(c.mode, c.id, nullptr), c.result) << c.mode << "/" << c.id;
    EXPECT_EQ(calls_, (std::vector<std::string>{"B", "B"}));
    // Before any activation the active table is empty: skipped, never called.
    EXPECT_FALSE(RenderMode_IsActiveMethodSet(set));
    EXPECT_EQ(RenderMode_CallActive(set, nullptr), nullptr);
    EXPECT_EQ(RenderMode_CallActive(-1, nullptr), nullptr);
    RenderMode_SetActiveRenderMode(mode);
    EXPECT_TRUE(RenderMode_IsActiveMethodSet(set));
    EXPECT_EQ(RenderMode_CallActive(set, nullptr), reinterpret_cast<void*>(2));
}

// Close clears both tables and the active mode, so after reopening the ids start from 0 again and
// no earlier name remains.
TEST_F(RenderModeTest, CloseClearsTheTablesSoReopeningGivesTheSameIds) {
    RenderMode_New("soft");
    RenderMode_NewMethod("a");
    RenderMode_NewMethod("b");
    RenderMode_Close();
    RenderMode_Open();
    EXPECT_EQ(RenderMode_GetMethodName(0), nullptr);
    EXPECT_EQ(RenderMode_GetName(0), nullptr);
    EXPECT_EQ(RenderMode_NewMethod("b"), 0);
    EXPECT_EQ(RenderMode_New("soft"), 0);
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), -1);
}

// A new block carries head and tail guard words, handle -1, no flags and the requested state
// count. DeleteState zeroes one state word and ignores an index past the count or a null block.
TEST(RenderState, BlocksCarryGuardsAndDeleteStateClearsOneWord) {
    RenderStateBlock* block = RenderState_NewBlock(3);
    EXPECT_EQ(block->nGuardHead, RENDERSTATE_GUARD_HEAD);
    EXPECT_EQ(block->nHandle, -1);
    EXPECT_EQ(block->nFlags, 0);
    EXPECT_EQ(block->nStates, 3);
    EXPECT_EQ(block->nGuardTail, RENDERSTATE_GUARD_TAIL);
    int32_t* states = RenderState_GetStates(block);
    states[0] = states[1] = states[2] = 7;
    RenderState_DeleteState(block, 1);
    RenderState_DeleteState(block, 3);   // outside: nothing
    RenderState_DeleteState(nullptr, 0);  // no block: nothing
    EXPECT_EQ(states[0], 7);
    EXPECT_EQ(states[1], 0);
    EXPECT_EQ(states[2], 7);
    EXPECT_EQ(RenderState_NewState(), 0);
    RenderState_DeleteBlock(block);
}

// With no device, every Direct3D query returns zero or null.
TEST(Direct3D, TheAbsentDeviceAnswersNone) {
    EXPECT_EQ(Direct3D_GetRenderMode(), 0);
    EXPECT_EQ(Direct3D_GetErrorString(), nullptr);
    EXPECT_EQ(Direct3D_GetDepth(), 0);
    EXPECT_EQ(Direct3D_GetColorLayout(), 0);
    EXPECT_EQ(Direct3D_IsSoftwareVertexShadersByDefault(), 0);
    EXPECT_EQ(Direct3D_GetAntialiasingCaps(), 0);
}

// Creating one mode past RENDERMODE_MAX_MODES aborts, and the message names the new mode.
TEST(RenderModeDeath, The9thModeIsFatal) {
    RenderMode_Open();
    for (int32_t i = 0; i < RENDERMODE_MAX_MODES; ++i) RenderMode_New("m");
    EXPECT_DEATH(RenderMode_New("Ninth"), "RenderMode: Failed to create new rendermode 'Ninth'");
}

// Popping an empty stack and pushing past RENDERMODE_STACK_SIZE are both fatal. The stack is
// drained before activating id RENDERMODE_MAX_MODES, which is out of range and also fatal.
TEST(RenderModeDeath, AFullOrEmptyStackIsFatal) {
    RenderMode_Open();
    const int32_t mode = RenderMode_New("m");
    EXPECT_DEATH(RenderMode_PopRenderMode(), "RenderMode: Pop from an empty rendermode stack");
    for (int32_t i = 0; i < RENDERMODE_STACK_SIZE; ++i) RenderMode_PushRenderMode(mode);
    EXPECT_DEATH(RenderMode_PushRenderMode(mode), "RenderMode: The rendermode stack is full");
    for (int32_t i = 0; i < RENDERMODE_STACK_SIZE; ++i) RenderMode_PopRenderMode();
    EXPECT_DEATH(RenderMode_SetActiveRenderMode(RENDERMODE_MAX_MODES), "Cannot activate rendermode 8");
    RenderMode_Close();
}
