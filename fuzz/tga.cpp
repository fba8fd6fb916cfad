// Targa images on arbitrary bytes: the check either refuses them or passes
// them to the decoder, which then reads only inside them and writes only the
// image's pixels.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "fuzz_seeds.h"
#include "mkdata/tgawriter.h"
#include "presentation/tga.h"

namespace {

// One image of every type, and one written by the project's own writer.
std::vector<fuzzsupport::Seed> Seeds() {
    std::vector<fuzzsupport::Seed> seeds;
    const std::vector<uint32_t> colours = {0xFFF80000u, 0xFFF80000u, 0xFF00F800u, 0x800000F8u,
                                           0xFF808080u, 0xFF808080u, 0xFF808080u, 0x00000000u};
    const std::vector<uint32_t> indices = {0, 0, 1, 2, 1, 1, 1, 0};
    struct Kind {
        int32_t type, bits, descriptor;
    } kinds[] = {{1, 8, 0x20}, {2, 32, 0x00}, {3, 8, 0x20}, {9, 16, 0x00}, {10, 24, 0x20}, {11, 8, 0x00}};
    for (const Kind& k : kinds) {
        MkTgaImage image;
        image.nType = k.type;
        image.nPixelBits = k.bits;
        image.nDescriptor = k.descriptor;
        image.nWidth = 4;
        image.nHeight = 2;
        const bool mapped = k.type == 1 || k.type == 9;
        image.anPixels = mapped ? indices : colours;
        if (mapped) image.anMap = {0xFF102030u, 0xFF405060u, 0xFF708090u};
        seeds.push_back({"type" + std::to_string(k.type) + ".tga", MkTga_Write(image)});
    }

    // The writer names files relative to the working directory: a scratch one.
    char dir[] = "/tmp/vaq2fuzzXXXXXX";
    std::error_code ec;
    const std::filesystem::path home = std::filesystem::current_path(ec);
    if (ec || !mkdtemp(dir) || chdir(dir) != 0) std::abort();
    File_Open();
    TGA_Write("written.tga", colours.data(), 4, 2);
    File_Close();
    std::string bytes;
    if (FILE* f = std::fopen("written.tga", "rb")) {
        char buffer[256];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
    }
    if (chdir(home.c_str()) != 0) std::abort();
    std::filesystem::remove_all(dir, ec);
    seeds.push_back({"written.tga", std::vector<uint8_t>(bytes.begin(), bytes.end())});
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::SeedCorpus(argc, argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the bytes, so that a read past them is caught.
    std::vector<uint8_t> image(data, data + size);
    int32_t width = 0;
    int32_t height = 0;
    if (TGA_Check(image.data(), image.size(), "fuzz.tga", &width, &height)) return 0;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (count > (1u << 20)) return 0;  // large images cost time, not coverage
    // Exactly the pixels, so that a write past them is caught.
    std::vector<uint32_t> pixels(count);
    TGA_Decode(image.data(), image.size(), pixels.data());
    return 0;
}
