// Patrol paths: the registry by level id, command editing, and the walker's
// binding and stepping with its wrap-around and END rules.
#include "ai/patrolpath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/patrolpathcommand.h"
#include "common/chain_fixture.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "level/level.h"
#include "level/parameterlist.h"

namespace {

// Short names for the two commands the step tables use.
constexpr int32_t END = PATROLPATHCOMMAND_END;
constexpr int32_t WALK = PATROLPATHCOMMAND_WALKTO;

// Global because OnWarning is handed over as a plain function pointer.
std::vector<std::string> g_warnings;
void OnWarning(const char* text) { g_warnings.emplace_back(text); }

class PatrolPathTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        g_warnings.clear();
        // Every test collects warnings from its set-up onward; TearDown removes the handler.
        LDebug_SetWarning(OnWarning);
    }
    void TearDown() override {
        // The walker is released before the paths it may refer to are deleted.
        PatrolPath_ReleasePatrolPathWalker(&walker_);
        for (QTask* t : tasks_) QTask_Delete(t);
        LDebug_SetWarning(nullptr);
        ChainFixture::TearDown();
    }
    QTask* Command(QTask* path, int32_t command, int32_t parameter) {
        QTask* c = QTask_NewFn(path, PatrolPathCommand_GetQTaskType(), nullptr);
        auto* record = reinterpret_cast<PatrolPathCommand*>(c);
        record->eCommand = command;
        record->nParameter = parameter;
        // The update pass takes in the edited command and parameter, as an editor change would.
        QTask_TriggerQTaskEvent(c, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        return c;
    }
    // A path of level id `id` as a level file makes it: its commands (each
    // WALKTO its own position unless END), then the after-load pass.
    QTask* Path(int32_t id, const std::vector<int32_t>& commands) {
        // Paths have no parent and are deleted through tasks_ in TearDown.
        QTask* path = QTask_NewFn(nullptr, PatrolPath_GetQTaskType(), nullptr);
        tasks_.push_back(path);
        // The level id is defined before the update, because a path is registered only once its id
        // is known.
        Level_DefineQTaskID(id, path);
        QTask_TriggerQTaskEvent(path, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        // Each command's parameter is its index, so Current() reports a position: 0, 1, 2 for a
        // three-command path.
        for (size_t i = 0; i < commands.size(); ++i) Command(path, commands[i], int32_t(i));
        // The after-load pass is where an END that follows an END raises its warning.
        QTask_TriggerQTaskEventNoContext(path, Level_GetUpdateInternalDataAfterLoadEvent());
        return path;
    }
    // The position of the walker's current command in its path; -1 for none.
    int32_t Current() const {
        const QTask* c = PatrolPath_GetCurrentCommand(&walker_);
        // Reads the parameter Command() stored, so it works only on paths built by Path().
        return c ? PatrolPathCommand_GetParameter(c) : -1;
    }

    PatrolPathWalker walker_{};
    std::vector<QTask*> tasks_;
};

// Each row binds a walker at nIndex, then steps once per remaining entry of aVisits and compares
// the positions.
TEST_F(PatrolPathTest, WalkersStepThroughTheirCommands) {
    const int32_t A = WALK, B = WALK, C = WALK;
    const struct {
        const char* zName;
        std::vector<int32_t> aCommands;
        int32_t nIndex;
        std::vector<int32_t> aVisits;  // the current position after binding and after each step
        size_t nWarnings;
    } cases[] = {
        {"without an END it cycles", {A, B, C}, 0, {0, 1, 2, 0, 1, 2, 0}, 0},
        {"an END at the end is stood on", {A, B, END}, 0, {0, 1, 2, 2, 2}, 0},
        {"commands after an END run once", {A, END, B, C}, 0, {0, 2, 3, 3, 3}, 0},
        {"a leading END is passed from the second round", {END, A, B}, 0, {1, 2, 1, 2, 2, 2}, 0},
        {"two ENDs keep the walker on the first", {A, END, END}, 0, {0, 1, 1, 1}, 1},
        {"bound on an END it starts after it, unrecorded", {A, END, B}, 1, {2, 0, 2, 2}, 0},
        {"bound past an END it keeps it", {A, END, B}, 2, {2, 2}, 0},
        {"a negative index starts on the first", {A, B}, -3, {0, 1, 0}, 0},
    };
    // Ids start at 301 and each case gets its own path, so no case binds to an earlier one.
    int32_t id = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zName);
        g_warnings.clear();
        Path(++id, c.aCommands);
        EXPECT_EQ(g_warnings.size(), c.nWarnings);
        if (c.nWarnings) {
            EXPECT_NE(g_warnings[0].find("Patrol path " + std::to_string(id) + ": END command following END command"),
                      std::string::npos)
                << g_warnings[0];
        }
        // Binding happens after the warning check, so binding itself must add no warnings.
        PatrolPath_InitPatrolPath(&walker_, id, c.nIndex);
        ASSERT_NE(QReference_GetQTask(walker_.ptPatrolPath), nullptr);
        std::vector<int32_t> visits{Current()};
        for (size_t step = 1; step < c.aVisits.size(); ++step) {
            const QTask* next = PatrolPath_StepPatrolPathForward(&walker_);
            // A step's return value and the walker's current command name the same position; both
            // are -1 when nothing is returned.
            EXPECT_EQ(next ? PatrolPathCommand_GetParameter(next) : -1, next ? Current() : -1);
            visits.push_back(Current());
        }
        EXPECT_EQ(visits, c.aVisits);
    }
}

TEST_F(PatrolPathTest, BindingRecordsOnlyTheEndsItMovesPast) {
    Path(7, {WALK, END, WALK});
    // Bound past the END at 1, the walker records it; bound on it, the walker starts at 2 without
    // recording it.
    for (const auto& [index, recorded] : {std::pair{2, true}, std::pair{1, false}}) {
        PatrolPath_InitPatrolPath(&walker_, 7, index);
        EXPECT_EQ(Current(), 2) << index;
        const QTask* end = QReference_GetQTask(walker_.ptLastEndCommand);
        EXPECT_EQ(end != nullptr, recorded) << index;
        if (end) {
            EXPECT_EQ(PatrolPathCommand_GetParameter(end), 1);
        }
        // Binding also resets the walker's pose, timer and every saved id, whatever the index.
        EXPECT_EQ(walker_.isWalking, 1);
        EXPECT_EQ(walker_.isCrouched, 0);
        EXPECT_EQ(walker_.nCommandTimer, -1);
        EXPECT_EQ(walker_.nSavedPatrolPathID, -1);
        EXPECT_EQ(walker_.nSavedCurrentCommandID, -1);
        EXPECT_EQ(walker_.nSavedLastEndCommandID, -1);
    }
}

TEST_F(PatrolPathTest, PathsThatCannotBeWalkedLeaveTheWalkerUnbound) {
    Path(8, {WALK, WALK, WALK});
    Path(9, {});
    const struct {
        int32_t nPath;
        int32_t nIndex;
    } cases[] = {{404, 0}, {9, 0}, {8, 7}, {8, 3}};
    for (const auto& c : cases) {
        // Each case first binds to a good path, so an unbound result shows that the bad binding
        // cleared it.
        PatrolPath_InitPatrolPath(&walker_, 8, 0);
        ASSERT_NE(QReference_GetQTask(walker_.ptPatrolPath), nullptr);
        PatrolPath_InitPatrolPath(&walker_, c.nPath, c.nIndex);
        EXPECT_EQ(QReference_GetQTask(walker_.ptPatrolPath), nullptr) << c.nPath << " at " << c.nIndex;
        // An unbound walker yields null for both the next command and a step.
        EXPECT_EQ(PatrolPath_GetNextCommand(&walker_), nullptr);
        EXPECT_EQ(PatrolPath_StepPatrolPathForward(&walker_), nullptr);
    }
}

TEST_F(PatrolPathTest, TheRegistryFindsPathsByLevelIdOnce) {
    EXPECT_EQ(PatrolPath_GetPatrolPathQTaskFromID(11), nullptr);
    // Before its level id is known a path is not registered.
    QTask* early = QTask_NewFn(nullptr, PatrolPath_GetQTaskType(), nullptr);
    tasks_.push_back(early);
    // Updating before any level id exists adds nothing to the list.
    QTask_TriggerQTaskEvent(early, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    EXPECT_EQ(List_Length(&PatrolPath_tPatrolPathList), 0);
    QTask* a = Path(11, {WALK, WALK});
    QTask* b = Path(12, {WALK});
    EXPECT_EQ(PatrolPath_GetPatrolPathQTaskFromID(11), a);
    EXPECT_EQ(PatrolPath_GetPatrolPathQTaskFromID(12), b);
    EXPECT_EQ(PatrolPath_GetPatrolPathLength(a), 2);
    // Updating again moves the path to the end of the list, not twice into it.
    QTask_TriggerQTaskEvent(a, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    EXPECT_EQ(List_Length(&PatrolPath_tPatrolPathList), 2);
    EXPECT_EQ(List_Last(&PatrolPath_tPatrolPathList), &reinterpret_cast<PatrolPath*>(a)->tNode);
    // A deleted path leaves the registry.
    tasks_.erase(tasks_.begin() + 1);
    QTask_Delete(a);
    // Deleting a unregisters it, while b stays findable.
    EXPECT_EQ(PatrolPath_GetPatrolPathQTaskFromID(11), nullptr);
    EXPECT_EQ(PatrolPath_GetPatrolPathQTaskFromID(12), b);
}

TEST_F(PatrolPathTest, EditedCommandsGetTheirNotes) {
    QTask* path = Path(13, {});
    const struct {
        int32_t nCommand;
        int32_t nParameter;
        const char* zText;
        int32_t nStored;
        const char* zNote;
    } cases[] = {
        {12, 5, "", PATROLPATHCOMMAND_NONE, "No command entered"},
        {-2, 5, "", PATROLPATHCOMMAND_NONE, "No command entered"},
        {PATROLPATHCOMMAND_DELAY, 45, "", PATROLPATHCOMMAND_DELAY, "Delays the script execution for 45 ticks"},
        {PATROLPATHCOMMAND_WALKTO, 3, "", PATROLPATHCOMMAND_WALKTO, "Walks to node id 3"},
        {PATROLPATHCOMMAND_SETSPEED, 12, "", PATROLPATHCOMMAND_SETSPEED, "Set travel speed to 12 km/h"},
        {PATROLPATHCOMMAND_CROUCH, 9, "", PATROLPATHCOMMAND_CROUCH, "Crouch. Takes no parameters"},
        {PATROLPATHCOMMAND_SET_UPPERBODY_ANIM, 0, "wave", PATROLPATHCOMMAND_SET_UPPERBODY_ANIM,
         "Set upperbody anim wave"},
    };
    for (const auto& c : cases) {
        QTask* command = QTask_NewFn(path, PatrolPathCommand_GetQTaskType(), nullptr);
        auto* record = reinterpret_cast<PatrolPathCommand*>(command);
        EXPECT_EQ(record->eCommand, PATROLPATHCOMMAND_NONE);
        // A fresh command starts as NONE with parameter and node id -1.
        EXPECT_EQ(record->nParameter, -1);
        EXPECT_EQ(record->nNodeID, -1);
        record->eCommand = c.nCommand;
        record->nParameter = c.nParameter;
        // The text is written through snprintf, so it is cut to the field's size.
        snprintf(record->zText, sizeof record->zText, "%s", c.zText);
        QTask_TriggerQTaskEvent(command, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        EXPECT_EQ(PatrolPathCommand_GetCommand(command), c.nStored) << c.nCommand;
        char note[PATROLPATHCOMMAND_NOTE_SIZE];
        // The note is built from the stored command and parameter, as the table's expected strings
        // show.
        PatrolPathCommand_PrintNote(command, note, sizeof note);
        EXPECT_STREQ(note, c.zNote) << c.nCommand;
        EXPECT_STREQ(PatrolPathCommand_GetText(command), c.zText);
        // Without an expression a command never reports one.
        EXPECT_EQ(PatrolPathCommand_isExpression(command), 0);
    }
}

TEST_F(PatrolPathTest, AnExpressionGivesTheLowByteOfItsValue) {
    QTask* path = Path(14, {});
    const struct {
        const char* zSource;
        uint8_t nExpected;
    } cases[] = {{"1 + 1", 2}, {"256 + 3", 3}, {"0", 0}};
    for (const auto& c : cases) {
        QTask* command = QTask_NewFn(path, PatrolPathCommand_GetQTaskType(), nullptr);
        auto* record = reinterpret_cast<PatrolPathCommand*>(command);
        record->eCommand = PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION;
        // The source is a copy including its terminator, built in the project's allocator.
        record->tExpression.zSource = static_cast<char*>(Mem_Alloc(std::strlen(c.zSource) + 1));
        std::memcpy(record->tExpression.zSource, c.zSource, std::strlen(c.zSource) + 1);
        QTask_TriggerQTaskEvent(command, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        EXPECT_EQ(PatrolPathCommand_isExpression(command), c.nExpected) << c.zSource;
        char note[PATROLPATHCOMMAND_NOTE_SIZE];
        PatrolPathCommand_PrintNote(command, note, sizeof note);
        // The note quotes the source text, not its value.
        EXPECT_EQ(std::string(note), std::string("Wait for expression ") + c.zSource);
    }
}

}  // namespace
