// Script expressions as level objects use them: parsed once, evaluated as a
// real on every logic tick; and an interpreted statement parsed and run.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <string>

#include "script/script.h"
#include "script/scriptcontrol.h"

namespace {

// The script reads these through their registered addresses; with these values the condition is 1
// && (0 >= 2 || 75 < 75.0) ? 1 : 0, which evaluates to 0.
int32_t g_open = 1;
int32_t g_count = 0;
double g_health = 75.0;

struct ScriptLanguage {
    ScriptLanguage() {
        std::fesetround(FE_TOWARDZERO);
        Script_Open();
        Script_RegisterInt("Door12.isOpen", &g_open);
        Script_RegisterInt("Trigger3.nCount", &g_count);
        Script_RegisterFloat("Player.fHealth", &g_health);
    }
    ~ScriptLanguage() { Script_Close(); }
};

struct Source {
    explicit Source(const std::string& text) : text_(text) {
        // The stream is built over text_, the Source's own copy, so the text lives as long as the
        // parse context that reads it.
        InputStream_AllocLine(&stream, text_.data(), uint32_t(text_.size()));
        ParseContext_Init(&context, &stream, buffer, sizeof(buffer));
    }
    ~Source() { InputStream_DeAlloc(&stream); }
    std::string text_;
    InputStream stream;
    char buffer[TOKEN_TEXT_SIZE];
    ParseContext context;
};

const char* const kCondition = "Door12.isOpen && (Trigger3.nCount >= 2 || Player.fHealth < 50.0 * 1.5) ? 1 : 0";

void BM_EvalLevelCondition(benchmark::State& state) {
    ScriptLanguage language;
    Source source(kCondition);
    Expression* tree = nullptr;
    // The tree is built once outside the loop, so only evaluation is timed.
    Expression_Build(&source.context, &tree);
    for (auto _ : state) benchmark::DoNotOptimize(Expression_EvalFloat(tree));
    Expression_Delete(tree);
}
BENCHMARK(BM_EvalLevelCondition);

void BM_ParseLevelCondition(benchmark::State& state) {
    ScriptLanguage language;
    for (auto _ : state) {
        // Each iteration pays for the string copy, stream setup, parse and delete.
        Source source(kCondition);
        Expression* tree = nullptr;
        Expression_Build(&source.context, &tree);
        Expression_Delete(tree);
    }
}
BENCHMARK(BM_ParseLevelCondition);

void BM_InterpretLoop(benchmark::State& state) {
    ScriptLanguage language;
    for (auto _ : state) {
        // The first statement resets the count, so every iteration runs the while loop ten times
        // from 0 and leaves Trigger3.nCount at 10.
        Source source("Trigger3.nCount = 0; while (Trigger3.nCount < 10) Trigger3.nCount = Trigger3.nCount + 1;");
        // Statements are read one at a time until no token is left or parsing fails; each block is
        // executed and deleted before the next is parsed.
        while (Token_GetToken(&source.context, &source.context.tToken)) {
            ScriptControlBlock* block = nullptr;
            if (!ScriptControl_ParseStatementBlock(&source.context, &block)) break;
            ScriptControlBlock_Execute(block);
            ScriptControlBlock_Delete(block);
        }
    }
}
BENCHMARK(BM_InterpretLoop);

}  // namespace
