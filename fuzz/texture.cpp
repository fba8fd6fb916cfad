// Texture files, palette files, texture sets and texture chunks on arbitrary
// bytes: the check either refuses them or the real loaders take them, with a
// buffer attached so that the back end copies every pixel they name.
#include <cstdint>
#include <vector>

#include "foundation/resource.h"
#include "fuzz_render.h"
#include "fuzz_seeds.h"
#include "mkdata/texwriter.h"
#include "presentation/palette.h"
#include "presentation/texture.h"

namespace {

using fuzzsupport::Tagged;

// Every texture gets the same four pixel values, whatever its width and height.
MkTexture Tex(int32_t type, int32_t format, int32_t width, int32_t height) {
    MkTexture t;
    t.nType = type;
    t.nFormat = format;
    t.nWidth = width;
    t.nHeight = height;
    t.anPixels = {0xFF102030u, 0x8001u, 7u, 0u};
    return t;
}

std::vector<fuzzsupport::Seed> Seeds() {
    MkTextureSet wide;
    wide.hasPalette = true;
    wide.tPalette.nCount = 1;
    wide.tPalette.anColours = {0x102030, 0x405060};
    wide.atTextures = {Tex(2, 1, 2, 2), Tex(2, 1, 1, 1)};
    MkTextureSet narrow;
    narrow.nType = 9;
    narrow.atTextures = {Tex(2, 3, 2, 1), Tex(2, 2, 2, 2)};
    // The chunk seed holds two header and body pairs made from this one 2 by 2 texture.
    const MkTexture chunk = Tex(0, 3, 2, 2);
    return {
        {"plain.tex", Tagged(TEXTURE_FILE_TEX, MkTexture_Write(Tex(2, 3, 2, 2)))},
        {"flagged.tex", Tagged(TEXTURE_FILE_TEX, MkTexture_Write(Tex(11, 2, 3, 2)))},
        {"palette.pal", Tagged(TEXTURE_FILE_PALETTE, MkPalette_Write(MkPalette{}))},
        {"wide.set", Tagged(TEXTURE_FILE_SET, MkTextureSet_Write(wide))},
        {"narrow.set", Tagged(TEXTURE_FILE_SET, MkTextureSet_Write(narrow))},
        {"chunks.tvf", Tagged(TEXTURE_FILE_CHUNKS, MkChunks_Write({{"TEXH", MkTexture_ChunkHeader(chunk)},
                                                                  {"BODY", MkTexture_ChunkBody(chunk)},
                                                                  {"TEXH", MkTexture_ChunkHeader(chunk)},
                                                                  {"BODY", MkTexture_ChunkBody(chunk)}}))},
    };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::SeedCorpus(argc, argv, Seeds());
    fuzzsupport::OpenRenderFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte modulo 4 picks the file kind; the rest is the file.
    const int32_t kind = data[0] % 4;
    // Exactly the bytes, so that a read past them is caught.
    const std::vector<uint8_t> file(data + 1, data + size);
    // An empty file is passed as a null pointer with size zero.
    const void* bytes = file.empty() ? nullptr : file.data();
    constexpr char kName[] = "fuzz.tex";
    TextureFileInfo info;
    if (Texture_CheckFile(bytes, file.size(), kind, kName, &info)) return 0;
    // Chunks are read straight from the bytes, not through a resource. There are up to four
    // zero-initialized slots, and each one is freed whether it was filled or not.
    if (kind == TEXTURE_FILE_CHUNKS) {
        Texture textures[4]{};
        // The count is computed only to run the reader; its result is discarded.
        Texture_GetNumberOfTVFTextureChunks(bytes);
        Texture_AllocTVFTextureChunks(bytes, textures, 4, nullptr);
        for (Texture& t : textures) Texture_Free(&t);
        return 0;
    }
    // The other kinds are registered as a ROM resource and loaded by name.
    Resource_NewROMResource(kName, static_cast<int32_t>(file.size()), bytes);
    if (kind == TEXTURE_FILE_TEX) {
        Texture t{};
        Texture_Load(&t, nullptr, kName);
        Texture_Free(&t);
    } else if (kind == TEXTURE_FILE_PALETTE) {
        Palette p{};
        Palette_Load(&p, kName);
        Palette_DeAlloc(&p);
    } else {
        // Whatever MultiTex_Load returns goes straight to MultiTex_Delete.
        MultiTex_Delete(MultiTex_Load(kName));
    }
    // Removed after each input so that the next one can register the same name.
    Resource_DeleteROMResource(kName);
    return 0;
}
