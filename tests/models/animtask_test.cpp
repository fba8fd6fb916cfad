// Animation tasks, scale tasks and animated rigid objects: replaying command
// streams into a target, their text in task files and their save games.
#include "models/animtask.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sample_game_fixture.h"
#include "common/test_support.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "game/game.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/animrigiddyncubeobj.h"
#include "models/animscaleqtask.h"
#include "models/modelobj.h"
#include "script/script.h"
#include "world/world.h"

namespace {

using Channels = std::array<float, ANIMTASK_CHANNELS>;

// What the probe target received: the tick and the channels of each step.
std::vector<std::pair<int32_t, Channels>> g_updates;

// Handler for the update-anim-data event on the probe type. It copies all ANIMTASK_CHANNELS floats
// the step carries, with the step's tick, onto g_updates, so every step a task sends to the probe
// is kept in arrival order for Seen and Ticks to read.
void* ProbeUpdate(QTask*, void* context) {
    const auto* u = static_cast<const AnimDataUpdate*>(context);
    Channels c;
    std::memcpy(c.data(), u->pfChannels, sizeof c);
    g_updates.emplace_back(u->nTick, c);
    return nullptr;
}

// Replaces a Mem_Alloc'd text field with a fresh copy of text, terminator included; the old block
// is freed first, so a field set twice holds only the latest copy.
void SetText(char** field, const char* text) {
    if (*field) Mem_DeAlloc(*field);
    *field = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
    std::memcpy(*field, text, std::strlen(text) + 1);
}

// Fires the parameter list's update-internal-data event with a zero int as context. NewTask calls
// it after filling the table, and the tests treat it as the restart a load performs: it sends one
// step at tick 0 before any run.
void Update(QTask* task) {
    int32_t notLoading = 0;
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
}
// Each run event makes a running task send one step to its target and advance nTick by one.
void Tick(QTask* task, int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
}

// One table entry as the tests write it; NewTask narrows nChannel to int8_t when it copies it into
// an AnimCommand.
struct Command {
    int32_t nChannel;
    float fValue;
};

class AnimTaskTest : public vaq2test::ChainFixture {
protected:
    // Builds a level, its dynamic task and a probe task of a new type that records what it
    // receives. The probe is defined as level id kProbeID, so an animation task can reach it
    // through nTargetID.
    void SetUp() override {
        ChainFixture::SetUp();
        g_updates.clear();
        level = Level_New(nullptr);
        dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
        eProbe = QTask_NewQTaskType("AnimProbe", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eProbe, AnimQTask_GetUpdateAnimDataQTaskEvent(), ProbeUpdate);
        probe = QTask_NewFn(dynamic, eProbe, nullptr);
        Level_DefineQTaskID(kProbeID, probe);
    }
    // The level goes first and the probe type after it, the reverse of the order SetUp made them
    // in.
    void TearDown() override {
        QTask_Delete(level);
        QTask_DeleteQTaskType(eProbe);
        ChainFixture::TearDown();
    }
    // A task aimed at the probe with the commands, restarted as after a load.
    AnimTask* NewTask(const std::vector<Command>& commands, QTaskType type = QTASK_TYPE_UNDEFINED,
                      int32_t id = -1) {
        // Without a type argument the plain animation type is used; the scale test passes its own
        // type and still reaches the same AnimTask fields.
        QTask* task = QTask_NewFn(dynamic, type == QTASK_TYPE_UNDEFINED ? AnimQTask_GetQTaskType() : type, nullptr);
        AnimTask* a = AnimQTask_Get(task);
        // A non-negative id names the task in the level and registers its script symbols, which
        // the script test needs before it can read or write the task's fields by name.
        if (id >= 0) {
            Level_DefineQTaskID(id, task);
            QTask_TriggerQTaskEventNoContext(task, Level_GetRegisterLevelScriptSymbolsEvent());
        }
        a->nTargetID = kProbeID;
        // With no commands the table is left as creation made it, which the first test shows is a
        // single entry.
        if (!commands.empty()) {
            a->nCommands = static_cast<int32_t>(commands.size());
            for (size_t i = 0; i < commands.size(); ++i)
                a->atCommand[i] = AnimCommand{static_cast<int8_t>(commands[i].nChannel), {0, 0, 0}, commands[i].fValue};
        }
        // The restart comes last, after the target and table are set, so its step already goes to
        // the probe with the new commands applied.
        Update(task);
        return a;
    }
    // Channel c as the probe saw it in each step so far.
    std::vector<float> Seen(int32_t c) const {
        // Reads the shared g_updates, so callers clear it first when they want one task's steps
        // only.
        std::vector<float> out;
        for (const auto& u : g_updates) out.push_back(u.second[static_cast<size_t>(c)]);
        return out;
    }
    std::vector<int32_t> Ticks() const {
        std::vector<int32_t> out;
        for (const auto& u : g_updates) out.push_back(u.first);
        return out;
    }

    // The probe's level id; the scale test also uses it as an id that names no scale task.
    static constexpr int32_t kProbeID = 50;
    QTask* level = nullptr;
    QTask* dynamic = nullptr;
    QTask* probe = nullptr;
    QTaskType eProbe = QTASK_TYPE_UNDEFINED;
};

TEST_F(AnimTaskTest, ANewTaskSendsZeroChannelsWithItsCursorAtOne) {
    AnimTask* a = NewTask({});
    EXPECT_EQ(a->nCommands, 1);
    EXPECT_EQ(a->isRun, 1);
    EXPECT_EQ(a->nTick, 0);
    Tick(&a->tQTask, 3);
    // The restart step plus three runs make four steps. Both the restart and the first run report
    // tick 0, and nTick reads 3 after three runs, so a run sends its step before advancing the
    // tick.
    ASSERT_EQ(g_updates.size(), 4u);
    EXPECT_EQ(Ticks(), (std::vector<int32_t>{0, 0, 1, 2}));
    for (const auto& u : g_updates) {
        // With no commands, every channel below the cursor channel stays zero while the cursor
        // channel reads 1.
        for (int32_t c = 0; c < ANIMTASK_CURSOR_CHANNEL; ++c) EXPECT_EQ(u.second[static_cast<size_t>(c)], 0.0f) << c;
        EXPECT_EQ(u.second[ANIMTASK_CURSOR_CHANNEL], 1.0f);
    }
    EXPECT_EQ(a->nTick, 3);
}

// Channel 0 as the probe sees it from the restart on, tick by tick.
TEST_F(AnimTaskTest, ReplaysFollowTheirWaitsJumpsAndTableOrder) {
    struct Case {
        const char* zWhat;
        std::vector<Command> tCommands;
        int32_t nRuns;
        std::vector<float> tExpected;
    };
    // Codes 32 and 33 act as a wait and a jump, as the case texts say. In the first case the
    // restart step applies 5 and the wait of 2, the next step still shows 5, and the one after
    // applies 7, so the restart plus three runs read 5, 5, 7, 7. In the repeating case each wait
    // of 1 ends a step, so the steps alternate 1 and 2.
    const Case cases[] = {
        {"a wait of 2 delays the next command by two runs", {{0, 5}, {32, 2}, {0, 7}}, 3, {5, 5, 7, 7}},
        {"the later of two commands on a channel wins", {{0, 5}, {0, 6}, {32, 1}, {0, 1}, {0, 2}}, 2, {6, 2, 2}},
        {"a wait of 2.9 counts 2", {{0, 1}, {32, 2.9f}, {0, 2}}, 3, {1, 1, 2, 2}},
        {"a jump to -1 placed last repeats the table", {{0, 1}, {32, 1}, {0, 2}, {32, 1}, {33, -1}}, 5,
         {1, 2, 1, 2, 1, 2}},
        {"a negative wait stops the replay", {{0, 1}, {32, -1}, {0, 2}}, 3, {1, 1, 1, 1}},
        {"codes outside the block keep their place and do nothing", {{40, 9}, {-3, 9}, {0, 4}}, 1, {4, 4}},
        {"a jump past the table ends it", {{0, 1}, {33, 1e9f}, {0, 2}}, 2, {1, 1, 1}},
        {"a jump that is not a number ends it", {{0, 1}, {33, std::numeric_limits<float>::quiet_NaN()}, {0, 2}}, 2,
         {1, 1, 1}},
        {"a jump back without a wait ends the step, not the program", {{0, 1}, {0, 2}, {33, -1}}, 2, {2, 2, 2}},
    };
    // Each case starts from an empty record and deletes its task afterwards, since live animation
    // tasks add up and the sixty-fifth ends the process, as the death test shows.
    for (const Case& c : cases) {
        g_updates.clear();
        AnimTask* a = NewTask(c.tCommands);
        Tick(&a->tQTask, c.nRuns);
        EXPECT_EQ(Seen(0), c.tExpected) << c.zWhat;
        // nTick counts runs even when the replay has stopped or ended, as the negative-wait and
        // jump cases show.
        EXPECT_EQ(a->nTick, c.nRuns) << c.zWhat;
        QTask_Delete(&a->tQTask);
    }
}

TEST_F(AnimTaskTest, SeekingRestartsOrStepsForward) {
    AnimTask* a = NewTask({{0, 1}, {32, 1}, {0, 2}, {32, 1}, {0, 3}});
    a->afChannel[5] = 8.0f;  // not set by any command
    // Seeking to tick 0 restarts the replay, and the restart clears channel 5 even though no
    // command writes it.
    AnimQTask_SetIdealTime(&a->tQTask, 0);
    EXPECT_EQ(a->afChannel[5], 0.0f);
    // Seeking forward from 0 to 4 replays the table through its waits of 1, leaving channel 0 at
    // the last value it sets, 3.
    AnimQTask_SetIdealTime(&a->tQTask, 4);
    EXPECT_EQ(a->nTick, 4);
    EXPECT_EQ(a->afChannel[0], 3.0f);
    // Only the steps of the next seek are recorded. A seek back to 1 starts again from tick 0
    // rather than stepping backwards, so the probe sees tick 0 and then tick 1, and channel 0
    // reads 2.
    g_updates.clear();
    AnimQTask_SetIdealTime(&a->tQTask, 1);
    EXPECT_EQ(a->nTick, 1);
    EXPECT_EQ(a->afChannel[0], 2.0f);
    EXPECT_EQ(Ticks(), (std::vector<int32_t>{0, 1}));
}

TEST_F(AnimTaskTest, TheRunExpressionKeepsTheLowByteOfItsValue) {
    struct Case {
        const char* zSource;
        int8_t nRun;
    };
    // The run flag is the expression's value truncated to an integer and cut to its low byte: 256
    // gives 0, 257 gives 1 and 1.9 gives 1. A task whose flag is 0 ignores the run event, so it
    // sends only the restart step and its tick stays 0.
    const Case cases[] = {{"256", 0}, {"1.9", 1}, {"257", 1}, {"0", 0}, {"1e30", 0}};
    for (const Case& c : cases) {
        g_updates.clear();
        // Built by hand rather than through NewTask, whose restart would come before the run
        // source could be set.
        QTask* task = QTask_NewFn(dynamic, AnimQTask_GetQTaskType(), nullptr);
        AnimTask* a = AnimQTask_Get(task);
        a->nTargetID = kProbeID;
        // The source has to be in place before Update, which is where it is read.
        SetText(&a->tRun.zSource, c.zSource);
        Update(task);
        Tick(task);
        EXPECT_EQ(a->isRun, c.nRun) << c.zSource;
        EXPECT_EQ(a->nTick, c.nRun ? 1 : 0) << c.zSource;
        EXPECT_EQ(g_updates.size(), c.nRun ? 2u : 1u) << c.zSource;
        QTask_Delete(task);
    }
}

TEST_F(AnimTaskTest, ScriptsReadAndWriteTheRunFlagAndTick) {
    AnimTask* a = NewTask({}, QTASK_TYPE_UNDEFINED, 7);
    char name[LEVEL_UNIQUE_NAME_SIZE];
    // The unique name returned for the task is the prefix scripts use for its fields.
    const std::string unique = Level_GetUniqueQTaskNameFromTask(name, &a->tQTask);
    Tick(&a->tQTask, 2);
    EXPECT_EQ(Script_ParseLineInt32((unique + ".nTick").c_str()), 2);
    // Clearing the run flag from a script makes the next two runs do nothing, so nTick stays at 2.
    Script_ParseLineInt32((unique + ".isRun = 0").c_str());
    Tick(&a->tQTask, 2);
    EXPECT_EQ(a->nTick, 2);
    // Removing the script symbols clears the registration flag that NewTask's register event set.
    QTask_TriggerQTaskEventNoContext(&a->tQTask, Level_GetRemoveLevelScriptSymbolsEvent());
    EXPECT_EQ(a->isSymbolsRegistered, 0);
}

// Prints the task's AnimData parameter into a buffer of the given capacity, filled beforehand with
// '#'. The count the print event returns must equal the length of the terminated text it leaves.
std::string Print(AnimTask* a, int32_t capacity = 4096) {
    std::vector<char> text(static_cast<size_t>(capacity), '#');
    ParameterPrintContext p{nullptr, 1, text.data(), capacity, 0};
    const int32_t n = ParameterList_TriggerParameterEvent(a, AnimQTask_GetParameterType(),
                                                          ParameterList_GetPrintParameterEvent(), &p);
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(text.data())));
    return text.data();
}

// Parses the arguments of a script call: the number of arguments consumed.
AnimTask* g_parsed = nullptr;
// The parse event writes into g_parsed from argument 0 and leaves in nArgument how many arguments
// it used. The count event, given no task, must report the same number for the same list. The
// script value returns that number, which Script_ParseLineInt32 then gives back to the test.
ScriptValue ParseCall(ScriptContext, ScriptArgs* args) {
    ParameterParseContext p{0, args, "", 0, nullptr};
    ParameterList_TriggerParameterEvent(g_parsed, AnimQTask_GetParameterType(),
                                        ParameterList_GetParseParameterEvent(), &p);
    ParameterCountContext count{1, 0, args, "", 0, nullptr};
    ParameterList_TriggerParameterEvent(nullptr, AnimQTask_GetParameterType(),
                                        ParameterList_GetNumberOfArgumentsParameterEvent(), &count);
    EXPECT_EQ(count.nCount, p.nArgument);
    return ScriptValue{p.nArgument, static_cast<double>(p.nArgument), ""};
}

TEST_F(AnimTaskTest, AnimDataIsReadAndWrittenAsCountAndPairs) {
    AnimTask* a = NewTask({{0, 4096}, {32, 30}, {0, 0}});
    // The text is the command count followed by each channel and value pair, with four decimals
    // for each value.
    EXPECT_EQ(Print(a), "3, 0, 4096.0000, 32, 30.0000, 0, 0.0000");
    Script_RegisterFunction("ParseAnimData", ParseCall, 0, -1);
    g_parsed = a;

    // A count of 0 uses one argument and ignores the 99 after it.
    EXPECT_EQ(Script_ParseLineInt32("ParseAnimData(0, 99)"), 1);
    EXPECT_EQ(a->nCommands, 0);
    EXPECT_EQ(a->atCommand[1].fValue, 30.0f);  // the table stays as it was
    EXPECT_EQ(Print(a), "0");

    // Seven arguments: the count 3 and three pairs. 0.00004 prints as 0.0000 at four decimals, the
    // wait 2.9 is stored as 2, and channel 290 keeps only its low byte, 34.
    EXPECT_EQ(Script_ParseLineInt32("ParseAnimData(3, 0, 0.00004, 32, 2.9, 290, -7.5, 5)"), 7);
    EXPECT_EQ(a->nCommands, 3);
    EXPECT_EQ(a->atCommand[1].fValue, 2.0f);  // a wait is truncated
    EXPECT_EQ(a->atCommand[2].nChannel, 34);  // the low byte of 290
    EXPECT_EQ(Print(a), "3, 0, 0.0000, 32, 2.0000, 34, -7.5000");

    // More commands than the table holds: the first ones are kept and every
    // argument of the value is consumed.
    EXPECT_EQ(Script_ParseLineInt32("ParseAnimData(20000, 1, 2.5)"), 40001);
    // The consumed number is one plus two per command, 1 + 2 × 20000 = 40001, although the table
    // keeps only ANIMTASK_MAX_COMMANDS entries, starting with the first pair.
    EXPECT_EQ(a->nCommands, ANIMTASK_MAX_COMMANDS);
    EXPECT_EQ(a->atCommand[0].nChannel, 1);
    // With the largest int32_t count the reported number is the count itself, not one plus twice
    // it.
    EXPECT_EQ(Script_ParseLineInt32("ParseAnimData(2147483647)"), std::numeric_limits<int32_t>::max());
    // A negative count uses only its own argument and leaves the table empty.
    EXPECT_EQ(Script_ParseLineInt32("ParseAnimData(-4, 1, 1)"), 1);
    EXPECT_EQ(a->nCommands, 0);
    Script_RemoveSymbol("ParseAnimData");

    // A print buffer too small is filled and terminated, never overrun.
    a->nCommands = 3;
    // Capacity 12 leaves room for eleven characters and the terminator, so the text is cut after
    // "0.000" and the returned count is 11.
    EXPECT_EQ(Print(a, 12), "3, 0, 0.000");
}

TEST_F(AnimTaskTest, ATaskFileLoadsItAndWritesItBackTheSame) {
    // Task_New lists its values in the order Task_DeclareParameters named the parameters, ending
    // with the AnimData count of 3 and its three pairs; the target value 50 is kProbeID.
    const std::string file =
        "Task_DeclareParameters(\"AnimTask\", \"Position\", \"ObjectPos\", \"Orientation\", \"Real32x9\", "
        "\"TargetID\", \"Int32\", \"Run\", \"VarString\", \"Initial run\", \"bool8\", \"AnimData\", \"AnimData\");\r\n"
        "Task_New(9, \"AnimTask\", \"\", 1, 2, 3, 0, 0, 0, 50, \"\", 1, 3, 0, 4096.0000, 32, 30.0000, 0, 0.0000);\r\n";
    vaq2test::WriteFile(dir_.file("anim.qsc"), file);
    QTask* task = Level_LoadQTask(dynamic, "anim.qsc", 0);
    ASSERT_NE(task, nullptr);
    AnimTask* a = AnimQTask_Get(task);
    EXPECT_EQ(a->nCommands, 3);
    EXPECT_EQ(a->nTargetID, kProbeID);
    // After the load the tick is 0 and channel 0 already holds 4096, the value the first command
    // sets, so loading restarts the replay.
    EXPECT_EQ(a->nTick, 0);
    EXPECT_EQ(a->afChannel[0], 4096.0f);
    // Saving writes the table back in the same count-and-pairs text it was read from.
    ASSERT_EQ(Level_SaveQTask("saved.qsc", task, 1, 0), 1);
    const std::string saved = vaq2test::ReadFile(dir_.file("saved.qsc"));
    EXPECT_NE(saved.find("3, 0, 4096.0000, 32, 30.0000, 0, 0.0000"), std::string::npos) << saved;
}

TEST_F(AnimTaskTest, ASaveGameKeepsTheTickAndEveryChannel) {
    AnimTask* a = NewTask({{0, 1}, {32, 5}, {0, 2}}, QTASK_TYPE_UNDEFINED, 12);
    Tick(&a->tQTask, 3);
    Serialize_Serialize("save.qsc", dynamic);
    const std::string first = vaq2test::ReadFile(dir_.file("save.qsc"));
    ASSERT_NE(first.find("\"AnimTask\""), std::string::npos) << first;

    // Seeking to tick 0 changes the task between the save and the load, so the checks below pass
    // only if the file brings the saved state back.
    AnimQTask_SetIdealTime(&a->tQTask, 0);
    Serialize_DeSerialize("save.qsc", dynamic);
    EXPECT_EQ(a->nTick, 3);
    EXPECT_EQ(a->afChannel[ANIMTASK_WAIT_CHANNEL], 2.0f);
    EXPECT_EQ(a->afChannel[ANIMTASK_CURSOR_CHANNEL], 1.0f);
    // Saving again right after the load must reproduce the first file byte for byte.
    Serialize_Serialize("save.qsc", dynamic);
    EXPECT_EQ(vaq2test::ReadFile(dir_.file("save.qsc")), first);
    // The replay resumes where it was saved.
    g_updates.clear();
    Tick(&a->tQTask, 2);
    // After the load the next two steps send 1 and then 2, the same values this table gives three
    // runs into its replay.
    EXPECT_EQ(Seen(0), (std::vector<float>{1, 2}));
}

TEST_F(AnimTaskTest, AKeyframeIsTheTaskBlockFollowedByItsTargets) {
    // The box is a rigid animated object under level id 60 at (1, 2, 3); once the task targets 60,
    // its keyframe carries the box's block as well as its own.
    QTask* box = QTask_NewFn(dynamic, AnimRigidDynCubeObj_GetQTaskType(), nullptr);
    Level_DefineQTaskID(60, box);
    ModelObj_Get(box)->tDynCubeObj.tQObj.vPosition = {1, 2, 3};
    AnimTask* a = NewTask({{0, 1}, {32, 5}});
    a->nTargetID = 60;
    int32_t size = 0;
    QTask_TriggerQTaskEvent(&a->tQTask, AnimQTask_GetGetKeyframeSizeQTaskEvent(), &size);
    EXPECT_EQ(size, ANIMTASK_KEYFRAME_SIZE + ANIMRIGID_KEYFRAME_SIZE);
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    Real64x3 where{};
    // Saving copies the task's channels and the box's state into the buffer and reports the box's
    // position through the third pointer, whose z of 3 is checked below.
    AnimKeyframeSave save{buffer.data(), nullptr, &where, nullptr, nullptr};
    a->afChannel[7] = 3.5f;
    QTask_TriggerQTaskEvent(&a->tQTask, AnimQTask_GetSaveKeyframeQTaskEvent(), &save);
    EXPECT_EQ(where.z, 3.0);

    // Both the channel and the box are changed after the save, so the restore has to bring each
    // one back.
    a->afChannel[7] = 0.0f;
    ModelObj_Get(box)->tDynCubeObj.tQObj.vPosition = {9, 9, 9};
    // The restore reads the same buffer but takes its tick, 40, from the request.
    AnimKeyframeRestore restore{buffer.data(), 40};
    QTask_TriggerQTaskEvent(&a->tQTask, AnimQTask_GetRestoreKeyframeQTaskEvent(), &restore);
    EXPECT_EQ(a->afChannel[7], 3.5f);
    EXPECT_EQ(a->nTick, 40);
    EXPECT_EQ(ModelObj_Get(box)->tDynCubeObj.tQObj.vPosition.y, 2.0);
}

TEST_F(AnimTaskTest, AScaleTaskTakesTheTenthsItsScaleHolds) {
    struct Case {
        float fScale;
        std::vector<int32_t> tSteps;
    };
    // A scale s gives about 10 × s steps a run. 0.25 gives 2.5, sent as 2 and 3 in turn as the
    // half carries over; 0.1 gives one step; 1e30 is held at 1000; NaN gives none. At 1.0 the
    // first run sends 9 and later runs send 10.
    const Case cases[] = {
        {1.0f, {9, 10, 10, 10}},
        {0.25f, {2, 3, 2, 3}},
        {0.1f, {1, 1, 1}},
        {1e30f, {1000, 1000}},
        {std::numeric_limits<float>::quiet_NaN(), {0, 0}},
    };
    for (const Case& c : cases) {
        AnimTask* a = NewTask({}, AnimScaleQTask_GetQTaskType(), 30);
        // The scale task's own fields are reached through the AnimTask pointer that NewTask
        // returns.
        reinterpret_cast<AnimScaleTask*>(a)->fScale = c.fScale;
        std::vector<int32_t> steps;
        for (size_t i = 0; i < c.tSteps.size(); ++i) {
            g_updates.clear();
            Tick(&a->tQTask);
            // A scale task whose tick stays 0 restarts with one step.
            steps.push_back(a->nTick == 0 ? 0 : static_cast<int32_t>(g_updates.size()));
        }
        EXPECT_EQ(steps, c.tSteps) << c.fScale;
        if (!std::isnan(c.fScale)) {
            // The scale is read back by level id 30; the NaN case is skipped because NaN never
            // compares equal.
            EXPECT_EQ(AnimScaleQTask_GetScale(30), c.fScale);
        }
        QTask_Delete(&a->tQTask);
    }
    // Only a scale task answers to its id.
    EXPECT_EQ(AnimScaleQTask_GetScale(kProbeID), 0.0f);
    AnimScaleQTask_SetScale(kProbeID, 2.0f);
}

// ---- Animated rigid objects ----

class AnimRigidTest : public AnimTaskTest {
protected:
    // Boxes are made under the dynamic task, and a negative id leaves a box without a level id.
    // The start position is where the restart step puts the box back.
    QTask* NewBox(int32_t id, Real64x3 start) {
        QTask* box = QTask_NewFn(dynamic, AnimRigidDynCubeObj_GetQTaskType(), nullptr);
        if (id >= 0) Level_DefineQTaskID(id, box);
        AnimRigidDynCubeObj_Get(box)->vStartPosition = start;
        return box;
    }
    // Sends one step straight to the box, as an animation task would. The box writes back into the
    // channels, so they are passed by reference and read afterwards.
    void Step(QTask* box, int32_t tick, Channels& c) {
        AnimDataUpdate u{tick, c.data()};
        QTask_TriggerQTaskEvent(box, AnimQTask_GetUpdateAnimDataQTaskEvent(), &u);
    }
    static const Real64x3& At(QTask* box) { return ModelObj_Get(box)->tDynCubeObj.tQObj.vPosition; }
};

TEST_F(AnimRigidTest, TheRestartStepReturnsToTheStartAndAppliesTheStepsValues) {
    QTask* box = NewBox(-1, {100, 200, 300});
    Channels c{};
    c[3] = 1024.0f;  // one unit a step along world x
    c[6] = 512.0f;   // the acceleration adds after the move
    // A step at tick 0 is the restart. The box goes back to (100, 200, 300) and moves 1024 / 1024
    // = 1 along x, channel 0 is written with 1, and the velocity channel gains the 512
    // acceleration: 1024 + 512 = 1536.
    Step(box, 0, c);
    EXPECT_EQ(At(box).x, 101.0);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[3], 1536.0f);
    // The next step moves by the new velocity, 1536 / 1024 = 1.5, to 102.5.
    Step(box, 1, c);
    EXPECT_EQ(At(box).x, 102.5);
}

TEST_F(AnimRigidTest, ATurnRateOfFourMillionTurnsPiAStep) {
    QTask* box = NewBox(-1, {0, 0, 0});
    Channels c{};
    // 4096 × 1024 per step turns the box by pi about its x axis: m00 stays 1 while m11 and m22
    // become -1, and a second step completes the turn.
    c[15] = 4096.0f * 1024.0f;
    Step(box, 0, c);
    const Real32x9& m = ModelObj_Get(box)->mOrientation;
    EXPECT_NEAR(m.m00, 1.0f, 1e-6);
    EXPECT_NEAR(m.m11, -1.0f, 1e-6);
    EXPECT_NEAR(m.m22, -1.0f, 1e-6);
    Step(box, 1, c);
    EXPECT_NEAR(ModelObj_Get(box)->mOrientation.m11, 1.0f, 1e-6);
    // Object-axis velocity follows the turned object.
    c[15] = 0.0f;
    c[9] = 1024.0f;
    // The box is turned a quarter about z by hand, so its own x axis points along world y, and
    // 1024 on channel 9 moves it one unit in y and none in x.
    Real32x9_CreateGamma(&ModelObj_Get(box)->mOrientation, REAL32_PI_HALF);
    const Real64x3 before = At(box);
    Step(box, 2, c);
    EXPECT_NEAR(At(box).x - before.x, 0.0, 1e-6);
    EXPECT_NEAR(At(box).y - before.y, 1.0, 1e-6);
}

TEST_F(AnimRigidTest, AParentCarriesTheObjectInItsFrame) {
    QTask* parent = NewBox(70, {1000, 0, 0});
    Real32x9_CreateGamma(&ModelObj_Get(parent)->mOrientation, REAL32_PI_HALF);
    ModelObj_Get(parent)->tDynCubeObj.tQObj.vPosition = {1000, 0, 0};
    QTask* box = NewBox(-1, {0, 0, 0});
    struct Case {
        const char* zWhat;
        float fParent;
        Real64x3 tExpected;
    };
    // Velocity 1024 along x: one unit a step in the parent's frame.
    const Case cases[] = {
        {"parented", 70.0f, {1000, 1, 0}},
        {"0.9 truncates to no parent", 0.9f, {1, 0, 0}},
        {"an id naming no task", 71.0f, {1, 0, 0}},
        {"an id naming no rigid object", static_cast<float>(kProbeID), {1, 0, 0}},
    };
    // Each case steps at tick 0, the restart, so the box starts over from (0, 0, 0) and the cases
    // do not add up. With the parent turned a quarter about z, one unit along the parent's x lands
    // at (1000, 1, 0); a parent value naming no rigid object leaves the move in world axes, at (1,
    // 0, 0).
    for (const Case& k : cases) {
        Channels c{};
        c[3] = 1024.0f;
        c[ANIMRIGID_PARENT_CHANNEL] = k.fParent;
        Step(box, 0, c);
        EXPECT_NEAR(At(box).x, k.tExpected.x, 1e-3) << k.zWhat;
        EXPECT_NEAR(At(box).y, k.tExpected.y, 1e-3) << k.zWhat;
    }
}

TEST_F(AnimRigidTest, OrientationsAreRenormalisedAfterAThousandSteps) {
    // Channel 17 turns the box on each of 1200 steps. Its animated orientation's operation counter
    // must end below 1000 and must have fallen to 1 or less at some step, so the counter is reset
    // along the way rather than growing with every step.
    QTask* parent = NewBox(70, {0, 0, 0});
    QTask* box = NewBox(-1, {0, 0, 0});
    Channels c{};
    c[17] = 1000.0f;
    c[ANIMRIGID_PARENT_CHANNEL] = 70.0f;
    int32_t lowest = 1 << 30;
    for (int32_t t = 0; t < 1200; ++t) {
        Step(box, t, c);
        lowest = std::min(lowest, AnimRigidDynCubeObj_Get(box)->mAnimOrientation.nOperations);
    }
    EXPECT_LT(AnimRigidDynCubeObj_Get(box)->mAnimOrientation.nOperations, 1000);
    EXPECT_LE(lowest, 1);
    (void)parent;
}

TEST_F(AnimRigidTest, ChannelDescriptionsCoverTheFirstTwentyTwoChannels) {
    QTask* box = NewBox(-1, {0, 0, 0});
    // Indices -1 and 22 lie outside the described range of 0 to 21, while 0, 17 and 21 lie inside
    // it.
    for (int32_t i : {-1, 0, 17, 21, 22}) {
        AnimChannelQuery q{i, nullptr};
        QTask_TriggerQTaskEvent(box, AnimQTask_GetGetChannelDescriptionQTaskEvent(), &q);
        EXPECT_EQ(q.ptDescription != nullptr, i >= 0 && i <= 21) << i;
    }
    AnimChannelQuery q{17, nullptr};
    QTask_TriggerQTaskEvent(box, AnimQTask_GetGetChannelDescriptionQTaskEvent(), &q);
    EXPECT_STREQ(q.ptDescription->zName, "dGamma");
    EXPECT_EQ(q.ptDescription->fMaximum, std::numeric_limits<float>::max());
}

using AnimTaskDeathTest = AnimTaskTest;

TEST_F(AnimTaskDeathTest, ASixtyFifthAnimationTaskIsFatal) {
    // None of the tasks is deleted, so all 65 are alive at once; the process must exit with code 1
    // and print that message.
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i < 65; ++i) QTask_NewFn(dynamic, AnimQTask_GetQTaskType(), nullptr);
        },
        testing::ExitedWithCode(1), "QTaskList is full");
}

// ---- The sample mission ----

using AnimSampleTest = vaq2test::SampleGameFixture;

TEST_F(AnimSampleTest, TheSampleBoxTurnsOnceEveryFourSeconds) {
    ASSERT_NE(GameState_GetGame(), nullptr);
    QTask* box = Level_GetQTaskFromLevelQTaskID(2);
    QTask* task = Level_GetQTaskFromLevelQTaskID(3);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(box->nType, AnimRigidDynCubeObj_GetQTaskType());
    EXPECT_TRUE(DynCubeObj_IsRegistered(box));
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(box), "mp01box");
    // Seeking the sample task to 0 restarts it, and its restart step is the first of the 60 steps.
    // With the 59 runs after it the box has gone half a turn, and 60 more runs bring it to a whole
    // turn.
    AnimQTask_SetIdealTime(task, 0);
    const Real32x9 start = ModelObj_Get(box)->mOrientation;
    Tick(Level_GetDynamicQTask(), 59);
    // Half a turn after 60 steps, a whole turn after 120.
    EXPECT_NEAR(ModelObj_Get(box)->mOrientation.m00, -start.m00, 1e-3);
    Tick(Level_GetDynamicQTask(), 60);
    EXPECT_NEAR(ModelObj_Get(box)->mOrientation.m00, start.m00, 1e-3);
    EXPECT_NEAR(ModelObj_Get(box)->tDynCubeObj.tQObj.vPosition.x, 40960.0, 1e-6);
}

}  // namespace
