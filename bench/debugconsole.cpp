// Console printing as the server does it: a log line per sent message into a
// console nobody reads, and lines into a full console that is read.
#include <benchmark/benchmark.h>

#include <cfenv>

#include "foundation/debugconsole.h"
#include "foundation/debugconsolecommand.h"

namespace {

struct Consoles {
    // Each benchmark builds its own Consoles, so the console system is opened and closed once per
    // run; the rounding mode set here is not restored on close.
    Consoles() {
        std::fesetround(FE_TOWARDZERO);
        DebugConsole_Open();
    }
    ~Consoles() { DebugConsole_Close(); }
};

void BM_PrintToUnreadLog(benchmark::State& state) {
    Consoles consoles;
    const int32_t id = DebugConsole_AllocLogConsole("Send Log");
    int32_t n = 0;
    for (auto _ : state) {
        // Pushing and popping around each print returns the active console to what it was before
        // every iteration; n++ & 63 cycles the type through 0 to 63, so n = 65 prints type 1.
        DebugConsole_PushActiveConsole(id);
        DebugConsole_printf("send %d bytes type %d to %s\n", 1200, n++ & 63, "player");
        DebugConsole_PopActiveConsole();
    }
    DebugConsole_DeAlloc(id);
}
BENCHMARK(BM_PrintToUnreadLog);

// Every print recycles the oldest line of a full console.
void BM_PrintfToFullReadConsole(benchmark::State& state) {
    Consoles consoles;
    const int32_t id = DebugConsole_Alloc("Read", 100);
    DebugConsole_PushActiveConsole(id);
    // Two hundred warm lines are twice the console's 100-line capacity, so it is full before
    // timing starts.
    for (int32_t i = 0; i < 200; ++i) DebugConsole_printf("warm %d\n", i);
    int32_t n = 0;
    for (auto _ : state) DebugConsole_printf("send %d bytes type %d to %s\n", 1200, n++ & 63, "player");
    DebugConsole_PopActiveConsole();
    DebugConsole_DeAlloc(id);
}
BENCHMARK(BM_PrintfToFullReadConsole);

void BM_PrintTextToFullReadConsole(benchmark::State& state) {
    Consoles consoles;
    const int32_t id = DebugConsole_Alloc("Read", 100);
    DebugConsole_PushActiveConsole(id);
    for (int32_t i = 0; i < 200; ++i) DebugConsole_PrintCString("warm\n");
    for (auto _ : state) DebugConsole_PrintCString("a line of sixty characters or so, as the logs print them\n");
    DebugConsole_PopActiveConsole();
    DebugConsole_DeAlloc(id);
}
BENCHMARK(BM_PrintTextToFullReadConsole);

// The frame-statistics pattern: empty the console, then refill a few lines.
void BM_ClearAndRefillFrameInfo(benchmark::State& state) {
    Consoles consoles;
    const int32_t id = DebugConsole_Alloc("Frame", 100);
    // The reader is added once, before timing, so each iteration costs only the emptying and eight
    // prints.
    DebugConsole_AddReader(id);
    for (auto _ : state) {
        // Emptying first keeps the eight lines a tick well under the 100-line capacity, so no line
        // is recycled.
        DebugConsole_EmptyConsole(id);
        DebugConsole_PushActiveConsole(id);
        for (int32_t i = 0; i < 8; ++i) DebugConsole_printf("client %d: in %d out %d loss %.1f%%\n", i, 900, 1200, 0.5);
        DebugConsole_PopActiveConsole();
    }
    DebugConsole_DeAlloc(id);
}
BENCHMARK(BM_ClearAndRefillFrameInfo);

void BM_ParseCommandLine(benchmark::State& state) {
    Consoles consoles;
    DebugConsoleCommand_Open();
    // The handler ignores its arguments and returns 0, so the timed cost lies in parsing the line,
    // whose quoted arguments hold spaces.
    DebugConsoleCommand_Register("set", "", "", [](int32_t, char**, intptr_t) { return 0; }, 0);
    DebugConsoleCommand_Echo(0);
    for (auto _ : state) DebugConsoleCommand_Parse("set \"server name\" = \"my server\"");
    DebugConsoleCommand_Close();
}
BENCHMARK(BM_ParseCommandLine);

}  // namespace
