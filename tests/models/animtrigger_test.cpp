/*
 * Checks how animation triggers are defined from scripts and fired. Each DefineAnimTrigger call
 * appends an entry to the global AnimTrigger_atTrigger table with an id and a task type. When that
 * type answers the parameter-size event, the entry also gets a block of that size, which the
 * type's parse handler fills from the remaining arguments. AnimTrigger_Trigger finds the first
 * entry with the id and sends that type's trigger event, passing the block, the object and the
 * position. The three test types cover all three handlers, the trigger handler alone, and no
 * handler at all.
 */
#include "models/animtrigger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/real.h"
#include "models/animsound.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

struct Fired {
    int32_t id;
    int32_t value;  // first int of the block, -1 without one
    QTask* object;
    double x;
};
std::vector<Fired> g_fired;

// Answers the parameter-size event: the block holds one int32_t.
void* IntSize(QTask*, void* context) {
    *static_cast<int32_t*>(context) = sizeof(int32_t);
    return nullptr;
}
// Fills the block with the argument at nFirstArg evaluated as an integer, the value Record later
// reports.
void* ParseInt(QTask*, void* context) {
    auto* request = static_cast<AnimTriggerParseRequest*>(context);
    *static_cast<int32_t*>(request->pParameters) = Script_EvalArgInt(request->ptArgs, request->nFirstArg);
    return nullptr;
}
// Records each trigger event it receives. Without a block the value is -1, and without a position
// x is 0.
void* Record(QTask*, void* context) {
    auto* request = static_cast<AnimTriggerRequest*>(context);
    const int32_t value = request->pParameters ? *static_cast<int32_t*>(request->pParameters) : -1;
    g_fired.push_back({request->nID, value, request->ptObject, request->ptPosition ? request->ptPosition->x : 0.0});
    return nullptr;
}

class AnimTriggerTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        withBlock_ = QTask_NewQTaskType("TestTriggerWithBlock", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(withBlock_, AnimTrigger_GetGetAnimTriggerParameterSizeQTaskEvent(), IntSize);
        QTask_LinkQTaskEventHandlerFn(withBlock_, AnimTrigger_GetParseAnimTriggerParametersQTaskEvent(), ParseInt);
        QTask_LinkQTaskEventHandlerFn(withBlock_, AnimTrigger_GetTriggerAnimTriggerQTaskEvent(), Record);
        plain_ = QTask_NewQTaskType("TestTriggerPlain", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(plain_, AnimTrigger_GetTriggerAnimTriggerQTaskEvent(), Record);
        silent_ = QTask_NewQTaskType("TestTriggerSilent", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        // The trigger table is global and keeps its entries between tests, so each test reads its
        // own definitions from the count found here.
        first_ = AnimTrigger_nTrigger;
        g_fired.clear();
    }
    void TearDown() override {
        QTask_DeleteQTaskType(silent_);
        QTask_DeleteQTaskType(plain_);
        QTask_DeleteQTaskType(withBlock_);
        ChainFixture::TearDown();
    }
    // The definition call must return 1; callers pass the type as its number written out as text.
    static void Define(const std::string& args) {
        ASSERT_EQ(Script_ParseLineInt32(("DefineAnimTrigger(" + args + ")").c_str()), 1) << args;
    }
    QTaskType withBlock_ = QTASK_TYPE_UNDEFINED;
    QTaskType plain_ = QTASK_TYPE_UNDEFINED;
    QTaskType silent_ = QTASK_TYPE_UNDEFINED;
    int32_t first_ = 0;
};

TEST_F(AnimTriggerTest, TheFirstDefinitionOfAnIdFiresWithItsBlock) {
    Define("7, " + std::to_string(withBlock_) + ", 11");
    Define("7, " + std::to_string(withBlock_) + ", 22");
    Define("-32768, " + std::to_string(plain_) + ", 5");
    Define("9, " + std::to_string(silent_));
    ASSERT_EQ(AnimTrigger_nTrigger, first_ + 4);
    // The plain type has no size handler, so its entry gets no block.
    EXPECT_EQ(AnimTrigger_atTrigger[first_ + 2].pParameters, nullptr);

    QTask object{};
    const Real64x3 position{1.5, 2.0, 3.0};
    struct Case {
        int32_t id;
        std::vector<int32_t> values;  // what fires, in order
    };
    const Case cases[] = {
        {7, {11}},       // the second definition of 7 is never reached
        {-32768, {-1}},  // no parameter size: no block, no parse
        {9, {}},         // the type has no trigger handler
        {8, {}},         // no definition
    };
    for (const Case& c : cases) {
        g_fired.clear();
        // Every case passes the same object and position, and each fired record must carry both
        // back.
        AnimTrigger_Trigger(c.id, &object, &position);
        ASSERT_EQ(g_fired.size(), c.values.size()) << c.id;
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(g_fired[i].id, c.id);
            EXPECT_EQ(g_fired[i].value, c.values[i]);
            EXPECT_EQ(g_fired[i].object, &object);
            EXPECT_EQ(g_fired[i].x, 1.5);
        }
    }
}

TEST_F(AnimTriggerTest, AnAnimSoundDefinitionKeepsItsNameAndFlagAndPlaysNothingOnTheServer) {
    Define("40, TASKTYPE_ANIMSOUND, \"footstep_gravel_and_a_long_tail_name\", 1");
    Define("41, TASKTYPE_ANIMSOUND, \"door\", 0");
    // The two definitions land at first_ and first_ + 1, in the order they were made.
    const auto* attached = static_cast<AnimSoundParameters*>(AnimTrigger_atTrigger[first_].pParameters);
    const auto* free = static_cast<AnimSoundParameters*>(AnimTrigger_atTrigger[first_ + 1].pParameters);
    ASSERT_NE(attached, nullptr);
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(AnimTrigger_atTrigger[first_].nQTaskType, AnimSound_GetQTaskType());
    // The long name is cut to ANIMSOUND_NAME_SIZE - 1 characters, so the terminator still fits.
    EXPECT_EQ(std::strlen(attached->zSound), static_cast<size_t>(ANIMSOUND_NAME_SIZE - 1));
    EXPECT_EQ(attached->isAttached, 1);
    EXPECT_STREQ(free->zSound, "door");
    EXPECT_EQ(free->isAttached, 0);

    QTask* object = QTask_NewFn(nullptr, plain_, nullptr);
    const Real64x3 position{};
    AnimTrigger_Trigger(40, object, &position);
    AnimTrigger_Trigger(41, object, &position);
    // Firing either sound leaves the object with no child task.
    EXPECT_EQ(QTask_GetFirstChild(object), nullptr);
    QTask_Delete(object);
}

TEST_F(AnimTriggerTest, TheTableStopsAtItsSize) {
    // Definitions go on until the count passes ANIMTRIGGER_MAX_TRIGGERS; the one past the limit
    // must end the process with code 1 and the message naming 256.
    EXPECT_EXIT(
        {
            const std::string line = "DefineAnimTrigger(1, " + std::to_string(plain_) + ")";
            while (AnimTrigger_nTrigger <= ANIMTRIGGER_MAX_TRIGGERS) Script_ParseLineInt32(line.c_str());
        },
        testing::ExitedWithCode(1), "Too many animation triggers \\(at most 256\\)");
}

TEST_F(AnimTriggerTest, AMissingScriptIsFatal) {
    // A script path that cannot be loaded exits with code 1, and the message names both the
    // function and the path.
    EXPECT_EXIT(AnimTrigger_ParseConfigFile("LOCAL:animtrigger/none.qsc"), testing::ExitedWithCode(1),
                "AnimTrigger_ParseConfigFile\\(\\): Couldn't load script: LOCAL:animtrigger/none.qsc");
}

}  // namespace
