// Level tasks, the level clock, level task ids and their ranges, unique
// names, the editor object base and the pointer registry.
#include "level/level.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "levelobjects/editorrigidobj.h"
#include "level/memref.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "params_fixture.h"

namespace {

// Names pushed by the Door run handler, in the order the run event reaches each Door; SetUp clears
// it so every test starts empty.
std::vector<std::string> g_runs;

// Layout for Door tasks: the QTask comes first so a pointer to the task can be cast to the whole
// record; zName holds at most 7 characters plus the terminator.
struct NamedRun {
    QTask tQTask;
    char zName[8];
};

// The cast is valid only because the Door type is registered with sizeof(NamedRun), so every Door
// task has room for zName after its QTask.
void* NamedRunRun(QTask* task) {
    g_runs.push_back(reinterpret_cast<NamedRun*>(task)->zName);
    return nullptr;
}

// Registers Door (from the base type), MenuManager and MenuItemTest (derived from MenuManager) for
// each test; tasks passed through Root are deleted in TearDown.
class LevelTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        g_runs.clear();
        const QTaskType base = QTask_GetBaseQTaskType();
        // The size argument reserves the NamedRun tail that Door() and NamedRunRun write and read.
        eDoor = QTask_NewQTaskType("Door", sizeof(NamedRun), base, 0);
        eMenu = QTask_NewQTaskType("MenuManager", sizeof(QTask), base, 0);
        // Derived from eMenu, so an id range reserved for eMenu also covers tasks below a
        // MenuItemTest task.
        eMenuItem = QTask_NewQTaskType("MenuItemTest", sizeof(QTask), eMenu, 0);
        QTask_LinkQTaskEventHandlerNoContextFn(eDoor, QTASK_EVENT_RUN, NamedRunRun);
    }
    void TearDown() override {
        // Tasks go before the types they use, and MenuItemTest is deleted before its base
        // MenuManager.
        for (QTask* t : roots) QTask_Delete(t);
        for (QTaskType t : {eMenuItem, eMenu, eDoor}) QTask_DeleteQTaskType(t);
        ParamsTest::TearDown();
    }
    // Only roots are recorded; a test that deletes a root itself must also clear this list so
    // TearDown does not delete it again.
    QTask* Root(QTask* t) {
        roots.push_back(t);
        return t;
    }
    // snprintf cuts long names to fit the 8-byte field: "camera" has 6 characters and fits whole.
    QTask* Door(QTask* parent, const char* name) {
        auto* t = reinterpret_cast<NamedRun*>(QTask_NewFn(parent, eDoor, nullptr));
        std::snprintf(t->zName, sizeof t->zName, "%s", name);
        return &t->tQTask;
    }

    QTaskType eDoor = QTASK_TYPE_UNDEFINED, eMenu = QTASK_TYPE_UNDEFINED, eMenuItem = QTASK_TYPE_UNDEFINED;
    std::vector<QTask*> roots;
};

// At 30 ticks per second a tick is 1000 / 30 = 33 ms after integer division, so 30 ticks give 30 *
// 33 = 990 ms rather than a full second.
TEST_F(LevelTest, TheLevelClockCountsTicksAtItsFrequency) {
    QTask* level = Root(Level_New(nullptr));
    ASSERT_EQ(Level_GetLevelQTask(), level);
    // The file declares nothing and creates no task; only the tick rate passed to the load matters
    // here.
    vaq2test::WriteFile(dir_.file("objects.qsc"), "// an empty level\nTask_DeclareParameters();\n");
    Level_LoadObjectFile("objects.qsc", 30);
    EXPECT_EQ(Level_GetMilisecondsPerTick(), 33);
    for (int32_t i = 0; i < 30; ++i) QTask_TriggerQTaskEventNoContext(level, QTASK_EVENT_RUN);
    EXPECT_EQ(Level_GetTicks(), 30);
    EXPECT_EQ(Level_GetTime(), 990);
}

// Of the four branches, only Dynamic and Camera pass the run event down to their Door children;
// Static and Idle do not.
TEST_F(LevelTest, BranchesPassTheRunEventAsTheirRulesSay) {
    QTask* level = Root(Level_New(nullptr));
    QTask* statics = QTask_NewFn(level, Level_GetStaticQTaskType(), nullptr);
    QTask* dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
    QTask* idle = QTask_NewFn(level, Level_GetIdleQTaskType(), nullptr);
    QTask* camera = QTask_NewFn(level, Level_GetCameraBaseQTaskType(), nullptr);
    Door(statics, "static");
    Door(dynamic, "dyn");
    Door(idle, "idle");
    Door(camera, "camera");
    EXPECT_EQ(Level_GetStaticQTask(), statics);
    EXPECT_EQ(Level_GetDynamicQTask(), dynamic);
    QTask_TriggerQTaskEventNoContext(level, QTASK_EVENT_RUN);
    EXPECT_EQ(g_runs, (std::vector<std::string>{"dyn", "camera"}));

    g_runs.clear();
    // Pause mode stops the Dynamic branch from running even after activity mode makes
    // Level_DynamicQTaskActive report 1 again, as the second run shows.
    Level_SetDynamicQTaskPauseMode(1);
    EXPECT_EQ(Level_DynamicQTaskActive(), 0);
    Level_SetDynamicQTaskActivityMode(1);
    EXPECT_EQ(Level_DynamicQTaskActive(), 1);
    QTask_TriggerQTaskEventNoContext(level, QTASK_EVENT_RUN);
    EXPECT_EQ(g_runs, (std::vector<std::string>{"camera"}));

    // Deleting the level itself is why roots is cleared: TearDown must not delete it a second
    // time.
    QTask_Delete(statics);
    QTask_Delete(level);
    roots.clear();
    EXPECT_EQ(Level_GetLevelQTask(), nullptr);
    EXPECT_EQ(Level_GetDynamicQTask(), nullptr);
}

// Two Static tasks: the first stays remembered, and deleting either one
// forgets it.
TEST_F(LevelTest, DeletingEitherOfTwoStaticTasksForgetsTheRememberedOne) {
    // The same scenario runs twice, deleting the remembered Static task once and the other one
    // once.
    for (bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "first deleted" : "second deleted");
        // Created without Root, so this level is deleted inside the loop.
        QTask* level = QTask_NewFn(nullptr, Level_GetLevelQTaskType(), nullptr);
        QTask* first = QTask_NewFn(level, Level_GetStaticQTaskType(), nullptr);
        QTask* second = QTask_NewFn(level, Level_GetStaticQTaskType(), nullptr);
        // The second Static task does not replace the first as the remembered one.
        EXPECT_EQ(Level_GetStaticQTask(), first);
        QTask_Delete(deleteFirst ? first : second);
        EXPECT_EQ(Level_GetStaticQTask(), nullptr);
        // A new Static task is remembered again while the other still lives.
        QTask* third = QTask_NewFn(level, Level_GetStaticQTaskType(), nullptr);
        EXPECT_EQ(Level_GetStaticQTask(), third);
        QTask_Delete(level);
        EXPECT_EQ(Level_GetStaticQTask(), nullptr);
    }
}

// Automatic ids count down from 4095; a task below an eMenu-derived ancestor takes ids counting
// down from 999 in the 900 to 1000 range, and ids in that range are neither free nor valid for
// tasks outside it.
TEST_F(LevelTest, IdsAreAllocatedFromTheTopAndInsideReservedRanges) {
    QTask* root = Root(QTask_NewFn(nullptr, eDoor, nullptr));
    Level_AllocQTaskRangeForQTaskType(eMenu, 900, 1000);
    EXPECT_EQ(Level_AutoAllocateQTaskID(Door(root, "a")), 4095);
    EXPECT_EQ(Level_AutoAllocateQTaskID(Door(root, "b")), 4094);
    QTask* menu = QTask_NewFn(root, eMenuItem, nullptr);
    EXPECT_EQ(Level_AutoAllocateQTaskID(Door(menu, "m1")), 999);
    EXPECT_EQ(Level_AutoAllocateQTaskID(Door(menu, "m2")), 998);
    EXPECT_EQ(Level_IsQTaskIDFree(950), 0);
    EXPECT_EQ(Level_IsLevelQTaskIDValidForQTask(950, menu), 1);
    EXPECT_EQ(Level_IsLevelQTaskIDValidForQTask(12, menu), 0);
    EXPECT_EQ(Level_IsLevelQTaskIDValidForQTask(950, root), 0);
    EXPECT_EQ(Level_IsLevelQTaskIDValidForQTask(12, root), 1);
    // Ids outside the table name nothing.
    EXPECT_EQ(Level_GetQTaskFromLevelQTaskID(4096), nullptr);
    EXPECT_EQ(Level_GetQTaskFromLevelQTaskID(-1), nullptr);
}

// A task keeps the first id defined for it, so defining 7 for a after 3 leaves 7 empty; clearing
// drops the allocation but not the table reference.
TEST_F(LevelTest, DefiningIdsKeepsATasksAllocatedIdAndClearingRebinds) {
    QTask* root = Root(QTask_NewFn(nullptr, eDoor, nullptr));
    QTask* a = Door(root, "a");
    QTask* b = Door(root, "b");
    Level_DefineQTaskID(3, a);
    Level_DefineQTaskID(7, a);
    EXPECT_EQ(Level_GetLevelQTaskIDFromQTask(a), 3);
    EXPECT_EQ(Level_GetQTaskFromLevelQTaskID(7), nullptr);
    Level_ClearQTaskID(3);
    EXPECT_EQ(Level_GetQTaskFromLevelQTaskID(3), a);  // the reference stays
    EXPECT_EQ(Level_GetLevelQTaskIDFromQTaskAllocated(a), -1);
    Level_DefineQTaskID(3, b);
    EXPECT_EQ(Level_GetQTaskFromLevelQTaskID(3), b);
    // Out-of-range ids are refused.
    Level_DefineQTaskID(5000, a);
    Level_DefineQTaskID(-2, a);
    EXPECT_EQ(Level_GetQTaskFromLevelQTaskID(4095), nullptr);
    // A deleted task's id names nothing.
    QTask_Delete(b);
    EXPECT_EQ(Level_GetQTaskFromLevelQTaskID(3), nullptr);
}

// A task's id is looked up through an index kept beside the id table: its
// answer must stay the lowest id whose reference names the task, through
// redefinitions, deletions (whose memory the next task may reuse) and many
// more tasks than the index has room for.
TEST_F(LevelTest, ATasksIdIsTheLowestIdNamingItThroughDefinitionsAndDeletions) {
    // Walk is the reference answer: a linear scan for the lowest id whose table entry names the
    // task, or -1 when none does.
    QTask* root = Root(QTask_NewFn(nullptr, eDoor, nullptr));
    auto Walk = [](const QTask* task) {
        for (int32_t id = 0; id < LEVEL_MAX_QTASK_IDS; ++id)
            if (Level_GetQTaskFromLevelQTaskID(id) == task) return id;
        return -1;
    };
    std::vector<QTask*> live;
    // A fixed seed makes the 20000 steps repeat identically on every run.
    uint32_t random = 12345;
    auto Next = [&](uint32_t below) {
        // A linear congruential step; the low 8 bits are shifted away because they repeat with
        // short periods.
        random = random * 1103515245u + 12345u;
        return (random >> 8) % below;
    };
    // A live task's id must be cleared before another task takes it.
    auto Define = [&](QTask* task) {
        // The id is cleared first because defining an id still allocated to another live task is
        // fatal.
        const int32_t id = int32_t(Next(LEVEL_MAX_QTASK_IDS));
        Level_ClearQTaskID(id);
        Level_DefineQTaskID(id, task);
    };
    // Each step draws 0 to 9: 0 to 4 create a task, 5 deletes one, 6 and 7 move one task to a new
    // id, 8 and 9 give a task a random id. With half the steps creating and a tenth deleting, the
    // list grows by about 0.4 tasks per step, to some 8000 tasks.
    for (int32_t step = 0; step < 20000; ++step) {
        const uint32_t what = Next(10);
        if (what < 5 || live.empty()) {
            live.push_back(Door(root, "t"));
            Define(live.back());
        } else if (what < 6) {
            // Deleted: its ids stay in the table, naming nothing.
            const size_t i = Next(uint32_t(live.size()));
            QTask_Delete(live[i]);
            live.erase(live.begin() + long(i));
        } else if (what < 8) {
            // Cleared, then another id: the old one is let go.
            QTask* t = live[Next(uint32_t(live.size()))];
            Level_ClearQTaskID(Level_GetLevelQTaskIDFromQTask(t));
            Define(t);
        } else {
            // Another task's id taken over.
            Define(live[Next(uint32_t(live.size()))]);
        }
        // Checks run at every 500th step and at each of the last 99 steps.
        if (step % 500 == 0 || step > 19900) {
            // Only every fifth task is checked, from an offset of step % 5 so that successive
            // checks cover different tasks; at step 19903 that is live[3], live[8] and so on. This
            // keeps the 4096-entry scan affordable.
            for (size_t i = size_t(step) % 5; i < live.size(); i += 5)
                ASSERT_EQ(Level_GetLevelQTaskIDFromQTask(live[i]), Walk(live[i])) << "step " << step;
        }
    }
    // The root never had an id, and a null task names none.
    EXPECT_EQ(Level_GetLevelQTaskIDFromQTask(root), -1);
    EXPECT_EQ(Level_GetLevelQTaskIDFromQTask(nullptr), -1);
}

// A unique name is the type name, an underscore and the id, with -1 when the task has none.
TEST_F(LevelTest, UniqueNamesAreTheTypeAndTheId) {
    QTask* root = Root(QTask_NewFn(nullptr, eDoor, nullptr));
    char name[LEVEL_UNIQUE_NAME_SIZE];
    EXPECT_STREQ(Level_GetUniqueQTaskNameFromTask(name, root), "Door_-1");
    Level_DefineQTaskID(12, root);
    EXPECT_STREQ(Level_GetUniqueQTaskNameFromTask(name, root), "Door_12");
    EXPECT_EQ(Level_GetQTaskFromUniqueQTaskName("Door_12"), root);
    // Trailing non-digits, a missing underscore and a number too large for an id each make the
    // name resolve to no task.
    EXPECT_EQ(Level_GetQTaskFromUniqueQTaskName("Door_1x"), nullptr);
    EXPECT_EQ(Level_GetQTaskFromUniqueQTaskName("Door12"), nullptr);
    EXPECT_EQ(Level_GetQTaskFromUniqueQTaskName("Door_99999999999999"), nullptr);
    Level_DefineQTaskID(0, Door(root, "zero"));
    // An underscore with no digits after it resolves like id 0.
    EXPECT_EQ(Level_GetQTaskFromUniqueQTaskName("Door_"), Level_GetQTaskFromLevelQTaskID(0));
    EXPECT_STREQ(Level_GetQTaskNote(root), "");
}

// With the last argument 1 the search descends into the given task's children (a then a1); with 0
// it skips that subtree (a then b). It also climbs back from a1 to b, and ends with null after b.
TEST_F(LevelTest, ChildrenOfATypeAreFoundInPreOrderAfterAGivenTask) {
    QTask* root = Root(QTask_NewFn(nullptr, eMenu, nullptr));
    QTask* a = Door(root, "a");
    QTask* a1 = Door(a, "a1");
    QTask* b = Door(root, "b");
    EXPECT_EQ(Level_GetChildQTaskOfType(root, nullptr, eDoor, 1), a);
    EXPECT_EQ(Level_GetChildQTaskOfType(root, a, eDoor, 1), a1);
    EXPECT_EQ(Level_GetChildQTaskOfType(root, a1, eDoor, 1), b);
    EXPECT_EQ(Level_GetChildQTaskOfType(root, a, eDoor, 0), b);
    EXPECT_EQ(Level_GetChildQTaskOfType(root, b, eDoor, 1), nullptr);
}

TEST_F(LevelTest, NotesAreKeptPerTaskAndDroppedWithTheirTask) {
    QTask* root = Root(QTask_NewFn(nullptr, eMenu, nullptr));
    QTask* a = Door(root, "a");
    // A 100-character note is stored cut to 63 characters.
    LevelQTaskNoteNode* note = Level_NewQTaskNoteNode(a, std::string(100, 'n').c_str());
    EXPECT_EQ(Level_GetQTaskNoteNode(a), note);
    EXPECT_EQ(std::string(note->zText).size(), 63u);
    QTask_Delete(a);
    // Only the freed pointer's value is used, as a lookup key.
    EXPECT_EQ(Level_GetQTaskNoteNode(a), nullptr);  // removed on the way
}

using LevelDeathTest = LevelTest;

// Runs inside the death test's child process, so its tasks are never deleted; the second define
// for id 5 must end that process with code 1.
void DefineFiveTwice(QTaskType type) {
    QTask* root = QTask_NewFn(nullptr, type, nullptr);
    Level_DefineQTaskID(5, QTask_NewFn(root, type, nullptr));
    Level_DefineQTaskID(5, QTask_NewFn(root, type, nullptr));
}

TEST_F(LevelDeathTest, ASecondLiveTaskForAnAllocatedIdIsFatal) {
    EXPECT_EXIT(DefineFiveTwice(eDoor), testing::ExitedWithCode(1), "LevelQTaskID 5 already defined");
}

// ---- Editor object base and pointer registry ----

void* Answer(QTask*, void* context) {
    *static_cast<int32_t*>(context) = 1;
    // Marks the int32_t flag passed as context, so the test can see whether the event reached a
    // handler.
    return nullptr;
}

// Handlers linked on the base type never fire for a type derived from the editor rigid-object
// type, while a handler linked on that derived type does.
TEST_F(LevelTest, EditorObjectsAnswerNoWorldQueryLinkedToTheirAncestors) {
    EditorRigidObj_Open();
    const QTaskType derived = QTask_NewQTaskType("EditorTestObj", sizeof(QTask), EditorRigidObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(QTask_GetBaseQTaskType(), QTASK_EVENT_LINE_OF_SIGHT, Answer);
    QTask_LinkQTaskEventHandlerFn(QTask_GetBaseQTaskType(), QTASK_EVENT_GET_MATERIAL, Answer);
    QTask* task = QTask_NewFn(nullptr, derived, nullptr);
    int32_t answered = 0;
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_LINE_OF_SIGHT, &answered);
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_GET_MATERIAL, &answered);
    EXPECT_EQ(answered, 0);
    QTask_LinkQTaskEventHandlerFn(derived, QTASK_EVENT_LINE_OF_SIGHT, Answer);
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_LINE_OF_SIGHT, &answered);
    EXPECT_EQ(answered, 1);
    QTask_Delete(task);
    QTask_DeleteQTaskType(derived);
    EditorRigidObj_Close();
}

// Indices start at 1. The table starts with 1024 slots, and registering the 1024th pointer grows
// it by 256 to 1280. A removed pointer still resolves to its index, and MemRef_Init forgets every
// registration so numbering restarts at 1.
TEST_F(LevelTest, ThePointerRegistryHandsOutStableIndicesFromOne) {
    MemRef_Open();
    // Static storage keeps the registered addresses valid for the whole test; 1100 objects cover
    // more than one growth.
    static int32_t objects[1100];
    EXPECT_EQ(MemRef_Register(&objects[0]), 1);
    for (int32_t i = 1; i < 1023; ++i) MemRef_Register(&objects[i]);
    EXPECT_EQ(MemRef_GetMaxMemRefs(), 1024);
    EXPECT_EQ(MemRef_Register(&objects[1023]), 1024);  // the 1024th grows the table
    EXPECT_EQ(MemRef_GetMaxMemRefs(), 1280);
    EXPECT_EQ(MemRef_GetMemory(1024), &objects[1023]);
    MemRef_Remove(&objects[5]);
    int32_t index = 0;
    EXPECT_EQ(MemRef_IsRegistered(&index, &objects[5]), 1);
    EXPECT_EQ(index, 6);
    EXPECT_EQ(MemRef_GetMemory(6), &objects[5]);
    // 1025 is a slot of the grown table that was never filled; 0 and negative indices name
    // nothing.
    EXPECT_EQ(MemRef_GetMemory(1025), nullptr);
    EXPECT_EQ(MemRef_GetMemory(0), nullptr);
    EXPECT_EQ(MemRef_GetMemory(-3), nullptr);
    MemRef_Init();
    EXPECT_EQ(MemRef_IsRegistered(nullptr, &objects[5]), 0);
    EXPECT_EQ(MemRef_Register(&objects[7]), 1);
    MemRef_Close();
}

// ---- The Static branch and the world's register and remove events ----

std::vector<std::string> g_heard;

// Records which task type heard the register event and whether a request pointer reached it as
// context.
void* HeardRegister(QTask* task, void* context) {
    g_heard.push_back(std::string("register ") + QTask_GetQTaskTypeName(task->nType) +
                      (context ? " with request" : ""));
    return nullptr;
}
void* HeardRemove(QTask* task, void*) {
    g_heard.push_back(std::string("remove ") + QTask_GetQTaskTypeName(task->nType));
    return nullptr;
}

// Opens the subsystems the Static branch and the dynamic cube events need, in order, and closes
// them in reverse order.
class StaticBranchTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        Script_Open();
        QTask_Open();
        CallQueue_Open();
        QObj_Open();
        DynCubeObj_Open();
        ParameterList_Open();
        Level_Open();
        EditorRigidObj_Open();
        g_heard.clear();
    }
    void TearDown() override {
        EditorRigidObj_Close();
        Level_Close();
        ParameterList_Close();
        DynCubeObj_Close();
        QObj_Close();
        CallQueue_Close();
        QTask_Close();
        Script_Close();
        HeapTest::TearDown();
    }
};

// Each of the two Listener children hears register and remove once; the editor-type child between
// them hears neither, so the list holds only Listener entries.
TEST_F(StaticBranchTest, TheStaticBranchPassesTheWorldEventsToItsObjectsButNotToEditorObjects) {
    const QTaskType base = QTask_GetBaseQTaskType();
    // Every task type hears the events, unless a type links its own answer.
    QTask_LinkQTaskEventHandlerFn(base, DynCubeObj_GetRegisterQTaskEvent(), HeardRegister);
    QTask_LinkQTaskEventHandlerFn(base, DynCubeObj_GetRemoveQTaskEvent(), HeardRemove);
    const QTaskType listener = QTask_NewQTaskType("Listener", sizeof(QTask), base, 0);
    const QTaskType editor = QTask_NewQTaskType("EditorThing", sizeof(QTask), EditorRigidObj_GetQTaskType(), 0);
    QTask* level = Level_New(nullptr);
    QTask* statics = QTask_NewFn(level, Level_GetStaticQTaskType(), nullptr);
    QTask_NewFn(statics, listener, nullptr);
    QTask_NewFn(statics, editor, nullptr);
    QTask_NewFn(statics, listener, nullptr);

    DynCubeObjRegisterRequest request{0, nullptr, DYNCUBEOBJ_REGISTRATION_CLASS};
    QTask_TriggerQTaskEvent(statics, DynCubeObj_GetRegisterQTaskEvent(), &request);
    DynCubeObjRemoveRequest remove{nullptr};
    QTask_TriggerQTaskEvent(statics, DynCubeObj_GetRemoveQTaskEvent(), &remove);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"register Listener with request", "register Listener with request",
                                                 "remove Listener", "remove Listener"}));
    // The level goes first, then the types of the tasks it held.
    QTask_Delete(level);
    QTask_DeleteQTaskType(editor);
    QTask_DeleteQTaskType(listener);
}

}  // namespace
