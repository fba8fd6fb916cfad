// Shared set-up of the fuzz targets that run inside the sample game: the
// built sample data copied into a scratch directory, the start-up chain of a
// dedicated server hosting the sample mission on a free loopback port, and the
// game event run, as the server starts. The flow's clock moves only when the
// flow waits, so a target ticks the level itself.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/app.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "foundation/qtask.h"
#include "fuzz_support.h"
#include "game/app.h"
#include "game/flow.h"
#include "game/game.h"
#include "level/level.h"
#include "game/library.h"
#include "script/qvm.h"
#include "script/script.h"
#include "common/sample_data.h"

namespace fuzzgame {

inline int32_t& Now() {
    static int32_t now = 0;
    return now;
}

// Whether a UDP socket can take 127.0.0.1:port now.
inline bool IsPortFree(int32_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool isFree = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return isFree;
}

// A game port below the ephemeral range whose query port (123 above) is free too.
inline int32_t FreeGamePort() {
    uint32_t next = static_cast<uint32_t>(getpid()) * 2654435761u;
    for (int32_t attempt = 0; attempt < 200; ++attempt) {
        next = next * 1103515245u + 12345u;
        const int32_t port = 20000 + static_cast<int32_t>((next >> 8) % 11000);
        if (IsPortFree(port) && IsPortFree(port + 123)) return port;
    }
    std::abort();
}

inline int32_t& GamePort() {
    static int32_t port = 0;
    return port;
}

// The server's game running on the sample mission; aborts when it does not.
inline void OpenSampleGame() {
    fuzzsupport::EnterScratchDir();
    if (!vaq2test::InstallSampleData(".")) std::abort();
    FlowClock_SetClockFn([] { return Now(); });
    FlowClock_SetWaitFn([](int32_t ms) { Now() += ms; });
    FlowClock_SetSleepFn([](int32_t) {});
    GamePort() = FreeGamePort();
    static std::string port;
    port = "Port" + std::to_string(GamePort());
    const char* argv[] = {"vaq2server", "Level101", "Bind127.0.0.1", port.c_str()};
    AppMain_JoinCmdLine(4, argv);
    AppMain_SetDefaults();
    AppMain_ScanOptions();
    J_Open();
    // A fatal error is a finding: the fuzzer keeps the input that caused it.
    LDebug_SetAbort([] { std::abort(); });
    Flow_New(nullptr);
    Main_SetContinueStatus(1);
    FlowClock_RequestEvent(FLOW_EVENT_GAME);
    App_Run();
    if (!GameState_GetGame() || !Level_GetDynamicQTask()) std::abort();
}

// The input as a compiled script named `name` with an instruction budget for
// each run (the caller removes the files with Script_Remove once the script is
// deleted), or null: input over 64 KiB, text the resource layer takes for a
// broken pack (fatal to the loader by design) and text that does not compile.
// The server runs bytecode only; the fuzzed text is compiled like a level's.
inline Script* CompileScript(const uint8_t* data, size_t size, const char* name, uint32_t budget) {
    if (size > 1 << 16) return nullptr;
    if (Resource_CheckPack(data, static_cast<int32_t>(size))) return nullptr;
    AppContext_SetUseQVMState(1);
    AppContext_SetUseQVMOnly(0);
    File* file = File_New(name, "w");
    if (!file) std::abort();
    if (size > 0) File_Write(file, data, static_cast<int32_t>(size));
    File_Delete(file);
    Script* script = Script_New(name);
    Script_isError = 0;
    if (script && script->ptVM) QVM_SetInstructionBudget(script->ptVM, budget);
    return script;
}

// One logic tick of the level's running objects.
inline void TickLevel() { QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN); }

}  // namespace fuzzgame
