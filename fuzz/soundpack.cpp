// Sound packs on arbitrary bytes: the input becomes the members of a pack
// (".WAV", ".SYN", ".MP3" in turn), which is loaded with an output attached,
// looked up, played for a few ticks and unloaded. Refused samples only warn;
// nothing may read past a member.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/sound_pack.h"
#include "foundation/file.h"
#include "foundation/qtask.h"
#include "foundation/resource.h"
#include "fuzz_seeds.h"
#include "fuzz_support.h"
#include "presentation/soundsys.h"
#include "script/script.h"

namespace {

// The whole pack image is registered under this name as if the file layer had loaded it, and every
// member is named under kDirectory.
constexpr char kPack[] = "LOCAL:fz/pack.res";
constexpr char kDirectory[] = "LOCAL:fz";
// Member n takes kExtensions[n % 5], so the names run m0.WAV, m1.SYN, m2.wav, m3.MP3, m4.syn, then
// m5.WAV again, mixing upper- and lower-case extensions.
const char* const kExtensions[] = {".WAV", ".SYN", ".wav", ".MP3", ".syn"};
// At most eight members are made; any bytes after the eighth are ignored.
constexpr size_t kMaxMembers = 8;

// Records of a 16-bit little-endian length and that many bytes; the bytes
// after the last whole record make one more member.
std::vector<std::pair<std::string, std::string>> Members(const uint8_t* data, size_t size) {
    std::vector<std::pair<std::string, std::string>> members;
    size_t at = 0;
    while (at < size && members.size() < kMaxMembers) {
        // The default is the rest of the input. A single trailing byte cannot hold a length, so it
        // becomes a one-byte member.
        size_t length = size - at;
        size_t skip = 0;
        if (size - at >= 2) {
            // A declared length is taken only if it fits in the bytes after its two length bytes.
            // Otherwise the rest, length bytes included, is one member. Example: 03 00 'a' 'b' 'c'
            // 'x' 'y' gives m0.WAV "abc"; then 0x7978 does not fit in the two bytes left, so
            // m1.SYN is "xy".
            const size_t declared = static_cast<size_t>(data[at] | data[at + 1] << 8);
            if (declared <= size - at - 2) {
                length = declared;
                skip = 2;
            }
        }
        const size_t n = members.size();
        members.emplace_back(std::string(kDirectory) + "/m" + std::to_string(n) + kExtensions[n % 5],
                             std::string(reinterpret_cast<const char*>(data + at + skip), length));
        // A declared length of zero still moves at forward by two, so the loop always ends.
        at += skip + length;
    }
    return members;
}

std::string Record(const std::string& bytes) {
    std::string out;
    out += static_cast<char>(bytes.size() & 0xFF);
    out += static_cast<char>((bytes.size() >> 8) & 0xFF);
    return out + bytes;
}

std::vector<fuzzsupport::Seed> Seeds() {
    std::string track;
    // Twenty-four bytes: the int32 values 0 to 5 in host byte order.
    for (int32_t i = 0; i < 6; ++i) track.append(reinterpret_cast<const char*>(&i), 4);
    const std::string wave = vaq2test::WaveBytes(30), stereo = vaq2test::WaveBytes(40, 8000, 2, 16);
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // In all_kinds, the four records become m0.WAV to m3.MP3. The trailing "tail" declares 0x6174
    // bytes, which do not fit, so all four bytes become m4.syn.
    return {{"wave_and_track", bytes(Record(wave) + Record(track))},
            {"all_kinds", bytes(Record(stereo) + Record(track) + Record(wave) + Record("ID3") + "tail")}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::SeedCorpus(argc, argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The subsystems are opened once, by the first input, through this static initializer.
    static bool isOpen = [] {
        File_Open();
        Resource_Open();
        QTask_Open();
        Script_Open();
        SoundSys_Open();
        SoundSys_SetFrequency(30.0);
        return true;
    }();
    (void)isOpen;
    if (size > (1u << 16)) return 0;
    const auto members = Members(data, size);
    const std::vector<uint8_t> image = vaq2test::SoundPackImage(kDirectory, members);
    if (image.empty()) return 0;

    // The output is attached before the pack loads and detached only after it is unloaded.
    SoundSys_AttachOutput(4);
    fuzzsupport::RegisterAsLoadedFile(kPack, image.data(), image.size());
    SoundSys_LoadSoundResource(kPack);
    std::vector<SoundRequest> requests(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const char* name = members[i].first.c_str();
        const int32_t* values = nullptr;
        // Lip-sync data is looked up by the bare member name, with no directory or extension. The
        // volatile read of the last value makes a table shorter than its count show up as a bad
        // read.
        const int32_t count = SoundSys_GetLipsync(("m" + std::to_string(i)).c_str(), &values);
        if (count > 0) (void)static_cast<const volatile int32_t*>(values)[count - 1];
        SoundSys_PlaySimpleSoundFn(name, 0, nullptr);
        // Odd-numbered members are requested looped and even-numbered ones once.
        SoundSys_InitRequest(&requests[i], name, i % 2 ? SOUND_FLAG_LOOPED : 0);
        (void)SoundSys_GetRequestLength(&requests[i]);
    }
    for (int tick = 0; tick < 4; ++tick) {
        for (SoundRequest& r : requests) SoundSys_RequestSoundFn(&r);
        SoundSys_UpdatePlaylist();
    }
    SoundSys_UnloadSoundResource(kPack);
    for (SoundRequest& r : requests) SoundSys_RequestSoundFn(&r);  // unloaded samples play nothing
    // Once the pack is unloaded and requested again, any entry still on the playlist stops the
    // run.
    if (SoundSys_GetPlayListCount() != 0) __builtin_trap();
    SoundSys_DetachOutput();
    Resource_Clean();
    return 0;
}
