// Runs arbitrary AnimData values of task files through the parameter type's
// parse handler and replays the table read for 100 steps: any count, channel
// codes, waits, jumps and reals, none of which may overrun the table, the
// channel block or the argument list, or hang a step.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "level/parameterlist.h"
#include "models/animtask.h"
#include "script/script.h"

namespace {

AnimTask g_task;

ScriptValue ParseAnimData(ScriptContext, ScriptArgs* args) {
    ParameterParseContext p{0, args, "", 0, nullptr};
    AnimQTask_ParseHandler(&g_task, &p);
    ParameterCountContext count{1, 0, args, "", 0, nullptr};
    AnimQTask_GetNumberOfArgumentsHandler(nullptr, &count);
    if (count.nCount != p.nArgument || g_task.nCommands < 0 || g_task.nCommands > ANIMTASK_MAX_COMMANDS) __builtin_trap();
    return ScriptValue{0, 0.0, ""};
}

bool Open() {
    fuzzsupport::OpenScriptSystemInScratchDir();
    Script_RegisterFunction("AnimData", ParseAnimData, 0, -1);
    return true;
}

template <typename T>
T Take(const uint8_t*& data, size_t& size) {
    T v{};
    const size_t n = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

// A real as script text; what is not finite is written past the 32-bit range.
std::string RealText(float v) {
    char text[64];
    if (std::isnan(v)) return "0";
    if (std::isinf(v)) return v > 0 ? "1e39" : "-1e39";
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Open();
    (void)ready;
    if (size > 4096) return 0;
    std::memset(&g_task, 0, sizeof g_task);
    g_task.atCommand[0].nChannel = ANIMTASK_WAIT_CHANNEL;
    g_task.nCommands = 1;
    g_task.nTargetID = -1;

    // A count, then pairs of a code (16 bits, of which the parser keeps the low
    // byte) and a real; the count need not match the pairs given.
    std::string call = "AnimData(" + std::to_string(Take<int32_t>(data, size));
    for (int32_t pairs = 0; size > 0 && pairs < 256; ++pairs) {
        call += ", " + std::to_string(Take<int16_t>(data, size));
        call += ", " + RealText(Take<float>(data, size));
    }
    call += ")";
    Script_ParseLineInt32(call.c_str());
    for (int32_t i = 0; i < 100; ++i) {
        AnimQTask_RunCommand(&g_task.tQTask);
        g_task.nTick = static_cast<int32_t>(static_cast<uint32_t>(g_task.nTick) + 1u);
    }
    return 0;
}
