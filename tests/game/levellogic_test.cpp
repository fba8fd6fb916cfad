// Level logic: level expressions, tag items, containers, sub-levels,
// sequencers, delayed runs, level timers and edit variables, on the whole
// start-up chain with level files compiled to bytecode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "levelobjects/conditionalcontainer.h"
#include "levelobjects/editvariable.h"
#include "levelobjects/levelscript.h"
#include "levelobjects/levelinfo.h"
#include "levelobjects/leveltimer.h"
#include "level/rundelayed.h"
#include "levelobjects/sequencecommand.h"
#include "levelobjects/sublevel.h"
#include "level/parameterlist.h"
#include "level/tagitem.h"
#include "script/script.h"
#include "world/dyncubeobj.h"

namespace {

// Collects every warning text raised through the debug hook; SetUp clears it, so each test sees
// only the warnings raised during its own body.
std::vector<std::string> g_warnings;
// Stores a copy of the text, so tests can inspect it after the hook call has returned.
void OnWarning(const char* text) { g_warnings.push_back(text); }

// Each test gets a fresh level with a dynamic task under it. New and LoadLevel put tasks under
// that dynamic task unless a parent is given. Tick drives the whole level, while single tasks are
// driven by triggering their run event directly.
class LevelLogicTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        g_warnings.clear();
        LDebug_SetWarning(OnWarning);
        // The dynamic task is created under the level and is the default parent for every task the
        // helpers make.
        level = Level_New(nullptr);
        dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
    }
    void TearDown() override {
        // The level is deleted while the warning hook is still installed, and the chain teardown
        // runs last, reversing the order of SetUp.
        QTask_Delete(level);
        LDebug_SetWarning(nullptr);
        ChainFixture::TearDown();
    }

    // Writes a task file, compiles it to bytecode and reads it under parent.
    QTask* LoadLevel(const std::string& name, const std::string& text, QTask* parent = nullptr) {
        vaq2test::WriteFile(dir_.file(name), text);
        // The file must compile to bytecode before it can be loaded; a result other than 1 fails
        // the test but loading is still tried.
        EXPECT_EQ(Script_Compile(name.c_str()), 1) << name;
        // Returns the loaded task or null; the callers assert on this before reading any symbols
        // from the level.
        return Level_LoadQTask(parent ? parent : dynamic, name.c_str(), 0);
    }
    void Tick(int32_t n = 1) {
        // Each tick is one run event on the level; the level tests expect every level object under
        // it to advance by one step per tick.
        for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(level, QTASK_EVENT_RUN);
    }
    // Evaluates a script line and truncates the result to an int; tests also use it to run
    // assignments such as "X.nValue = 5" and ignore what it returns.
    int32_t Int(const char* expression) { return Script_ParseLineInt32(expression); }

    // A task of a type, its level id bound, its symbols published.
    QTask* New(QTaskType type, int32_t id, QTask* parent = nullptr) {
        QTask* task = QTask_NewFn(parent ? parent : dynamic, type, nullptr);
        // A negative id leaves the task unbound and its symbols unpublished, so scripts and
        // expressions cannot reach it by name.
        if (id >= 0) {
            // The id is bound before the register event is raised.
            Level_DefineQTaskID(id, task);
            QTask_TriggerQTaskEventNoContext(task, Level_GetRegisterLevelScriptSymbolsEvent());
        }
        return task;
    }
    static void SetText(LevelExpression* e, const char* text) {
        // Frees any earlier source with the matching allocator before replacing it, so repeated
        // SetText calls on one expression do not leak.
        if (e->zSource) Mem_DeAlloc(e->zSource);
        // Only the source changes here; callers follow with Update or Level_CompileLevelExpression
        // so the new text takes effect.
        e->zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::memcpy(e->zSource, text, std::strlen(text) + 1);
    }
    static void Update(QTask* task) {
        int32_t notLoading = 0;
        // Raises the update-internal-data event with a zero flag passed in as notLoading; the tag
        // item test shows that an update made this way is announced, unlike reading a file.
        QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    }

    QTask* level = nullptr;
    QTask* dynamic = nullptr;
};

// The declarations map the positional arguments of each Task_New onto named fields. Timer 1 counts
// ticks, variable 2 adds the truth of "nTick >= 3" on each run, container 3 holds while variable 2
// is positive, and its start expression increments variable 4.
constexpr const char* kFixtureLevel = R"LVL(// three level objects that read each other
Task_DeclareParameters("LevelTimer", "On", "VarString", "Initial run", "bool8");
Task_DeclareParameters("EditVariable", "Initial value", "Int32", "Add", "VarString");
Task_DeclareParameters("ConditionalContainer", "Condition", "VarString", "Run at start", "VarString");
Task_New(1, "LevelTimer", "", "", 1);
Task_New(2, "EditVariable", "", 0, "LevelTimer_1.nTick >= 3");
Task_New(3, "ConditionalContainer", "", "EditVariable_2.nValue > 0",
         "EditVariable_4.nValue = EditVariable_4.nValue + 1");
Task_New(4, "EditVariable", "", 0, "");
)LVL";

TEST_F(LevelLogicTest, FixtureLevelObjectsReadEachOtherTickByTick) {
    ASSERT_NE(LoadLevel("objects.qsc", kFixtureLevel), nullptr);
    std::vector<int32_t> isRun;
    for (int32_t tick = 1; tick <= 5; ++tick) {
        Tick();
        // Reads isRun after each tick, so the vector records when the container's condition began
        // to hold.
        isRun.push_back(Int("ConditionalContainer_3.isRun"));
    }
    EXPECT_EQ(Int("LevelTimer_1.nTick"), 5);
    // Variable 2 first adds 1 on tick 3, when the timer has just reached 3, and then again on
    // ticks 4 and 5. That gives 3, and it shows the objects run in file order within a tick.
    EXPECT_EQ(Int("EditVariable_2.nValue"), 3);
    // The container sees variable 2 become 1 on tick 3, the same tick it was raised, so isRun
    // switches on at the third entry.
    EXPECT_EQ(isRun, (std::vector<int32_t>{0, 0, 1, 1, 1}));
    EXPECT_EQ(Int("EditVariable_4.nValue"), 1) << "Run at start runs once, when the condition starts to hold";
}

// Both tasks have ids and registered symbols, so names built from those ids resolve during
// compilation.
TEST_F(LevelLogicTest, CompilingRewritesTheSourceAndTracksTheTasksItNames) {
    QTask* owner = New(LevelTimer_GetQTaskType(), 7);
    QTask* door = New(EditVariable_GetQTaskType(), 12);
    struct Case {
        const char* source;
        const char* compiled;
        int32_t dependencies;
    };
    // Tracing the cases: "this" becomes the owner's own name, and whitespace and line comments are
    // removed while quoted text keeps its spaces. Door_12 and EditVariable_12 both name id 12 but
    // count as one dependency. Both isExists terms fold to 1 even though no task 99 exists.
    const Case cases[] = {
        {"this.nTick", "LevelTimer_7.nTick", 0},
        {"Door_12.isOpen && EditVariable_12.nValue > Door_12.isOpen", "Door_12.isOpen&&EditVariable_12.nValue>Door_12.isOpen", 1},
        {"12.5 + 3", "12.5+3", 0},
        {"Door_99.isExists + this.isExists", "1+1", 0},
        {"a - b // the rest is a comment", "a-b", 0},
        {"1 +\n  2 // first\n + 3", "1+2+3", 0},
        {"\"a b\" == \"a b\"", "\"a b\"==\"a b\"", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        LevelExpression e;
        Level_InitLevelExpression(&e);
        SetText(&e, c.source);
        Level_CompileLevelExpression(&e, owner);
        EXPECT_STREQ(e.zCompiled, c.compiled) << c.source;
        EXPECT_EQ(e.nDependencies, c.dependencies) << c.source;
        if (c.dependencies) {
            EXPECT_EQ(QReference_GetQTask(e.aptDependency[0]), door);
        }
        Level_DeinitLevelExpression(&e);
    }
    // The id is taken from the digits after the name, with or without an underscore. No digits
    // gives -1, and a number too big for int32 is clamped to INT32_MAX.
    EXPECT_EQ(Level_GetTargetQTaskIDFromSymbol("Door_12.isOpen"), 12);
    EXPECT_EQ(Level_GetTargetQTaskIDFromSymbol("Door12"), 12);
    EXPECT_EQ(Level_GetTargetQTaskIDFromSymbol("Door_x.isOpen"), -1);
    EXPECT_EQ(Level_GetTargetQTaskIDFromSymbol("Door_99999999999999.isOpen"), INT32_MAX);
}

TEST_F(LevelLogicTest, AnEmptyOrFaultyExpressionIsUndefinedAndRunsAsZero) {
    QTask* owner = New(LevelTimer_GetQTaskType(), 7);
    for (const char* source : {"", "1 +", "((("}) {
        LevelExpression e;
        Level_InitLevelExpression(&e);
        // The empty case leaves zSource as Level_InitLevelExpression set it instead of pointing it
        // at an empty string.
        if (*source) SetText(&e, source);
        Level_CompileLevelExpression(&e, owner);
        // An empty source and sources that fail to parse both end undefined, and running them
        // yields 0.0 rather than an error.
        EXPECT_EQ(Level_LevelExpressionDefined(&e), 0) << source;
        EXPECT_EQ(Level_RunLevelExpression(&e, owner), 0.0) << source;
        Level_DeinitLevelExpression(&e);
    }
}

TEST_F(LevelLogicTest, ACompiledTextOverTheBufferLeavesTheExpressionUndefinedWithAWarning) {
    QTask* owner = New(LevelTimer_GetQTaskType(), 7);
    std::string source = "1";
    while (source.size() < 1030) source += "+1";
    LevelExpression e;
    Level_InitLevelExpression(&e);
    SetText(&e, source.c_str());
    Level_CompileLevelExpression(&e, owner);
    EXPECT_EQ(Level_LevelExpressionDefined(&e), 0);
    ASSERT_EQ(g_warnings.size(), 1u);
    // The single warning names the owning task as LevelTimer_7, so a level author can find the
    // faulty object.
    EXPECT_NE(g_warnings[0].find("LevelTimer_7"), std::string::npos);
    EXPECT_EQ(Level_RunLevelExpression(&e, owner), 0.0);
    // An undefined expression is not compiled again on each run; otherwise every run would raise
    // the warning once more.
    EXPECT_EQ(g_warnings.size(), 1u) << "running does not compile it again";
    Level_DeinitLevelExpression(&e);
    // Exactly at the limit it still compiles: 1023 characters.
    std::string fits = std::string(99, 'x');
    while (fits.size() + 100 <= 1023) fits += "+" + std::string(99, 'x');
    // Then 1023 - 999 - 1 = 23 y's follow the "+", bringing the text to exactly 1023.
    fits += "+" + std::string(1023 - fits.size() - 1, 'y');
    ASSERT_EQ(fits.size(), 1023u);
    // After Level_DeinitLevelExpression, the expression must be initialised again before it can be
    // reused.
    Level_InitLevelExpression(&e);
    SetText(&e, fits.c_str());
    Level_CompileLevelExpression(&e, owner);
    EXPECT_EQ(Level_LevelExpressionDefined(&e), 1);
    Level_DeinitLevelExpression(&e);
}

TEST_F(LevelLogicTest, ADeletedDependencyMakesTheNextRunCompileAgain) {
    QTask* owner = New(LevelTimer_GetQTaskType(), 7);
    QTask* counter = New(EditVariable_GetQTaskType(), 2);
    // The task is cast to reach its value directly, bypassing scripts.
    reinterpret_cast<EditVariable*>(counter)->nValue = 41;
    LevelExpression e;
    Level_InitLevelExpression(&e);
    SetText(&e, "EditVariable_2.nValue + 1");
    Level_CompileLevelExpression(&e, owner);
    ASSERT_EQ(e.nDependencies, 1);
    EXPECT_EQ(Level_RunLevelExpression(&e, owner), 42.0);
    QTask_Delete(counter);
    // Once the dependency is deleted, the next run compiles again: the name no longer resolves, so
    // 0 + 1 = 1 and the dependency list empties.
    EXPECT_EQ(Level_RunLevelExpression(&e, owner), 1.0) << "the variable is gone";
    EXPECT_EQ(e.nDependencies, 0);
    // Compiling again keeps the name in the compiled text, so a later task with the same id can be
    // found by it.
    EXPECT_STREQ(e.zCompiled, "EditVariable_2.nValue+1");
    // A new task under the id is found again by name.
    QTask* again = New(EditVariable_GetQTaskType(), 2);
    reinterpret_cast<EditVariable*>(again)->nValue = 9;
    // A new task under id 2 is picked up by name: 9 + 1 = 10.
    EXPECT_EQ(Level_RunLevelExpression(&e, owner), 10.0);
    Level_DeinitLevelExpression(&e);
}

TEST_F(LevelLogicTest, SixteenDependenciesAreTrackedAndNoMore) {
    QTask* owner = New(LevelTimer_GetQTaskType(), 100);
    std::string source = "0";
    // The loop makes seventeen variables, ids 1 to 17, and names all of them in one expression.
    for (int32_t id = 1; id <= 17; ++id) {
        New(EditVariable_GetQTaskType(), id);
        source += " + EditVariable_" + std::to_string(id) + ".nValue";
    }
    LevelExpression e;
    Level_InitLevelExpression(&e);
    SetText(&e, source.c_str());
    Level_CompileLevelExpression(&e, owner);
    // Names beyond the dependency limit are not tracked, yet the expression still compiles and
    // stays defined.
    EXPECT_EQ(e.nDependencies, LEVELEXPRESSION_MAX_DEPENDENCIES);
    EXPECT_EQ(Level_LevelExpressionDefined(&e), 1);
    Level_DeinitLevelExpression(&e);
}

TEST_F(LevelLogicTest, ConditionValuesAreTruncatedToTheLowByteOfA16BitInteger) {
    QTask* holder = New(EditVariable_GetQTaskType(), 1);
    struct Case {
        int32_t value;  // tenths
        int32_t isRun;
    };
    // Each value is divided by ten. 0.5 gives 0 and 1.9 gives 1. 256 keeps a low byte of 0 and 257
    // a low byte of 1. -1 becomes 0xFFFF, whose low byte is 255.
    for (const Case c : {Case{5, 0}, Case{19, 1}, Case{2560, 0}, Case{2570, 1}, Case{-10, 255}, Case{700000, 0}}) {
        // A fresh container under the same id is made and deleted for each case, so no state
        // carries over between cases.
        QTask* cc = New(ConditionalContainer_GetQTaskType(), 2);
        reinterpret_cast<EditVariable*>(holder)->nValue = c.value;
        SetText(&reinterpret_cast<ConditionalContainer*>(cc)->tCondition, "EditVariable_1.nValue / 10.0");
        Update(cc);
        QTask_TriggerQTaskEventNoContext(cc, QTASK_EVENT_RUN);
        EXPECT_EQ(reinterpret_cast<ConditionalContainer*>(cc)->isRun, c.isRun) << c.value;
        QTask_Delete(cc);
    }
}

TEST_F(LevelLogicTest, AConditionalContainerRunsItsChildrenOnlyWhileItsConditionHolds) {
    QTask* counter = New(EditVariable_GetQTaskType(), 1);
    QTask* starts = New(EditVariable_GetQTaskType(), 2);
    QTask* stops = New(EditVariable_GetQTaskType(), 3);
    auto* cc = reinterpret_cast<ConditionalContainer*>(New(ConditionalContainer_GetQTaskType(), 4));
    // The inner variable is a child of the container's own task, so it is one of the children
    // registered and unregistered as the condition changes.
    QTask* inner = New(EditVariable_GetQTaskType(), 5, &cc->tContainer.tQTask);
    SetText(&cc->tCondition, "EditVariable_1.nValue");
    SetText(&cc->tRunAtStart, "EditVariable_2.nValue = EditVariable_2.nValue + 1");
    SetText(&cc->tRunAtStop, "EditVariable_3.nValue = EditVariable_3.nValue + 1");
    SetText(&reinterpret_cast<EditVariable*>(inner)->tAdd, "1");
    Update(&cc->tContainer.tQTask);
    Update(inner);
    auto value = [](QTask* t) { return reinterpret_cast<EditVariable*>(t)->nValue; };
    // The start expression runs on each rise from 0 to 1 (the second and fourth runs), so starts
    // reaches 2. The stop expression runs only on the fall at the third run, so stops reaches 1.
    const int32_t conditions[] = {0, 1, 0, 1, 1};
    for (int32_t condition : conditions) {
        reinterpret_cast<EditVariable*>(counter)->nValue = condition;
        QTask_TriggerQTaskEventNoContext(&cc->tContainer.tQTask, QTASK_EVENT_RUN);
        EXPECT_EQ(cc->isChildrenRegistered, condition);
    }
    // The inner variable adds 1 on each run where the condition held, which is runs 2, 4 and 5.
    EXPECT_EQ(value(inner), 3) << "the children run on the ticks the condition holds";
    EXPECT_EQ(value(starts), 2);
    EXPECT_EQ(value(stops), 1);
    // Taken out of the world it stops without its stop expression, and starts again.
    DynCubeObjRemoveRequest request{nullptr};
    // A remove request with no further data stops the container: isRun clears but stops stays at
    // 1.
    QTask_TriggerQTaskEvent(&cc->tContainer.tQTask, DynCubeObj_GetRemoveQTaskEvent(), &request);
    EXPECT_EQ(cc->isRun, 0);
    // The condition is still 1, so the next run counts as a fresh start (starts goes to 3) and
    // runs the inner variable again (4).
    QTask_TriggerQTaskEventNoContext(&cc->tContainer.tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(value(starts), 3);
    EXPECT_EQ(value(stops), 1);
    // Without a condition, isRun is whatever scripts set; a script that clears
    // it takes the children out at the next run without the stop expression.
    SetText(&cc->tCondition, "");
    Update(&cc->tContainer.tQTask);
    // With an empty condition, isRun keeps its last value of 1, so the children stay registered
    // and the inner variable reaches 5.
    QTask_TriggerQTaskEventNoContext(&cc->tContainer.tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(cc->isChildrenRegistered, 1);
    // Clearing isRun from a script drops the children at the next run without raising the stop
    // expression, so inner stays at 5.
    Int("ConditionalContainer_4.isRun = 0");
    QTask_TriggerQTaskEventNoContext(&cc->tContainer.tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(cc->isChildrenRegistered, 0);
    EXPECT_EQ(value(stops), 1);
    EXPECT_EQ(value(inner), 5);
}

TEST_F(LevelLogicTest, LevelTimerOnAndResetExpressions) {
    QTask* source = New(EditVariable_GetQTaskType(), 1);
    struct Case {
        const char* on;
        const char* reset;
        int32_t isRun;
        int32_t ticks;
    };
    // isRun holds the low byte of the truncated On value, and the timer counts only while it is
    // nonzero. So "0.9" and "256" never count, "-1" gives 255, and an empty On counts every run.
    // With Reset holding, the count is 1 after each run.
    const Case cases[] = {
        {"", "", 1, 4},
        {"0.9", "", 0, 0},
        {"256", "", 0, 0},
        {"-1", "", 255, 4},
        {"1", "1", 1, 1},
        {"0", "1", 0, 0},
        {"EditVariable_1.nValue", "", 3, 4},
    };
    reinterpret_cast<EditVariable*>(source)->nValue = 3;
    for (const Case& c : cases) {
        auto* timer = reinterpret_cast<LevelTimer*>(New(LevelTimer_GetQTaskType(), 2));
        SetText(&timer->tOn, c.on);
        SetText(&timer->tReset, c.reset);
        Update(&timer->tQTask);
        for (int32_t i = 0; i < 4; ++i) QTask_TriggerQTaskEventNoContext(&timer->tQTask, QTASK_EVENT_RUN);
        EXPECT_EQ(timer->isRun, c.isRun) << c.on << " / " << c.reset;
        EXPECT_EQ(timer->nTick, c.ticks) << c.on << " / " << c.reset;
        QTask_Delete(&timer->tQTask);
    }
    // A script writing the count changes where the timer goes on from.
    New(LevelTimer_GetQTaskType(), 3);
    // A script can write the count directly; the timer goes on counting from the value written.
    Int("LevelTimer_3.nTick = 100");
    Tick();
    EXPECT_EQ(Int("LevelTimer_3.nTick"), 101);
}

TEST_F(LevelLogicTest, ThirtyOneTimersAreSynchronisedAndAFurtherOneIsNamedInAWarning) {
    std::vector<QTask*> timers;
    for (int32_t id = 0; id < 32; ++id) {
        // Timers 100 to 131 are made; Update is what tries to enter each one into the synchronised
        // list.
        timers.push_back(New(LevelTimer_GetQTaskType(), 100 + id));
        Update(timers.back());
    }
    QTaskList* list = LevelTimer_GetQTaskList();
    // The list is full at LEVELTIMER_MAX_SYNCHRONISED, so the last timer, id 131, is left out and
    // named in the only warning.
    ASSERT_EQ(QTaskList_GetCount(list), LEVELTIMER_MAX_SYNCHRONISED);
    EXPECT_EQ(QTaskList_Get(list, 0), timers[0]);
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_NE(g_warnings[0].find("LevelTimer_131"), std::string::npos) << g_warnings[0];
    // Setting a timer's time reads back unchanged through LevelTimer_GetTime.
    LevelTimer_SetTime(timers[3], 77);
    EXPECT_EQ(LevelTimer_GetTime(timers[3]), 77);
    QTask_Delete(timers[0]);
    // Deleting a listed timer removes it from the list and frees a slot.
    EXPECT_EQ(QTaskList_GetCount(list), LEVELTIMER_MAX_SYNCHRONISED - 1);
}

TEST_F(LevelLogicTest, EditVariablesAddAndSubtractTruncatedValues) {
    struct Case {
        const char* add;
        const char* sub;
        int32_t initial;
        int32_t after3;
    };
    // Each run adds the truncated Add and subtracts the truncated Sub. 1.9 adds 1 three times,
    // giving 3. -2.5 subtracts -2, so each run adds 2, giving 6. The values 0.5 truncate to 0.
    // Three times 2147483647 wraps to 2147483645.
    const Case cases[] = {
        {"1.9", "", 0, 3},
        {"", "-2.5", 0, 6},
        {"", "", 17, 17},
        {"2147483647", "", 0, 2147483645},  // wraps around
        {"0.5", "0.5", 5, 5},
    };
    for (const Case& c : cases) {
        auto* v = reinterpret_cast<EditVariable*>(New(EditVariable_GetQTaskType(), 1));
        v->nValue = c.initial;
        SetText(&v->tAdd, c.add);
        SetText(&v->tSub, c.sub);
        Update(&v->tQTask);
        for (int32_t i = 0; i < 3; ++i) QTask_TriggerQTaskEventNoContext(&v->tQTask, QTASK_EVENT_RUN);
        EXPECT_EQ(v->nValue, c.after3) << c.add << " / " << c.sub;
        QTask_Delete(&v->tQTask);
    }
    New(EditVariable_GetQTaskType(), 1);
    // With neither Add nor Sub set, a value written by a script stays unchanged across ticks.
    Int("EditVariable_1.nValue = -12");
    Tick(2);
    EXPECT_EQ(Int("EditVariable_1.nValue"), -12);
}

TEST_F(LevelLogicTest, ThreeSequenceCommandsCycleOneStepPerTick) {
    // In chain 10, the plain EditVariable with id -1 sits among the commands. The call with no
    // argument moves on like SEQUENCECOMMAND_NEXT, and the step after 13 wraps back to 11. Chain
    // 20's command names id 1, which is an EditVariable.
    const std::string text = R"LVL(
Task_DeclareParameters("EditVariable", "Initial value", "Int32");
Task_DeclareParameters("SequenceCommand", "IsRun Expression", "VarString", "Run Expression", "VarString",
                       "IsNext Expression", "VarString", "Next Expression", "VarString");
Task_New(1, "EditVariable", "", 0);
Task_New(10, "Container", "",
  Task_New(11, "SequenceCommand", "", "1", "EditVariable_1.nValue = 1", "1", "SequenceCommand_SetCommand(SEQUENCECOMMAND_NEXT)"),
  Task_New(12, "SequenceCommand", "", "1", "EditVariable_1.nValue = 2", "1", "SequenceCommand_SetCommand()"),
  Task_New(-1, "EditVariable", "", 0),
  Task_New(13, "SequenceCommand", "", "1", "EditVariable_1.nValue = 3", "1", "SequenceCommand_SetCommand(SEQUENCECOMMAND_NEXT)"));
Task_New(2, "EditVariable", "", 0);
Task_New(20, "Container", "",
  Task_New(21, "SequenceCommand", "", "1", "EditVariable_2.nValue = EditVariable_2.nValue + 1", "1", "SequenceCommand_SetCommand(1)"));
)LVL";
    ASSERT_NE(LoadLevel("sequence.qsc", text), nullptr);
    std::vector<int32_t> steps;
    for (int32_t i = 0; i < 5; ++i) {
        Tick();
        steps.push_back(Int("EditVariable_1.nValue"));
    }
    // One command runs per tick. The non-command child is skipped, and the order wraps from 13 to
    // 11.
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 3, 1, 2}));
    // The second chain named a task that is no sequence command: stopped for good.
    EXPECT_EQ(Int("EditVariable_2.nValue"), 1);
    auto* driver = reinterpret_cast<SequenceCommand*>(Level_GetQTaskFromLevelQTaskID(21));
    // After naming a task that is not a sequence command, the chain stops; its first command's
    // isStopped is set and its single run left the value at 1.
    EXPECT_EQ(driver->isStopped, 1);
    // Outside a sequence run the function does nothing.
    Int("SequenceCommand_SetCommand(SEQUENCECOMMAND_STOP)");
    // SequenceCommand_SetCommand evaluated outside a sequence run leaves the chain's stop flag
    // untouched.
    EXPECT_EQ(reinterpret_cast<SequenceCommand*>(Level_GetQTaskFromLevelQTaskID(11))->isStopped, 0);
}

TEST_F(LevelLogicTest, ASequenceStepSetByIdAndAStopCommand) {
    // Tick 1: 11 sets the value to 1 and jumps straight to 13, so 12 never runs. Ticks 2 to 4: 13
    // adds 10 (11, 21, 31) until its IsNext "> 30" holds and it issues STOP.
    const std::string text = R"LVL(
Task_DeclareParameters("EditVariable", "Initial value", "Int32");
Task_DeclareParameters("SequenceCommand", "IsRun Expression", "VarString", "Run Expression", "VarString",
                       "IsNext Expression", "VarString", "Next Expression", "VarString");
Task_New(1, "EditVariable", "", 0);
Task_New(10, "Container", "",
  Task_New(11, "SequenceCommand", "", "1", "EditVariable_1.nValue = EditVariable_1.nValue + 1", "1", "SequenceCommand_SetCommand(13)"),
  Task_New(12, "SequenceCommand", "", "1", "EditVariable_1.nValue = 1000", "1", ""),
  Task_New(13, "SequenceCommand", "", "1", "EditVariable_1.nValue = EditVariable_1.nValue + 10", "EditVariable_1.nValue > 30", "SequenceCommand_SetCommand(SEQUENCECOMMAND_STOP)"));
)LVL";
    ASSERT_NE(LoadLevel("jump.qsc", text), nullptr);
    Tick(6);
    // Ticks 5 and 6 change nothing, because the chain is already stopped.
    EXPECT_EQ(Int("EditVariable_1.nValue"), 31) << "1, then 11, 21, 31 and stopped";
    EXPECT_EQ(reinterpret_cast<SequenceCommand*>(Level_GetQTaskFromLevelQTaskID(11))->isStopped, 1);
}

TEST_F(LevelLogicTest, ALevelScriptCountsStepsWithoutAScriptHandlerAsDone) {
    auto* script = reinterpret_cast<LevelScript*>(New(LevelScript_GetQTaskType(), 1));
    Tick(3);  // without children: nothing
    // Without children, the script never takes a current step.
    EXPECT_EQ(QReference_GetQTask(script->ptCurrent), nullptr);
    QTask* a = New(EditVariable_GetQTaskType(), 2, &script->tQTask);
    New(EditVariable_GetQTaskType(), 3, &script->tQTask);
    reinterpret_cast<EditVariable*>(a)->nValue = 5;
    Tick();
    // Neither child has a script handler, so each counts as done at once, and the script passes
    // both in a single tick.
    EXPECT_EQ(QReference_GetQTask(script->ptCurrent), nullptr) << "both steps finished in one tick";
}

QTask* g_lateTask = nullptr;
std::vector<int32_t> g_delayed;
// Records the level id of each delayed task as it runs. The first call queues g_lateTask, which is
// cleared first so it is queued only once.
void* DelayedRun(QTask* task) {
    g_delayed.push_back(Level_GetLevelQTaskIDFromQTask(task));
    if (g_lateTask) {
        QTask* late = g_lateTask;
        g_lateTask = nullptr;
        RunDelayed_DelayQTask(late);
    }
    return nullptr;
}

TEST_F(LevelLogicTest, DelayedRunsComeAfterTheBranchAndSkipDeletedTasks) {
    // The probe type adds no data beyond QTask and only handles the delayed-run event.
    const QTaskType type = QTask_NewQTaskType("DelayedProbe", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(type, RunDelayed_GetQTaskEvent(), DelayedRun);
    QTask* first = New(type, 1);
    QTask* gone = New(type, 2);
    QTask* late = New(type, 3);
    g_delayed.clear();
    // The free reference count is recorded first, to check that the queued runs give back every
    // reference they take.
    const uint32_t freeRefs = QTask_GetFreeQTaskRefs();
    RunDelayed_DelayQTask(first);
    RunDelayed_DelayQTask(gone);
    // Queueing the same task twice is not merged: it runs twice.
    RunDelayed_DelayQTask(first);
    // The deleted task stays queued but is skipped when the queue is drained.
    QTask_Delete(gone);
    g_lateTask = late;
    Tick();
    // The result is 1, 1, then 3: task 3 was queued from inside a delayed run and still runs in
    // the same tick, after the earlier entries.
    EXPECT_EQ(g_delayed, (std::vector<int32_t>{1, 1, 3}));
    EXPECT_EQ(QTask_GetFreeQTaskRefs(), freeRefs);
    Tick();
    EXPECT_EQ(g_delayed.size(), 3u) << "the queue is empty between ticks";
    QTask_Delete(first);
    QTask_Delete(late);
    QTask_DeleteQTaskType(type);
}

TEST_F(LevelLogicTest, TagItemsAreFoundByExactNameAndCreatedWithTheirDefaultOnce) {
    // LevelInfo is given id -1, so it is never bound and only serves as a parent for tag items.
    QTask* owner = New(LevelInfo_GetQTaskType(), -1);
    // With the third argument 0, the lookup creates nothing and returns 0 instead of the 90 that
    // was passed.
    EXPECT_EQ(TagItem_FindReal32Value(owner, "GEAR - Max angle", 0, 90.0f, 0, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(TagItem_FindFirst(owner), nullptr);
    // With creation on, the missing item is made with its default, 90. A later lookup with another
    // default, 45, gets the stored 90 back.
    EXPECT_EQ(TagItem_FindReal32Value(owner, "GEAR - Max angle", 1, 90.0f, 1, 0.0f, 180.0f), 90.0f);
    EXPECT_EQ(TagItem_FindReal32Value(owner, "GEAR - Max angle", 1, 45.0f, 0, 0.0f, 0.0f), 90.0f);
    int32_t children = 0;
    for (QTask* c = QTask_GetFirstChild(owner); c; c = QTask_GetNextSibling(c)) ++children;
    EXPECT_EQ(children, 1);

    EXPECT_EQ(TagItem_FindInt32Value(owner, "Fire", 1, 3, 0, 0, 0), 3);
    // Names match exactly, case included, so "fire" does not find "Fire".
    EXPECT_EQ(TagItem_Find(owner, "fire"), nullptr);
    // The 16-character string type keeps 15 characters plus the terminator.
    EXPECT_STREQ(TagItem_FindString16Value(owner, "Short", 1, "0123456789abcdefXYZ"), "0123456789abcde");
    EXPECT_STREQ(TagItem_FindString256Value(owner, "Long", 1, "text"), "text");
    EXPECT_EQ(TagItem_FindBool8Value(owner, "Flag", 1, 1), 1);
    // The push-button lookup returns 0 but still creates the item.
    EXPECT_EQ(TagItem_FindPushButtonValue(owner, "Do", 1), 0);
    EXPECT_NE(TagItem_Find(owner, "Do"), nullptr);
    const std::string longName(300, 'n');
    QTask* cut = TagItem_NewInt32(owner, longName.c_str(), 1);
    // A name longer than the buffer is cut to 255 characters.
    EXPECT_EQ(std::strlen(reinterpret_cast<TagItem*>(cut)->zName), 255u);

    int32_t found = 0;
    QTask_NewFn(owner, EditVariable_GetQTaskType(), nullptr);  // not a tag item: passed over
    // TagItem_FindNext searches from the task it is given, so the loop hands it the next sibling
    // to move past t. The count of 7 covers every item created above and skips the EditVariable.
    for (QTask* t = TagItem_FindFirst(owner); t; t = TagItem_FindNext(QTask_GetNextSibling(t))) ++found;
    EXPECT_EQ(found, 7);
    TagItem_DeleteAll(owner);
    EXPECT_EQ(TagItem_FindFirst(owner), nullptr);
    // TagItem_DeleteAll removes only the tag items, so the EditVariable child remains.
    EXPECT_NE(QTask_GetFirstChild(owner), nullptr);
}

std::vector<std::string> g_updates;
void* OnUpdateTagItem(QTask*, void* context) {
    // The event context is the announced tag item, so its name is recorded.
    g_updates.push_back(reinterpret_cast<TagItem*>(context)->zName);
    return nullptr;
}

TEST_F(LevelLogicTest, TagItemsAreWrittenWithTheirOwnerAndAnnouncedOnceAfterReading) {
    const QTaskType type = QTask_NewQTaskType("GearProbe", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    // The probe type is marked as saved, so the tag items under it are written with it.
    Level_SetQTaskTypeSaved(type);
    QTask_LinkQTaskEventHandlerFn(type, TagItem_GetUpdateTagItemQTaskEvent(), OnUpdateTagItem);
    // The holder is made without a parent, outside the test level, so the save covers only the
    // holder and its subtree.
    QTask* holder = QTask_NewFn(nullptr, LevelInfo_GetQTaskType(), nullptr);
    QTask* owner = QTask_NewFn(holder, type, nullptr);
    TagItem_NewReal32(owner, "GEAR - Bounce factor", 0.5f);
    ASSERT_EQ(Level_SaveQTask("gear.qsc", holder, 0, 0), 1);
    const std::string written = vaq2test::ReadFile(dir_.file("gear.qsc"));
    // The tag item is written as an unnumbered Task_New with its name and value in order.
    EXPECT_NE(written.find("Task_New(-1, \"TagItemReal32\", \"\", \"GEAR - Bounce factor\", 0.5)"), std::string::npos)
        << written;

    g_updates.clear();
    QTask* loaded = QTask_NewFn(nullptr, LevelInfo_GetQTaskType(), nullptr);
    ASSERT_NE(Level_LoadQTask(loaded, "gear.qsc", 0), nullptr);
    // Reading the file announces the tag item exactly once, after it is read.
    EXPECT_EQ(g_updates, (std::vector<std::string>{"GEAR - Bounce factor"}));
    // The loaded probe is the first child of the new LevelInfo, and it carries the copied tag
    // item.
    QTask* copy = QTask_GetFirstChild(loaded);
    EXPECT_EQ(TagItem_FindReal32Value(copy, "GEAR - Bounce factor", 0, 0.0f, 0, 0.0f, 0.0f), 0.5f);
    // Editing a value outside file reading announces it.
    Update(TagItem_Find(copy, "GEAR - Bounce factor"));
    // An Update outside file reading announces the item a second time.
    EXPECT_EQ(g_updates.size(), 2u);
    QTask_Delete(loaded);
    QTask_Delete(holder);
    QTask_DeleteQTaskType(type);
}

TEST_F(LevelLogicTest, SubLevelsBuildTheirChildrenFromTheirFile) {
    vaq2test::WriteFile(dir_.file("piece.qsc"), R"LVL(
Task_DeclareParameters("EditVariable", "Initial value", "Int32");
Task_New(-1, "EditVariable", "", 5);
Task_New(-1, "EditVariable", "", 6);
)LVL");
    ASSERT_EQ(Script_Compile("piece.qsc"), 1);
    // The outer file declares the edit variable's fields differently after the
    // sub-level: the nested file's declarations must not leak out.
    const std::string text = R"LVL(
Task_DeclareParameters("EditVariable", "Add", "VarString", "Initial value", "Int32");
Task_DeclareParameters("SubLevel", "Sublevel filename", "String256");
Task_New(1, "SubLevel", "", "piece.qsc");
Task_New(2, "SubLevel", "", "missing.qsc");
Task_New(3, "EditVariable", "", "1", 40);
)LVL";
    ASSERT_NE(LoadLevel("outer.qsc", text), nullptr);
    QTask* piece = Level_GetQTaskFromLevelQTaskID(1);
    ASSERT_NE(piece, nullptr);
    std::vector<int32_t> values;
    for (QTask* c = QTask_GetFirstChild(piece); c; c = QTask_GetNextSibling(c))
        values.push_back(reinterpret_cast<EditVariable*>(c)->nValue);
    EXPECT_EQ(values, (std::vector<int32_t>{5, 6}));
    // A sub-level whose file is missing is still created, but it has no children.
    EXPECT_EQ(QTask_GetFirstChild(Level_GetQTaskFromLevelQTaskID(2)), nullptr);
    EXPECT_EQ(Int("EditVariable_3.nValue"), 40);
    Tick();
    EXPECT_EQ(Int("EditVariable_3.nValue"), 41);
    // The level file holds the sub-levels but none of their children.
    ASSERT_EQ(Level_SaveQTask("saved.qsc", dynamic, 0, 0), 1);
    const std::string saved = vaq2test::ReadFile(dir_.file("saved.qsc"));
    // The children built from piece.qsc are not written: no "5," argument appears, while both
    // sub-levels, even the missing file, keep their filenames.
    EXPECT_EQ(saved.find("5, \""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"missing.qsc\""), std::string::npos) << saved;
}

TEST_F(LevelLogicTest, ASubLevelNamingItselfStopsAtTheNestingBound) {
    vaq2test::WriteFile(dir_.file("self.qsc"), R"LVL(
Task_DeclareParameters("SubLevel", "Sublevel filename", "String256");
Task_New(-1, "SubLevel", "", "self.qsc");
)LVL");
    ASSERT_EQ(Script_Compile("self.qsc"), 1);
    // The file names itself, so each sub-level reads the same file again until the nesting limit
    // stops it.
    ASSERT_NE(Level_LoadQTask(dynamic, "self.qsc", 0), nullptr);
    int32_t depth = 0;
    QTask* t = QTask_GetFirstChild(dynamic);
    // This follows first children downwards, counting one level for each nested sub-level.
    while (t) {
        ++depth;
        t = QTask_GetFirstChild(t);
    }
    EXPECT_EQ(depth, SUBLEVEL_MAX_DEPTH + 1) << "eight files read, the ninth sub-level left empty";
    ASSERT_FALSE(g_warnings.empty());
    // The last warning names the file that was refused at the nesting bound.
    EXPECT_NE(g_warnings.back().find("self.qsc"), std::string::npos);
}

}  // namespace
