// Arguments of calls from bytecode: blocks the decoder proves pure are read in
// place, without a nested run. Every shape of argument gives what the
// interpreter and the nested run give: the value, the side effects (an
// argument runs each time it is read, and never when it is not) and the error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/qvm.h"
#include "script/script.h"
#include "script/script_fixture.h"

namespace {

int32_t g_bumps = 0;

ScriptValue ReadNone(ScriptContext, ScriptArgs*) { return ScriptValue_Int(7); }
ScriptValue ReadOnce(ScriptContext, ScriptArgs* args) { return ScriptValue_Int(Script_EvalArgInt(args, 0)); }
ScriptValue ReadTwice(ScriptContext, ScriptArgs* args) {
    const int32_t first = Script_EvalArgInt(args, 0);
    return ScriptValue_Int(first * 100 + Script_EvalArgInt(args, 0));
}
ScriptValue ReadReal(ScriptContext, ScriptArgs* args) { return ScriptValue_Real(Script_EvalArgFloat(args, 0)); }
ScriptValue Larger(ScriptContext, ScriptArgs* args) {
    const int32_t a = Script_EvalArgInt(args, 0);
    const int32_t b = Script_EvalArgInt(args, 1);
    return ScriptValue_Int(a > b ? a : b);
}
ScriptValue Bump(ScriptContext, ScriptArgs*) { return ScriptValue_Int(++g_bumps); }
int32_t g_kept = 0;
// A statement of its own: the interpreter evaluates a call statement once.
ScriptValue Keep(ScriptContext, ScriptArgs* args) {
    g_kept = Script_EvalArgInt(args, 0);
    return ScriptValue_None();
}
ScriptValue Length(ScriptContext, ScriptArgs* args) {
    char text[64];
    return ScriptValue_Int(int32_t(std::strlen(Script_EvalArgString(args, 0, text, sizeof text))));
}

struct Outcome {
    int32_t r, n, v, d, bumps;
    double x;
    std::string error;
    bool operator==(const Outcome& o) const {
        return r == o.r && n == o.n && v == o.v && d == o.d && bumps == o.bumps && x == o.x && error == o.error;
    }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "r=" << o.r << " n=" << o.n << " v=" << o.v << " d=" << o.d << " bumps=" << o.bumps
               << " x=" << o.x << " error=\"" << o.error << "\"";
}

enum class Road { Interpreter, Nested, Direct };

class QVMArgumentTest : public ScriptLoadTest {
protected:
    void SetUp() override {
        ScriptLoadTest::SetUp();
        Script_RegisterInt("r", &r_);
        Script_RegisterInt("n", &n_);
        Script_RegisterInt("v", &v_);
        Script_RegisterInt("d", &d_);
        Script_RegisterFloat("x", &x_);
        Script_RegisterIntFunction("ReadNone", ReadNone, 0, 1);
        Script_RegisterIntFunction("ReadOnce", ReadOnce, 0, 1);
        Script_RegisterIntFunction("ReadTwice", ReadTwice, 0, 1);
        Script_RegisterRealFunction("ReadReal", ReadReal, 0, 1);
        Script_RegisterIntFunction("Larger", Larger, 0, 2);
        Script_RegisterIntFunction("Bump", Bump, 0, 0);
        Script_RegisterIntFunction("Length", Length, 0, 1);
        Script_RegisterIntFunction("Keep", Keep, 0, 1);
    }

    // Runs "v = 6; Keep(<call>); d = 1;" on one road and gives what Keep was
    // given as r; the error is the run's message without the line naming the file.
    Outcome RunOn(Road road, const std::string& call) {
        r_ = n_ = v_ = d_ = 0;
        x_ = 0.0;
        g_bumps = g_kept = 0;
        errors.clear();
        Write("t.qsc", "v = 6;\nKeep(" + call + ");\nd = 1;\n");
        AppContext_SetUseQVMState(road == Road::Interpreter ? 0 : 1);
        Script* script = Script_New("t.qsc");
        EXPECT_NE(script, nullptr) << call;
        if (!script) return {};
        // The nested road: the byte interpreter runs every block, as before
        // blocks were read in place.
        QVMProgram* program = nullptr;
        if (road == Road::Nested) std::swap(program, script->ptVM->ptProgram);
        Script_Execute(script);
        if (road == Road::Nested) std::swap(program, script->ptVM->ptProgram);
        Script_Delete(script);
        Script_Remove("t.qsc");
        std::string error = AllErrors();
        const size_t cut = error.find("\r\n");
        if (cut != std::string::npos) error = error.substr(cut + 2);
        return Outcome{g_kept, n_, v_, d_, g_bumps, x_, error};
    }

    int32_t r_ = 0, n_ = 0, v_ = 0, d_ = 0;
    double x_ = 0.0;
};

TEST_F(QVMArgumentTest, EveryShapeGivesTheSameOnEveryRoad) {
    // Where the engines differ by design the interpreter is left out: it
    // evaluates an integer argument in integer arithmetic, gives an assignment
    // the value of its right side evaluated again, and stops a run on an
    // integer division by zero, which the machine only flags.
    const struct {
        const char* call;
        int32_t r;  // what the call gave
        int32_t n;  // side effects seen
        int32_t bumps;
        bool isError;
        bool isInterpreterAlike;
    } cases[] = {
        {"ReadOnce(5)", 5, 0, 0, false, true},
        {"ReadOnce(v)", 6, 0, 0, false, true},
        {"ReadOnce(v * 3 - 2)", 16, 0, 0, false, true},
        {"ReadOnce(-v + 1)", -5, 0, 0, false, true},
        {"ReadOnce(v < 7)", 1, 0, 0, false, true},
        {"ReadOnce(v / 4)", 1, 0, 0, false, true},
        {"ReadOnce(v / 0)", 0, 0, 0, false, false},
        {"ReadOnce(v / 4.0 + 0.5)", 2, 0, 0, false, false},
        {"ReadOnce(ReadReal(v / 4.0 + 0.5) * 10)", 20, 0, 0, false, false},
        {"ReadOnce(ReadReal(v * 2))", 12, 0, 0, false, true},
        {"ReadTwice(v - 1)", 505, 0, 0, false, true},
        {"Larger(v - 10, 7 * 2)", 14, 0, 0, false, true},
        {"Larger(v * v, 7 * 2)", 36, 0, 0, false, true},
        {"ReadOnce(ReadTwice(v + 1) + 1)", 708, 0, 0, false, true},
        {"ReadOnce(Larger(v, 2) * 2)", 12, 0, 0, false, true},
        {"ReadOnce(Length(\"ab\") + v)", 8, 0, 0, false, true},
        // An argument with a side effect runs each time it is read.
        {"ReadNone(n = n + 1)", 7, 0, 0, false, true},
        {"ReadOnce(n = n + 1)", 1, 1, 0, false, false},
        {"ReadTwice(n = n + 1)", 102, 2, 0, false, false},
        {"ReadNone(Bump() + v)", 7, 0, 0, false, true},
        {"ReadOnce(Bump() + v)", 7, 0, 1, false, true},
        {"ReadTwice(Bump() + v)", 708, 0, 2, false, true},
        {"Larger(Bump(), Bump() * 10)", 20, 0, 2, false, true},
        // An argument that errors stops the run at the call, unless it is never read.
        {"ReadOnce(v + unknown)", 0, 0, 0, true, false},
        {"ReadTwice(v * 2 + unknown)", 0, 0, 0, true, false},
        {"ReadNone(v + unknown)", 7, 0, 0, false, true},
        {"ReadOnce(v + \"text\")", 0, 0, 0, true, false},
        {"ReadOnce(1.5 & 1)", 0, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        const Outcome nested = RunOn(Road::Nested, c.call);
        const Outcome direct = RunOn(Road::Direct, c.call);
        EXPECT_EQ(direct, nested) << c.call;
        EXPECT_EQ(direct.r, c.r) << c.call;
        EXPECT_EQ(direct.n, c.n) << c.call;
        EXPECT_EQ(direct.bumps, c.bumps) << c.call;
        EXPECT_EQ(!direct.error.empty(), c.isError) << c.call << ": " << direct.error;
        EXPECT_EQ(direct.d, c.isError ? 0 : 1) << c.call;
        if (!c.isInterpreterAlike) continue;
        const Outcome interpreted = RunOn(Road::Interpreter, c.call);
        EXPECT_EQ(direct.r, interpreted.r) << c.call;
        EXPECT_EQ(direct.n, interpreted.n) << c.call;
        EXPECT_EQ(direct.bumps, interpreted.bumps) << c.call;
        EXPECT_EQ(direct.d, interpreted.d) << c.call;
        EXPECT_EQ(direct.error, interpreted.error) << c.call;
    }
}

}  // namespace
