// Any bytes as a played-back input file: a single-player player is made with
// the "Playback:" option and runs 100 ticks, taking whole frames from the file
// and live input after them. Every channel the player is handed is a number.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/stream_world.h"
#include "fuzz_seeds.h"
#include "fuzz_support.h"
#include "foundation/file.h"
#include "game/game.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayerinput.h"

namespace {

vaq2test::StreamWorld g_world;
std::string g_file;

bool Open() {
    fuzzsupport::EnterScratchDir();
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    g_world.Open();
    File_Open();
    HumanPlayerInput_Open();
    HumanPlayerInput_ParsePlaybackCmdLineArgs("fuzz");
    g_file = "fuzz_Human0_Mission" + std::to_string(GameState_GetGameMission()) + ".bin";
    return true;
}

}  // namespace

// One frame holding forwards, two frames, and a frame and a byte.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::vector<uint8_t> frame(HUMANPLAYERINPUT_FRAME_SIZE, 0);
    frame[4 * 4 + 2] = 0x80;
    frame[4 * 4 + 3] = 0x3F;  // channel 4: 1.0
    std::vector<uint8_t> two = frame;
    two.insert(two.end(), frame.begin(), frame.end());
    std::vector<uint8_t> odd = frame;
    odd.push_back(1);
    fuzzsupport::SeedCorpus(argc, argv, {{"one", frame}, {"two", two}, {"odd", odd}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool isOpen = Open();
    (void)isOpen;
    if (size > 1 << 16) return 0;
    {
        File* file = File_New(g_file.c_str(), "w");
        if (!file) std::abort();
        if (size) File_Write(file, data, int32_t(size));
        File_Delete(file);
    }
    ModelObjCreateRecord record{};
    record.ptWorld = g_world.ptWorld;
    const Real64x3 at{};
    QTask* player = HumanPlayer_New(g_world.ptRoot, &at, 0.0f, nullptr, 0, &record);
    if (!player) std::abort();
    QTask* input = QTask_GetFirstChildOfType(player, HumanPlayerInput_GetQTaskType());
    if (!input) std::abort();
    const HumanPlayerInput* in = reinterpret_cast<const HumanPlayerInput*>(input);
    if (in->nPlaybackFrames != (size % HUMANPLAYERINPUT_FRAME_SIZE ? 0 : int32_t(size) / HUMANPLAYERINPUT_FRAME_SIZE))
        std::abort();
    for (int32_t tick = 0; tick < 100; ++tick) {
        HumanPlayerInput_RunHandler(input);
        for (float v : Human_Get(player)->avChannel)
            if (!std::isfinite(v)) std::abort();
    }
    QTask_DeleteChildren(g_world.ptRoot);
    return 0;
}
