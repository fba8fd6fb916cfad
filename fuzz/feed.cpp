// Arbitrary chat and level texts through the heads-up display's feed and the
// status messages' splitter on a server: every line the multiplayer log gets
// starts with a stamp and holds no control character but its line end. The
// input is the text (up to the first NUL) and, after it, a text to split.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/memory.h"
#include "fuzz_support.h"
#include "level/gamestate.h"
#include "multiplayer/netmanager.h"
#include "presentation/uilink.h"
#include "ui/hud/statusmessage.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void CheckLine(const char* line) {
    const size_t n = std::strlen(line);
    const char* stamp = "[00:00:00] ";
    if (n < 11) __builtin_trap();
    for (size_t i = 0; i < 11; ++i)
        if (stamp[i] == '0' ? !IsDigit(line[i]) : line[i] != stamp[i]) __builtin_trap();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 || c == 0x7F) && !(c == '\n' && i + 1 == n)) __builtin_trap();
    }
}

void SetUp() {
    fuzzsupport::OpenServerChainInScratchDir();
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    NetManager_SetLogObserver(CheckLine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool isOpen = (SetUp(), true);
    (void)isOpen;
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* split = std::memchr(bytes, 0, size);
    const size_t textSize = split ? static_cast<size_t>(static_cast<const char*>(split) - bytes) : size;
    const std::string text(bytes, textSize);
    const std::string rest = textSize < size ? std::string(bytes + textSize + 1, size - textSize - 1) : "";

    StatusScreen_ShowMessage(text.c_str(), int32_t(size % 8));
    StatusScreen_ShowCritical(text.c_str(), 0);
    StatusScreen_ShowMonitorMessage(text.c_str(), 5);
    NetManager_ShowStatusMessage("mp/has_joined_the_game", text.c_str());

    // The splitter walks the whole text and never past it.
    StatusMessage m{};
    m.isLocalised = size & 1 ? 1 : 0;
    m.zText = static_cast<char*>(Mem_Alloc(rest.size() + 1));
    std::memcpy(m.zText, rest.c_str(), rest.size() + 1);
    m.pzCursor = m.zText;
    for (size_t pieces = 0; m.pzCursor; ++pieces) {
        if (m.pzCursor < m.zText || m.pzCursor > m.zText + rest.size() || pieces > rest.size()) __builtin_trap();
        StatusMessage_Advance(&m);
    }
    StatusScreen_ShowCritical(m.pzText ? m.pzText : "", 0);
    Mem_DeAlloc(m.zText);
    return 0;
}
