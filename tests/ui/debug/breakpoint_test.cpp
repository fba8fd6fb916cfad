// Break points: the event name resolved to its id, the task id checked, the
// module list, and the key-1 switch with its message.
#include "ui/debug/breakpoint.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/debugconsole.h"
#include "foundation/inputdevice.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "ui/debug/debugconsoletask.h"

namespace {

class BreakPointTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        // The holder is a plain task the size of QTask; it only parents the break points, so Tick
        // can run every one of them with a single children trigger.
        holderType_ = QTask_NewQTaskType("BreakHolder", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        holder_ = QTask_NewFn(nullptr, holderType_, nullptr);
        // A 100-line channel of its own, so Lines reads back only what the break points printed
        // during Tick.
        channel_ = DebugConsole_Alloc("Breaks", 100);
    }
    void TearDown() override {
        // Key 1 is released before anything else, so a test that stops while holding it does not
        // leave the global keyboard state pressed for the next test.
        Keyboard_tKeyboard.abyKey[1] = 0;
        QTask_Delete(holder_);
        QTask_DeleteQTaskType(holderType_);
        DebugConsole_DeAlloc(channel_);
        ChainFixture::TearDown();
    }
    // Builds a break point under the holder, copies the event name into zEventName (snprintf cuts
    // it to the field's size) and sets the task id. It then fires the update-internal-data event,
    // which the first test shows is what resolves the name to nEventID and resets a task id that
    // names no level task.
    BreakPoint* New(const std::string& event, int32_t taskID) {
        auto* b = reinterpret_cast<BreakPoint*>(QTask_NewFn(holder_, BreakPoint_GetQTaskType(), nullptr));
        std::snprintf(b->zEventName, sizeof b->zEventName, "%s", event.c_str());
        b->nTaskID = taskID;
        QTask_TriggerQTaskEvent(&b->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        return b;
    }
    // One tick of every break point, printing into the test's channel.
    void Tick() {
        DebugConsole_PushActiveConsole(channel_);
        QTask_TriggerQTaskEventChildrenNoContext(holder_, QTASK_EVENT_RUN);
        DebugConsole_PopActiveConsole();
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        DebugConsole_PushActiveConsole(channel_);
        for (int32_t i = 0; i < DebugConsole_GetLines(); ++i) {
            char line[128];
            const int32_t n = DebugConsole_GetLineCString(line, sizeof line, i);
            // Empty lines are skipped, so the expected vectors list only the printed messages.
            if (n) out.emplace_back(line, static_cast<size_t>(n));
        }
        DebugConsole_PopActiveConsole();
        return out;
    }

    QTaskType holderType_ = QTASK_TYPE_UNDEFINED;
    QTask* holder_ = nullptr;
    int32_t channel_ = 0;
};

TEST_F(BreakPointTest, EventNamesResolveToTheirIdsAndTaskIdsMustNameALevelTask) {
    // Binding id 7 to the holder gives the first case a task id that names a level task; it is
    // cleared at the end so no later test sees it.
    Level_DefineQTaskID(7, holder_);
    struct Case {
        const char* zEvent;
        int32_t nTaskID;
        int32_t nEventID;
        const char* zShown;
        int32_t nKeptTaskID;
    };
    const int32_t keystroke = DebugConsoleTask_GetHandleConsoleKeystrokeQTaskEvent();
    // Only the exact spelling resolves. The lower-case name, an unknown name and an empty name all
    // become "(unknown)" with event id -1, and their task ids 4000, -5 and 4096 fall back to -1
    // because none is defined in the level.
    for (const Case& c : {Case{"HandleConsoleKeystroke", 7, keystroke, "HandleConsoleKeystroke", 7},
                          Case{"handleconsolekeystroke", 4000, -1, "(unknown)", -1},
                          Case{"NoSuchEvent", -5, -1, "(unknown)", -1}, Case{"", 4096, -1, "(unknown)", -1}}) {
        const BreakPoint* b = New(c.zEvent, c.nTaskID);
        EXPECT_EQ(b->nEventID, c.nEventID) << c.zEvent;
        EXPECT_STREQ(b->zEventName, c.zShown) << c.zEvent;
        EXPECT_EQ(b->nTaskID, c.nKeptTaskID) << c.zEvent;
        EXPECT_EQ(b->isEnabled, 1);
        EXPECT_EQ(b->isOnce, 0);
        // A new break point is its own owner, starts enabled and is not a one-shot.
        EXPECT_EQ(b->ptOwner, &b->tQTask);
    }
    Level_ClearQTaskID(7);
}

TEST_F(BreakPointTest, TheListHoldsExactlyTheLiveBreakPointsInCreationOrder) {
    BreakPoint* a = New("", -1);
    BreakPoint* b = New("", -1);
    BreakPoint* c = New("", -1);
    // Deleting the middle break point must unlink it from the shared list while a and c keep their
    // creation order.
    QTask_Delete(&b->tQTask);
    // Each list node is mapped back to its BreakPoint by subtracting the offset of tLink.
    std::vector<BreakPoint*> listed;
    for (Node* n = List_First(BreakPoint_GetList()); n; n = Node_Next(n))
        listed.push_back(reinterpret_cast<BreakPoint*>(reinterpret_cast<char*>(n) - offsetof(BreakPoint, tLink)));
    EXPECT_EQ(listed, (std::vector<BreakPoint*>{a, c}));
}

TEST_F(BreakPointTest, HoldingKeyOneTogglesOnceAndEachNewPressTogglesBack) {
    // Both break points tick every frame and the switch is global, since BreakPoint_IsEnabled
    // takes no argument; without the latch the two would each toggle and cancel out.
    New("", -1);
    New("", -1);  // the latch keeps the second from toggling again
    ASSERT_EQ(BreakPoint_IsEnabled(), 1);
    Keyboard_tKeyboard.abyKey[1] = KEYBOARD_KEY_DOWN;
    // Five ticks of a held key toggle only once: one message, and the state ends off.
    for (int32_t i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(BreakPoint_IsEnabled(), 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"BreakPoints disabled."}));
    // Releasing the key for one tick rearms the latch, so the next press toggles back exactly once
    // even across two ticks.
    Keyboard_tKeyboard.abyKey[1] = 0;
    Tick();
    Keyboard_tKeyboard.abyKey[1] = KEYBOARD_KEY_DOWN;
    Tick();
    Tick();
    EXPECT_EQ(BreakPoint_IsEnabled(), 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"BreakPoints disabled.", "BreakPoints enabled."}));
}

}  // namespace
