// Arbitrary bytes as the network configuration file through the loader, as a
// remote request text through the whitelist, and as a received LIST body.
// Whatever loads must leave the records terminated and within their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/debugconsole.h"
#include "foundation/debugconsolecommand.h"
#include "fuzz_support.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"

namespace {

// Accepts every outgoing packet and drops it, returning 1, so commands that reply need no real
// transport.
int32_t Discard(int32_t, const uint8_t*, int32_t) { return 1; }

// Runs once, from the static initializer in the entry point. The send function is set last, after
// the command module it belongs to is open.
bool Open() {
    fuzzsupport::OpenScriptSystemInScratchDir();
    File_RegisterAlias("SESSION:", "LOCAL:");
    DebugConsole_Open();
    DebugConsoleCommand_Open();
    NetworkCommand_Open();
    NetworkConfig_Open();
    NetworkCommand_SetSendFn(Discard);
    return true;
}

// True only when a terminator lies within size bytes and each byte before it is printable and is
// neither a double quote nor a backslash. For example, a 4-byte field holding "ab" then a zero
// gives n = 2 and passes. A field filled to its end with no zero fails.
bool IsPlain(const char* text, size_t size) {
    const size_t n = strnlen(text, size);
    if (n == size) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

void CheckRecords() {
    const ServerConfig& s = ServerConfig_tServerConfig;
    const ClientConfig& c = ClientConfig_tClientConfig;
    if (!IsPlain(s.zName, sizeof s.zName) || !IsPlain(s.zSvPassword, sizeof s.zSvPassword) ||
        !IsPlain(s.zRConPass, sizeof s.zRConPass) || !IsPlain(s.zGsMaster, sizeof s.zGsMaster) ||
        !IsPlain(s.zBind, sizeof s.zBind) || !IsPlain(c.zPlayerName, sizeof c.zPlayerName))
        std::abort();
    // Player count, bandwidth and player limit must stay inside the ranges checked here.
    if (s.nMaxPlayers > 32 || c.nBandwidth < 0 || c.nBandwidth > 1000) std::abort();
    const int32_t limit = ServerConfig_GetPlayerLimit();
    if (limit < 1 || limit > 32) std::abort();
    if (std::strlen(NetworkCommand_GetEvalResponse()) > 39) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Open();
    (void)ready;
    if (size < 1 || size > 1 << 16) return 0;
    // The first byte picks the mode, for example 4 % 3 = 1 for the whitelist. The rest of the
    // input is the payload.
    const uint8_t mode = data[0] % 3;
    ++data, --size;
    if (mode == 0) {
        File* file = File_New("fuzz.cfg", "w");
        if (!file) std::abort();
        if (size > 0) File_Write(file, data, static_cast<int32_t>(size));
        // The file is closed before the loader opens it by name. An empty payload gives an empty
        // file.
        File_Delete(file);
        NetworkConfig_Load("fuzz.cfg");
        CheckRecords();
        // Whatever the loader kept must also save.
        if (!NetworkConfig_Save("saved.cfg")) std::abort();
    } else if (mode == 1) {
        const std::string text(reinterpret_cast<const char*>(data), size);
        // The same text is checked with the flag at 1 and then at 0.
        NetworkCommand_IsAllowedRemotely(text.c_str(), 1);
        NetworkCommand_IsAllowedRemotely(text.c_str(), 0);
    } else {
        NetworkCommand_ParseNetListInput(data, static_cast<int32_t>(size), 0);
        CheckRecords();
        // A LIST body must never leave remote evaluation switched on.
        if (NetworkCommand_isRemoteEval()) std::abort();
    }
    return 0;
}
