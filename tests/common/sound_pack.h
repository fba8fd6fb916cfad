// Sound packs for tests: ".WAV" bodies of a given length and resource packs
// whose members are listed under their directory, written with the project's
// own pack writer.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/test_support.h"
#include "foundation/qtask.h"
#include "mkdata/packwriter.h"
#include "presentation/soundsys.h"

namespace vaq2test {

// A RIFF/WAVE body: PCM of the given channels and bits, `frames` frames of
// silence at `rate` frames a second.
inline std::string WaveBytes(uint32_t frames, uint32_t rate = 100, uint16_t channels = 1, uint16_t bits = 8) {
    std::string out;
    auto u16 = [&out](uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const uint32_t frameBytes = channels * bits / 8u;
    const uint32_t dataSize = frames * frameBytes;
    out += "RIFF";
    u32(4 + 8 + 16 + 8 + dataSize);
    out += "WAVE";
    out += "fmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * frameBytes);
    u16(static_cast<uint16_t>(frameBytes));
    u16(bits);
    out += "data";
    u32(dataSize);
    out.append(dataSize, bits == 8 ? '\x80' : '\0');
    return out;
}

// The image of a pack of the members (full resource names, such as
// "LOCAL:sounds/hello.SYN"), with the list of `directory` naming them.
inline std::vector<uint8_t> SoundPackImage(const std::string& directory,
                                           const std::vector<std::pair<std::string, std::string>>& members) {
    MkPack pack;
    pack.atMembers.push_back(MkPackMember{true, directory, {}});
    for (const auto& [name, bytes] : members)
        pack.atMembers.push_back(MkPackMember{false, name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    MkPack_FillLists(&pack);
    return MkPack_Write(pack);
}

inline void WriteSoundPack(const std::string& path, const std::string& directory,
                           const std::vector<std::pair<std::string, std::string>>& members) {
    const std::vector<uint8_t> image = SoundPackImage(directory, members);
    WriteFile(path, std::string(image.begin(), image.end()));
}

// Sound on, with a definition of each name playing one short sample; the
// definitions are children of the holder.
inline void DefineTestSounds(const TempDir& dir, QTask* holder, const std::vector<std::string>& names) {
    SoundSys_AttachOutput(8);
    WriteSoundPack(dir.file("sounds/voices.res"), "LOCAL:sounds", {{"LOCAL:sounds/beep.WAV", WaveBytes(10)}});
    SoundSys_LoadSoundResource("LOCAL:sounds/voices.res");
    std::string text;
    for (const std::string& n : names)
        text += "DefineSound(\"" + n + "\", \"beep\", 0.0, 0.0, 0.0, 1.0, 1.0, 10.0, -1, -1, -1, -1.0, FALSE);\r\n";
    WriteFile(dir.file("defs/sounds.qsc"), text);
    SoundSys_NewSoundDefQTask(holder, "LOCAL:defs/sounds.qsc");
}

}  // namespace vaq2test
