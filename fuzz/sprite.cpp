// Sprite files and font containers on arbitrary bytes: the check either
// refuses them or the loader takes them, then every tile map is laid out and
// every frame walked.
#include <cstdint>
#include <vector>

#include "foundation/resource.h"
#include "fuzz_render.h"
#include "fuzz_seeds.h"
#include "mkdata/spritewriter.h"
#include "presentation/palette.h"
#include "presentation/qsprite.h"
#include "presentation/qtilemap.h"

namespace {

using fuzzsupport::Tagged;

std::vector<fuzzsupport::Seed> Seeds() {
    MkSpriteFrame f;
    // Each frame is a 2 by 2 texture of format 1 with an advance of 3.
    f.tTexture.nFormat = 1;
    f.tTexture.nWidth = 2;
    f.tTexture.nHeight = 2;
    f.nAdvance = 3;
    MkSprite wide;
    wide.atFrames = {f, f};
    // narrow copies wide's two frames, then adds type 9, a palette and a 2 by 2 tile map with tile
    // values 1, 2, 0, 1.
    MkSprite narrow = wide;
    narrow.nType = 9;
    narrow.hasPalette = true;
    narrow.nColumns = 2;
    narrow.nRows = 2;
    narrow.anTiles = {1, 2, 0, 1};
    MkFont font;
    font.nWidth = 2;
    font.nHeight = 2;
    // Glyph 0x92 lies above 0x7F, so it is a code-page character.
    font.atGlyphs = {{'a', 2, 2, 0}, {0x92, 1, 1, 0}};
    MkTexture t;
    t.nWidth = 3;
    t.nHeight = 2;
    font.atTextures = {t};
    // codes differs from font only in having isTran false.
    MkFont codes = font;
    codes.isTran = false;
    // What vaq2-pack makes of a glyph table and a sprite description.
    std::vector<uint8_t> glyphs, described;
    MkFont_FromText("height 2\nchar A\n#.\n.#\nchar 0x92\n#\n#\n", &glyphs);
    MkSprite_FromText("type 9\npalette 0 0xFF0000\nframe 3 -1 1\nrow 1 0\nrow 0 1\ntilemap 2 1\ntiles 1 0\n",
                      &described);
    // Each seed carries its file kind as its leading tag byte, the same byte the entry point reads
    // back.
    return {
        {"glyphs.fnt", Tagged(QSPRITE_FILE_FONT, glyphs)},
        {"described.spr", Tagged(QSPRITE_FILE_VANE, described)},
        {"wide.spr", Tagged(QSPRITE_FILE_VANE, MkSprite_Write(wide))},
        {"narrow.spr", Tagged(QSPRITE_FILE_VANE, MkSprite_Write(narrow))},
        {"tran.fnt", Tagged(QSPRITE_FILE_FONT, MkFont_Write(font))},
        {"trn2.fnt", Tagged(QSPRITE_FILE_FONT, MkFont_Write(codes))},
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
    // The parity of the first byte picks sprite or font; the remaining bytes are the file.
    const int32_t kind = data[0] % 2;
    // Exactly the bytes, so that a read past them is caught.
    const std::vector<uint8_t> file(data + 1, data + size);
    // An empty file is passed as a null pointer with size zero.
    const void* bytes = file.empty() ? nullptr : file.data();
    constexpr char kName[] = "fuzz.spr";
    // A nonzero check result means refusal, and then nothing is loaded.
    if (QSprite_CheckFile(bytes, file.size(), kind, kName)) return 0;
    Resource_NewROMResource(kName, static_cast<int32_t>(file.size()), bytes);
    QSprite sprite{};
    if (QSprite_Load(&sprite, kName)) {
        if (QTilemap* map = sprite.ptTilemap)
            for (int32_t row = 0; row < map->nRows; ++row) QTilemap_UpdateGraphicWidth(map, row);
        int32_t sum = 0;
        // Touches every frame's texture pointer; the sum itself is discarded.
        for (int32_t i = 0; i < sprite.nFrames; ++i)
            sum += sprite.ptFrames[i].ptTexture->nWidth + sprite.ptFrames[i].nAdvance;
        // A 4 by 2 text map drawn with the loaded sprite is given control bytes 1, 2 and 0xFF
        // along with plain letters.
        QTilemap* text = QTilemap_New(4, 2, &sprite);
        QTilemap_SetString(text, "\x01\x02\xff text", 1, 0);
        QTilemap_Delete(text);
        (void)sum;
        QSprite_DeAlloc(&sprite);
    }
    // The resource is removed whether or not loading succeeded, so the next input can reuse the
    // name.
    Resource_DeleteROMResource(kName);
    return 0;
}
