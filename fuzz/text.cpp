// Texts from outside (files, the network, scripts) on the built-in debug
// font: arbitrary bytes as UTF-8 and as code-page text, then measured and
// queued.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_render.h"
#include "fuzz_seeds.h"
#include "presentation/debugtext.h"
#include "presentation/fontmanager.h"

namespace {

// Loaded once in LLVMFuzzerInitialize and shared by every input.
QSprite* gFont = nullptr;

std::vector<fuzzsupport::Seed> Seeds() {
    const std::string plain = "Hello, world: 100%";
    const std::string utf8 = "\xE2\x82\xAC \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80";
    // Ends partway through a three-byte UTF-8 sequence.
    const std::string cut = "A\xE2\x82";
    // Bytes 0x92 and 0xE9 stand alone here, so they are not valid UTF-8.
    const std::string codePage = "It\x92s \xE9t\xE9";
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return {{"plain", bytes(plain)}, {"utf8", bytes(utf8)}, {"cut", bytes(cut)}, {"codepage", bytes(codePage)},
            {"long", std::vector<uint8_t>(3000, 'W')}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::SeedCorpus(argc, argv, Seeds());
    fuzzsupport::OpenRenderFiles();
    DebugText_Open();
    gFont = Font_ForceLoad(DEBUGTEXT_FONT_NAME);
    // A nonzero result reports that the debug font could not be loaded.
    return gFont ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs above 16 KiB are skipped.
    if (size > 1 << 14) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);  // cut at the first zero
    Text* t = Text_New(gFont, 3.5f, 4.5f, text.c_str());
    int32_t sum = Text_GetWidth(t) + Font_GetStringWidth(gFont, text.c_str());
    StaticTilemap_SetPri(t, -1);
    Text_Register(t);
    // The same bytes, first read as UTF-8 by Text_New, are now set as ISO 8859-1 text and measured
    // again.
    Text_SetStringISO8559_1(t, text.c_str());
    sum += Text_GetWidth(t);
    StaticTilemap_SetFlags(t, STATICTILEMAP_FLAG_CENTRE, STATICTILEMAP_FLAG_CENTRE);
    // Registered a second time, now with centring set and priority -1.
    Text_Register(t);
    Text_Delete(t);
    (void)sum;
    return 0;
}
