// Textures, palettes and texture sets loaded from their files, on a server
// (nothing drawn, palette slots still taken) and with a buffer attached (the
// software back end keeps and draws the pixels); broken files refused.
#include "presentation/texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/resource.h"
#include "mkdata/texwriter.h"
#include "mkdata/tgawriter.h"
#include "presentation/palette.h"
#include "presentation/pc_offscreenbuffer.h"
#include "presentation/qvertex.h"
#include "presentation/renderlayer_fixture.h"

namespace {

// Converts a built file image into the string form that WriteFile takes.
std::string Bytes(const std::vector<uint8_t>& image) { return std::string(image.begin(), image.end()); }

// The pixel vector is moved in, so the caller's temporary is not copied.
MkTexture Tex(int32_t type, int32_t format, int32_t width, int32_t height, std::vector<uint32_t> pixels) {
    MkTexture t;
    t.nType = type;
    t.nFormat = format;
    t.nWidth = width;
    t.nHeight = height;
    t.anPixels = std::move(pixels);
    return t;
}

// A set with a palette of three colours and two type-2, format-1 textures: a 2 × 1 one holding
// entries 1 and 2, and a 1 × 1 one holding entry 2. Several tests share it, and the byte offsets
// patched in BrokenFilesAreRefusedWithTheirFault refer to its written layout.
MkTextureSet PalettedSet() {
    MkTextureSet set;
    set.hasPalette = true;
    set.tPalette.nCount = TEXTURE_FORMAT_INDEXED8;
    set.tPalette.anColours = {0x000000, 0xFF0000, 0x00FF00};
    set.atTextures = {Tex(2, 1, 2, 1, {1, 2}), Tex(2, 1, 1, 1, {2})};
    return set;
}

class Textures : public rendertest::FileRenderLayer {
protected:
    void SetUp() override {
        FileRenderLayer::SetUp();
        // BackEndCallsFilterCategoryAndStatistics checks that this setting is still 1 at its end.
        Texture_EnableTextureCompression(1);
    }
    void TearDown() override {
        // The buffer is released only if Attach allocated it, so tests that stay on the server
        // path tear down without touching it.
        if (buffer_.pnPixels) OffscreenBuffer_DeAlloc(&buffer_);
        FileRenderLayer::TearDown();
    }
    // As on the server: the back end's slots copied once, no mode active.
    static void AsServer() {
        // Making the mode active and then invalidating it leaves no mode active. Loads after this
        // take the server path, where owners come out as -1.
        RenderMode_SetActiveRenderMode(OffscreenBuffer_GetRenderMode());
        RenderMode_InvalidateActiveRenderMode();
    }
    // Making the buffer active is what routes loads and strip draws into the software back end;
    // TearDown frees it.
    void Attach(int32_t width, int32_t height) {
        OffscreenBuffer_Alloc(&buffer_, width, height);
        OffscreenBuffer_SetActiveOffscreenBuffer(&buffer_);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& image) {
        vaq2test::WriteFile(dir_.file(name), Bytes(image));
    }
    // Slots 1..8 all free: eight palettes take them, the ninth is fatal.
    static void ExpectAllSlotsFree() {
        // Each palette takes 256 colours from 1024 zero bytes, 4 bytes per colour. Slots are
        // expected in order from 1, so a single leaked slot shifts every number. EXPECT_DEATH runs
        // the ninth allocation in a child process, so the parent still holds its eight palettes
        // and releases them afterwards.
        Palette p[OFFSCREENBUFFER_PALETTES]{};
        const uint8_t colours[1024]{};
        for (Palette& one : p) Palette_Alloc(&one, colours, 256);
        for (int32_t i = 0; i < OFFSCREENBUFFER_PALETTES; ++i) EXPECT_EQ(p[i].nSlot, i + 1);
        Palette ninth{};
        EXPECT_DEATH(Palette_Alloc(&ninth, colours, 256), "Out of palette memory\\.");
        for (Palette& one : p) Palette_DeAlloc(&one);
    }

    OffscreenBuffer buffer_{};
};

}  // namespace

TEST_F(Textures, OnTheServerATexFileLeavesOwnerNoneAndKeepsNoPixels) {
    AsServer();
    Write("a.tex", MkTexture_Write(Tex(2, 3, 2, 2, {1, 2, 3, 4})));
    Texture t;
    // Every byte is set to 0x5A first, so the memcmp below proves that the load changed no field
    // but eOwner.
    std::memset(&t, 0x5A, sizeof t);
    Texture before = t;
    // The palette is given an owner of 3 so that the load can be seen resetting it to -1.
    Palette palette{7, 3, nullptr};
    EXPECT_EQ(Texture_Load(&t, &palette, "a.tex"), &t);
    EXPECT_EQ(t.eOwner, -1);
    EXPECT_EQ(palette.nOwner, -1);
    before.eOwner = -1;
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0) << "only the owner changes";

    Texture alloc{};
    // On the server the allocation records the geometry but allocates nothing. The 64 bytes per
    // row for 16 pixels of format 3 are 4 bytes per pixel. Texture_Free then clears the width back
    // to 0.
    Texture_Alloc(&alloc, nullptr, 64, 16, 16, 3, 0, 1);
    EXPECT_EQ(alloc.nWidth, 16);
    EXPECT_EQ(alloc.nHeight, 16);
    EXPECT_EQ(alloc.nBytesPerRow, 64);
    EXPECT_EQ(alloc.nFormat, 3);
    EXPECT_EQ(alloc.nAllocated, 0);
    EXPECT_EQ(alloc.nFlags, 1);
    EXPECT_EQ(alloc.pPixels, nullptr);
    Texture_Free(&alloc);
    EXPECT_EQ(alloc.nWidth, 0);

    // Unknown names and other ".tex" types are ignored.
    Write("b.tex", MkPalette_Write(MkPalette{}));
    Texture other{};
    // An owner of 5 that survives both calls shows that the palette file and the unknown name were
    // each ignored.
    other.eOwner = 5;
    Texture_Load(&other, nullptr, "b.tex");
    Texture_Load(&other, nullptr, "notes.txt");
    EXPECT_EQ(other.eOwner, 5);
}

TEST_F(Textures, WithABufferAttachedLoadedTexturesAreDrawn) {
    Attach(8, 4);
    // Compression is turned off here, which overrides the fixture's setting for this test.
    Texture_EnableTextureCompression(0);
    Write("plain.tex", MkTexture_Write(Tex(2, 3, 2, 1, {0xFF112233u, 0xFF445566u})));
    MkTexture flagged = Tex(11, 2, 2, 1, {0xFC00, 0x83E0});
    flagged.nFlags = 0x40;
    // Two pixels of 2 bytes fill 4 of the 6 bytes, leaving 2 bytes of padding that the loader must
    // skip on each row.
    flagged.nBytesPerRow = 6;  // padded rows
    Write("flagged.tex", MkTexture_Write(flagged));
    MkTgaImage tga;
    tga.nWidth = 1;
    tga.nHeight = 1;
    tga.anPixels = {0xFF0000FFu};
    Write("c.tga", MkTga_Write(tga));

    Texture a{}, b{}, c{};
    Texture_Load(&a, nullptr, "plain.tex");
    Texture_Load(&b, nullptr, "flagged.tex");
    Texture_Load(&c, nullptr, "c.tga");
    EXPECT_EQ(a.eOwner, OffscreenBuffer_GetRenderMode());
    // Both loaded flag words carry 0x8000001; b also keeps the 0x40 from its file.
    EXPECT_EQ(a.nFlags, 0x8000001);
    EXPECT_EQ(b.nFlags, 0x8000041);
    EXPECT_EQ(b.nBytesPerRow, 6);
    EXPECT_EQ(c.nFormat, TEXTURE_FORMAT_ARGB8888);
    ASSERT_NE(a.pPixels, nullptr);
    // Each texture is drawn as a one-pixel-high strip from x to x + width: a covers 0–1, b covers
    // 2–3 and c covers 4. Together they fill buffer pixels 0 to 4 in order.
    for (const auto& [t, x] : {std::pair{&a, 0.0f}, {&b, 2.0f}, {&c, 4.0f}}) {
        QVertex_ptActiveTexture = t;
        const QVertex v[2] = {{x, 0, 0, 0, 0, 1, 1, 1, 1}, {x + t->nWidth, 1, 0, 1, 1, 1, 1, 1, 1}};
        QVertexStrip strip{0, 0, -1, 2, v};
        RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
    }
    // Cleared so no later draw can reach these textures once they are freed below.
    QVertex_ptActiveTexture = nullptr;
    // b's 1-5-5-5 pixels come out widened: 0xFC00 becomes opaque red 0xFFF80000, and 0x83E0
    // becomes opaque green 0xFF00F800.
    const uint32_t expected[] = {0xFF112233u, 0xFF445566u, 0xFFF80000u, 0xFF00F800u, 0xFF0000FFu};
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(buffer_.pnPixels[x], expected[x]) << x;

    for (Texture* t : {&a, &b, &c}) {
        Texture_Free(t);
        EXPECT_EQ(t->pPixels, nullptr);
    }
}

TEST_F(Textures, TextureChunkPairsAreCountedAndMade) {
    Attach(4, 4);
    const MkTexture one = Tex(0, 3, 1, 1, {0xFF00FF00u});
    const MkTexture two = Tex(0, 2, 2, 1, {0x801F, 0x801F});
    const MkChunk texh1{"TEXH", MkTexture_ChunkHeader(one)}, body1{"BODY", MkTexture_ChunkBody(one)};
    const MkChunk texh2{"TEXH", MkTexture_ChunkHeader(two)}, body2{"BODY", MkTexture_ChunkBody(two)};
    struct Case {
        const char* what;
        std::vector<MkChunk> chunks;
        int32_t pairs;
    } cases[] = {
        {"two pairs", {texh1, body1, {"NAME", {1, 2, 3, 4}}, texh2, body2}, 2},
        {"a header left without body at the end", {texh1, body1, texh2}, 0},
        {"a body without data", {texh1, {"BODY", {}}}, 0},
        {"no texture chunks", {{"NAME", {1}}}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> image = MkChunks_Write(c.chunks);
        ASSERT_EQ(Texture_CheckFile(image.data(), image.size(), TEXTURE_FILE_CHUNKS, "t", nullptr), nullptr) << c.what;
        EXPECT_EQ(Texture_GetNumberOfTVFTextureChunks(image.data()), c.pairs) << c.what;
        Texture made[2]{};
        EXPECT_EQ(Texture_AllocTVFTextureChunks(image.data(), made, 2, nullptr), c.pairs) << c.what;
        if (c.pairs == 2) {
            // The flags are 1 even though the fixture enabled compression.
            EXPECT_EQ(made[0].nFlags, 1) << "chunk textures stay uncompressed";
            EXPECT_EQ(*static_cast<uint32_t*>(made[0].pPixels), 0xFF00FF00u);
            // Two pixels of format 2 give 4 bytes per row, 2 per pixel.
            EXPECT_EQ(made[1].nBytesPerRow, 4);
            EXPECT_EQ(made[1].nFormat, 2);
            Texture only[1]{};
            // With room for one texture only one is made, though the image holds two pairs.
            EXPECT_EQ(Texture_AllocTVFTextureChunks(image.data(), only, 1, nullptr), 1) << "up to the maximum";
            Texture_Free(&only[0]);
        }
        for (Texture& t : made) Texture_Free(&t);
    }
}

TEST_F(Textures, TextureSetsTakeTheirPaletteOrFormatTwo) {
    Attach(4, 4);
    MkTextureSet plain;
    plain.nFormat = 3;  // the header's own word is not used
    plain.nOption = -2;
    plain.atTextures = {Tex(2, 2, 2, 2, {0x8001, 0x8002, 0x8003, 0x8004})};
    Write("plain.set", MkTextureSet_Write(plain));
    MultiTex* set = MultiTex_Load("plain.set");
    // The set's format is ARGB1555 whatever the header's own format word says.
    EXPECT_EQ(set->nFormat, TEXTURE_FORMAT_ARGB1555);
    EXPECT_EQ(set->ptPalette, nullptr);
    ASSERT_EQ(set->nTextures, 1);
    EXPECT_EQ(MultiTex_GetFrameFn(set, 0)->nFormat, TEXTURE_FORMAT_ARGB1555);
    EXPECT_EQ(MultiTex_GetFrameFn(set, 0)->nFlags, TEXTURE_FLAG_FROM_FILE);
    // An index past nTextures returns null.
    EXPECT_EQ(MultiTex_GetFrameFn(set, 1), nullptr);
    MultiTex_Delete(set);

    MkTextureSet narrow = PalettedSet();
    narrow.nType = 9;
    narrow.atTextures[1].nFormat = 3;
    narrow.atTextures[1].anPixels = {0xFFABCDEFu};
    Write("narrow.set", MkTextureSet_Write(narrow));
    set = MultiTex_Load("narrow.set");
    EXPECT_EQ(set->nFormat, TEXTURE_FORMAT_INDEXED8);
    ASSERT_NE(set->ptPalette, nullptr);
    // Slot 1 is the first free palette slot, taken by the set's palette.
    EXPECT_EQ(set->ptPalette->nSlot, 1);
    EXPECT_EQ(set->ptTextures[0].nFormat, 1);
    EXPECT_EQ(set->ptTextures[1].nFormat, 3) << "type 9 entries keep their own format";
    EXPECT_EQ(*static_cast<uint32_t*>(set->ptTextures[1].pPixels), 0xFFABCDEFu);
    MultiTex_Delete(set);
}

// Twenty rounds of load and release keep getting slot 1, which shows each release returns its
// slot. ExpectAllSlotsFree at the end confirms that all slots are free.
TEST_F(Textures, PaletteSlotsComeBackAfterEveryRelease) {
    AsServer();
    Write("set.set", MkTextureSet_Write(PalettedSet()));
    MkPalette palette;
    palette.anColours = {0x102030};
    Write("p.pal", MkPalette_Write(palette));
    for (int32_t i = 0; i < 20; ++i) {
        MultiTex* set = MultiTex_Load("set.set");
        EXPECT_EQ(set->ptPalette->nSlot, 1);
        MultiTex_Delete(set);
        Palette p{};
        Palette_Load(&p, "p.pal");
        ASSERT_NE(p.pData, nullptr);
        // Worked value: 0x102030 in 5-6-5 is (0x10>>3)<<11 | (0x20>>2)<<5 | 0x30>>3, which is
        // 2<<11 | 8<<5 | 6 = 0x1106.
        EXPECT_EQ(static_cast<const uint16_t*>(p.pData)[0], (0x10 >> 3) << 11 | (0x20 >> 2) << 5 | (0x30 >> 3));
        Palette_DeAlloc(&p);
        Palette_DeAlloc(&p);  // a second release frees nobody else's slot
    }
    ExpectAllSlotsFree();
}

TEST_F(Textures, BackEndCallsFilterCategoryAndStatistics) {
    AsServer();
    EXPECT_EQ(Texture_GetTMUs(), 1);
    EXPECT_EQ(Texture_GetActiveTMU(), 0);
    Texture_SetActiveTMU(1);
    Texture_BeginTextureList(nullptr, 0);
    Texture_EndTextureList();
    Texture_Refresh();
    Texture_Reload();
    EXPECT_GE(Texture_GetRefreshTextureMethod(), 0);
    // The reload method number directly follows the refresh one.
    EXPECT_EQ(Texture_GetReloadTextureMethod(), Texture_GetRefreshTextureMethod() + 1);

    TextureFilterContext f{9, 9, 9, 9, 9, 9, 9};
    Texture_InitTextureFilterContext(&f);
    // The expected identity has its first three fields 0 and the other four 1; the fields are
    // compared byte for byte.
    const TextureFilterContext identity{0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(std::memcmp(&f, &identity, sizeof f), 0);
    f.fGamma = 2.0f;
    Texture_SetActiveTextureFilterContext(&f);
    EXPECT_EQ(Texture_GetActiveTextureFilterContext()->fGamma, 2.0f);
    Texture_Close();
    Texture_Open();
    EXPECT_EQ(Texture_GetActiveTextureFilterContext()->fGamma, 1.0f) << "open resets the filter";

    Texture_SetCategory(TEXTURE_CATEGORY_LIGHTMAP);
    EXPECT_EQ(Texture_GetCategory(), TEXTURE_CATEGORY_LIGHTMAP);
    Texture_SetCategory(TEXTURE_CATEGORY_ORDINARY);
    // The counters are read before adding because earlier work may already have counted textures;
    // only the differences are checked, both for the category and for the total.
    int32_t count0 = 0, bytes0 = 0, count2 = 0, bytes2 = 0;
    Texture_GetTextureStats(TEXTURE_CATEGORY_LIGHTMAP, &count0, &bytes0);
    Texture_GetTextureStats(TEXTURE_STATS_TOTAL, &count2, &bytes2);
    Texture_AddToTextureStats(TEXTURE_CATEGORY_LIGHTMAP, 2, 100);
    int32_t count = 0, bytes = 0;
    Texture_GetTextureStats(TEXTURE_CATEGORY_LIGHTMAP, &count, &bytes);
    EXPECT_EQ(count - count0, 2);
    EXPECT_EQ(bytes - bytes0, 100);
    Texture_GetTextureStats(TEXTURE_STATS_TOTAL, &count, &bytes);
    EXPECT_EQ(count - count2, 2);
    EXPECT_EQ(bytes - bytes2, 100);
    EXPECT_EQ(Texture_IsTextureCompressionEnabled(), 1);
}

TEST_F(Textures, BrokenFilesAreRefusedWithTheirFault) {
    // Written whole, this 2 × 2 format-3 texture is 16 bytes of pixels at offset 24, 40 bytes in
    // all; dropping one byte gives the 39 named in the fault.
    std::vector<uint8_t> shortTex = MkTexture_Write(Tex(2, 3, 2, 2, {}));
    shortTex.pop_back();
    MkTexture narrowRows = Tex(11, 3, 4, 1, {});
    // Four pixels of format 3 need 16 bytes per row, but only 8 are declared.
    narrowRows.nBytesPerRow = 8;
    std::vector<uint8_t> cutHeader = MkTexture_Write(Tex(11, 3, 1, 1, {}));
    // Twenty bytes stop short of the 24-byte header.
    cutHeader.resize(20);
    MkPalette type2;
    type2.nType = 2;
    std::vector<uint8_t> shortPalette = MkPalette_Write(MkPalette{});
    shortPalette.resize(1000);
    std::vector<uint8_t> cutSet = MkTextureSet_Write(PalettedSet());
    cutSet.resize(cutSet.size() - 1);
    std::vector<uint8_t> paletteOut = MkTextureSet_Write(PalettedSet());
    // The written set is 1175 bytes long. Writing 0xF0 here moves the palette block to offset 240,
    // past the end.
    paletteOut[24] = 0xF0;
    std::vector<uint8_t> manyEntries = MkTextureSet_Write(PalettedSet());
    // The texture count is a little-endian word at bytes 32 to 35. Setting its low byte to 200
    // asks for more entries than 1175 bytes can hold.
    manyEntries[32] = 200;
    std::vector<uint8_t> negativeCount = manyEntries;
    // Setting the top byte as well makes the word 0x800000C8, which read as signed is −2147483648
    // + 200 = −2147483448.
    negativeCount[35] = 0x80;
    std::vector<uint8_t> pixelsBefore = MkTextureSet_Write(PalettedSet());
    pixelsBefore[52] = pixelsBefore[53] = pixelsBefore[54] = pixelsBefore[55] = 0xFF;  // offset -1
    MkTexture chunk = Tex(0, 3, 2, 2, {});
    const std::vector<uint8_t> cutBody = MkChunks_Write(
        {{"TEXH", MkTexture_ChunkHeader(chunk)}, {"BODY", std::vector<uint8_t>(15, 1)}});
    const std::vector<uint8_t> shortHeader = MkChunks_Write({{"TEXH", {1, 2, 3, 4}}, {"BODY", {1}}});
    const std::vector<uint8_t> notTvf = MkTexture_Write(Tex(2, 3, 1, 1, {}));

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int32_t kind;
        const char* fault;  // null: accepted
    } cases[] = {
        {"a whole type-2 texture", MkTexture_Write(Tex(2, 3, 2, 2, {})), TEXTURE_FILE_TEX, nullptr},
        {"another type is ignored", MkPalette_Write(MkPalette{}), TEXTURE_FILE_TEX, nullptr},
        {"pixels cut short", shortTex, TEXTURE_FILE_TEX,
         "'f': pixels: 16 bytes of pixels at offset 24 run past the end (39 bytes)."},
        {"rows too narrow", MkTexture_Write(narrowRows), TEXTURE_FILE_TEX,
         "'f': pixels: rows of 8 bytes cannot hold 4 pixels of format 3."},
        {"header cut short", cutHeader, TEXTURE_FILE_TEX, "Texture file 'f' is truncated in its header."},
        {"a palette", MkPalette_Write(MkPalette{}), TEXTURE_FILE_PALETTE, nullptr},
        {"a palette of type 2", MkPalette_Write(type2), TEXTURE_FILE_PALETTE, "'f' is not a valid palette file."},
        {"a palette cut short", shortPalette, TEXTURE_FILE_PALETTE, "'f' is not a valid palette file."},
        {"a set", MkTextureSet_Write(PalettedSet()), TEXTURE_FILE_SET, nullptr},
        {"an empty set file", {}, TEXTURE_FILE_SET, "Couldn't load texture file 'f'."},
        {"a texture as set", MkTexture_Write(Tex(2, 3, 1, 1, {})), TEXTURE_FILE_SET,
         "Texture file not of required type: 'f'."},
        {"a set cut short", cutSet, TEXTURE_FILE_SET,
         "'f': texture 1: 1 bytes of pixels at offset 1174 run past the end (1174 bytes)."},
        {"a palette block past the end", paletteOut, TEXTURE_FILE_SET,
         "'f': the palette block at offset 240 runs past the end (1175 bytes)."},
        {"more entries than the file holds", manyEntries, TEXTURE_FILE_SET,
         "'f': 200 textures do not fit in the file (1175 bytes)."},
        {"a negative count", negativeCount, TEXTURE_FILE_SET,
         "'f': -2147483448 textures do not fit in the file (1175 bytes)."},
        {"pixels before the file", pixelsBefore, TEXTURE_FILE_SET,
         "'f': texture 0: 2 bytes of pixels at offset -1 run past the end (1175 bytes)."},
        {"a body too short for its header", cutBody, TEXTURE_FILE_CHUNKS,
         "'f': texture chunk 0: 16 bytes of pixels at offset 0 run past the end (15 bytes)."},
        {"a texture header too short", shortHeader, TEXTURE_FILE_CHUNKS,
         "'f': texture chunk 0: its header is too short."},
        {"not a chunk image", notTvf, TEXTURE_FILE_CHUNKS, "'f': "},
    };
    for (const Case& c : cases) {
        // The fault is matched as a prefix of the expected text, so the last case checks only that
        // the message opens with the file name.
        const char* fault = Texture_CheckFile(c.data.data(), c.data.size(), c.kind, "f", nullptr);
        if (!c.fault) {
            EXPECT_EQ(fault, nullptr) << c.what << ": " << fault;
            continue;
        }
        ASSERT_NE(fault, nullptr) << c.what;
        EXPECT_EQ(std::string(fault).rfind(c.fault, 0), 0u) << c.what << ": " << fault;
    }

    // Through the loaders the fault is fatal and names the file.
    Write("bad.pal", MkPalette_Write(type2));
    Palette p{};
    EXPECT_DEATH(Palette_Load(&p, "bad.pal"), "'bad.pal' is not a valid palette file\\.");
    Write("bad.tex", shortTex);
    Texture t{};
    EXPECT_DEATH(Texture_Load(&t, nullptr, "bad.tex"), "'bad.tex': pixels: 16 bytes");
    Write("bad.set", MkTexture_Write(Tex(2, 3, 1, 1, {})));
    EXPECT_DEATH(MultiTex_Load("bad.set"), "Texture file not of required type: 'bad.set'\\.");
    Write("empty.set", {});
    EXPECT_DEATH(MultiTex_Load("empty.set"), "Couldn't load texture file 'empty.set'\\.");
}
