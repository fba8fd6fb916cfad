// A script whose program deletes the script itself (an agent's script
// removing its agent): the run finishes on the machine it started on and the
// script is freed when the run ends.
#include <gtest/gtest.h>

#include "script/script.h"
#include "script/script_fixture.h"

namespace {

class ScriptDeleteTest : public ScriptLoadTest {
protected:
    void SetUp() override {
        ScriptLoadTest::SetUp();
        Self() = this;
        Script_RegisterInt("answer", &answer);
        Script_RegisterFunction("DeleteMe", DeleteMe, 0, 0);
        Script_RegisterFunction("RunMe", RunMe, 0, 0);
    }
    void TearDown() override {
        Self() = nullptr;
        ScriptLoadTest::TearDown();
    }
    static ScriptDeleteTest*& Self() {
        static ScriptDeleteTest* self = nullptr;
        return self;
    }
    static ScriptValue DeleteMe(ScriptContext, ScriptArgs*) {
        Script_Delete(Self()->script);
        return ScriptValue{0, 0.0, ""};
    }
    // Runs the script again from inside its own run.
    static ScriptValue RunMe(ScriptContext, ScriptArgs*) {
        ++Self()->nested;
        Script_Execute(Self()->script);
        return ScriptValue{0, 0.0, ""};
    }

    Script* script = nullptr;
    int32_t answer = 0;
    int32_t nested = 0;
};

TEST_F(ScriptDeleteTest, AProgramDeletingItsOwnScriptRunsToItsEndInBothForms) {
    for (int32_t bytecode : {1, 0}) {
        AppContext_SetUseQVMState(bytecode);
        Write("self.qsc", "answer = 1;\nDeleteMe();\nanswer = answer + 41;\n");
        script = Script_New("self.qsc");
        ASSERT_NE(script, nullptr);
        ASSERT_EQ(script->isByteCode, bytecode);
        answer = 0;
        Script_Execute(script);
        EXPECT_EQ(answer, 42) << "the rest of the program still ran; the heap check finds the script freed";
        std::remove(dir_.file("self.qvm").c_str());
    }
}

TEST_F(ScriptDeleteTest, ADeleteInsideANestedRunWaitsForTheOutermostRun) {
    Write("nest.qsc", "answer = answer + 1;\nif (answer == 1) { RunMe(); DeleteMe(); RunMe(); }\nanswer = answer + 10;\n");
    script = Script_New("nest.qsc");
    ASSERT_NE(script, nullptr);
    Script_Execute(script);
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(answer, 22) << "the nested run before the delete ran; the one after it did not";
}

}  // namespace
