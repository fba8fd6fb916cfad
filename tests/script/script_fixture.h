// Fixture for tests of loading and compiling script files: the file fixture
// with bytecode use on, sources allowed and the script error hook collecting
// what it is given.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/pc_appcontext.h"
#include "script/script_file_fixture.h"

class ScriptLoadTest : public ScriptFileTest {
protected:
    void SetUp() override {
        ScriptFileTest::SetUp();
        Script_SetErrorCallback(Collect, &errors);
        AppContext_SetUseQVMState(1);
        AppContext_SetUseQVMOnly(0);
        Script_isError = 0;
    }

    static void Collect(const char* text, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    }
    void Write(const std::string& name, const std::string& text) { vaq2test::WriteFile(dir_.file(name), text); }
    std::string Read(const std::string& name) const { return vaq2test::ReadFile(dir_.file(name)); }
    bool Exists(const std::string& name) const { return vaq2test::FileExists(dir_.file(name)); }
    std::string AllErrors() const {
        std::string all;
        for (const std::string& e : errors) all += e + "\n";
        return all;
    }

    std::vector<std::string> errors;
};
