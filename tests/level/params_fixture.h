// Fixture for tests of parameter types, level tasks and the files written
// from them: the file layer on a temporary working directory, the script
// language, the task system and the parameter and level modules, on the
// tracked heap. Scripts run interpreted or compiled to bytecode.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/callqueue.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "script/script_file_fixture.h"

class ParamsTest : public ScriptFileTest {
protected:
    void SetUp() override {
        ScriptFileTest::SetUp();
        QTask_Open();
        CallQueue_Open();
        ParameterList_Open();
        Level_Open();
        ParameterEnumList_Open();
        AppContext_SetUseQVMOnly(0);
        AppContext_SetUseQVMState(0);
        Script_SetErrorCallback(Collect, &errors);
        Script_isError = 0;
    }
    void TearDown() override {
        ParameterEnumList_Close();
        Level_Close();
        ParameterList_Close();
        CallQueue_Close();
        QTask_Close();
        ScriptFileTest::TearDown();
    }

    static void Collect(const char* text, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    }
    std::vector<std::string> errors;

    // Writes a script and runs it, compiled to bytecode or interpreted.
    bool RunScript(const std::string& name, const std::string& text, bool compiled) {
        vaq2test::WriteFile(dir_.file(name), text);
        AppContext_SetUseQVMState(compiled ? 1 : 0);
        Script* script = Script_New(name.c_str());
        AppContext_SetUseQVMState(0);
        if (!script) return false;
        Script_Execute(script);
        Script_Delete(script);
        Script_Remove(name.c_str());
        return true;
    }
};
