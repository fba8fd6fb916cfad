/*
 * Loads sprite sets from image files, font chunk containers and sprite files, and manages their
 * storage. QSprite_Load picks the source, runs the matching check (CheckFont or CheckVane), so a
 * broken file stops with a fatal message before any byte is read for building, then the matching
 * loader fills the sprite. QSprite_Alloc must come first: it clears the record and lays out the
 * frames, one header entry and the textures in a single block. QSprite_InitFrame and
 * QSprite_AllocTexture then write into that block. QSprite_DeAlloc frees it all.
 */
#include "presentation/qsprite.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "foundation/tvf.h"
#include "presentation/filebytes.h"
#include "presentation/qtilemap.h"

namespace {

constexpr uint32_t QSPRITE_MAGIC = 0x454E4156u;  // "VANE"
constexpr int32_t QSPRITE_TYPE_WIDE = 7;
constexpr int32_t QSPRITE_TYPE_NARROW = 9;
// Bytes of the sprite file header. The frame entries start right after it, one per frame, 40 bytes
// each for the wide type and 32 for the narrow.
constexpr size_t QSPRITE_HEADER = 52;
constexpr size_t QSPRITE_WIDE_ENTRY = 40;
constexpr size_t QSPRITE_NARROW_ENTRY = 32;
// Frame counts stay within 16 bits because QSprite keeps nFrames as uint16_t.
constexpr int64_t QSPRITE_MAX_FRAMES = 65535;
constexpr int64_t QTILEMAP_MAX_SIDE = 32767;  // the map holds its sides in 16 bits
constexpr uint32_t QSPRITE_TYPE_FONT = TVF_MakeId("FONT");
constexpr uint32_t QSPRITE_ID_FNTH = TVF_MakeId("FNTH");
constexpr uint32_t QSPRITE_ID_TRAN = TVF_MakeId("TRAN");
constexpr uint32_t QSPRITE_ID_TRN2 = TVF_MakeId("TRN2");
constexpr uint32_t QSPRITE_ID_ANMF = TVF_MakeId("ANMF");
// Least FNTH size for the fields the loader reads (bytes 0 to 23), the size of a TRAN table of 256
// two-byte entries, and the ANMF entry stride.
constexpr uint32_t QSPRITE_FNTH_SIZE = 24;
constexpr uint32_t QSPRITE_TRAN_SIZE = 512;
constexpr uint32_t QSPRITE_ANMF_ENTRY = 40;

// Every check message is built here, so each Fault call overwrites the previous text. The returned
// pointer is good until the next failing check, and texts longer than 511 characters are cut.
char QSprite_zFault[512];

const char* Fault(const char* format, ...) LDEBUG_PRINTF(1, 2);
const char* Fault(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(QSprite_zFault, sizeof QSprite_zFault, format, args);
    va_end(args);
    return QSprite_zFault;
}

// Bytes per pixel for the row-length check: 2 for ARGB1555, 4 for ARGB8888 and 1 for any other
// format.
int64_t PixelBytes(int64_t format) {
    if (format == TEXTURE_FORMAT_ARGB1555) return 2;
    if (format == TEXTURE_FORMAT_ARGB8888) return 4;
    return 1;
}

// Needs 8 bytes for the magic word and the type; any type other than 7 or 9 is rejected.
bool IsSpriteFile(const uint8_t* p, size_t size) {
    return p && size >= 8 && FileBytes_U32(p) == QSPRITE_MAGIC &&
           (FileBytes_I32(p + 4) == QSPRITE_TYPE_WIDE || FileBytes_I32(p + 4) == QSPRITE_TYPE_NARROW);
}

// The whole TVF image is checked before its container type is read.
bool IsFontContainer(const uint8_t* p, size_t size) {
    return p && TVF_CheckImage(p, size) == TVF_IMAGE_OK && TVF_GetContainerType(p) == QSPRITE_TYPE_FONT;
}

const char* CheckVane(const uint8_t* p, size_t size, const char* name) {
    if (!IsSpriteFile(p, size)) return Fault("Invalid sprite file: %s", name);
    // Header, entries, palette block and every texture's pixels.
    TextureFileInfo info{};
    if (const char* fault = Texture_CheckFile(p, size, TEXTURE_FILE_SET, name, &info))
        return Fault("Invalid sprite file: %s: %s", name, fault);
    if (info.nCount < 1 || info.nCount > QSPRITE_MAX_FRAMES)
        return Fault("Invalid sprite file: %s: %d frames (1 to 65535).", name, info.nCount);
    if (FileBytes_I32(p + 4) == QSPRITE_TYPE_WIDE && info.nPaletteOffset == 0) {
        // Without a palette the header's own format sizes the pixels.
        const int64_t format = FileBytes_I32(p + 48);
        // Wide entry: byte 0 is the pixel offset, 4 the bytes per row, 8 the width and 12 the
        // height. A row must hold width times pixel size: width 10 in ARGB8888 needs at least 40
        // bytes per row.
        for (int32_t i = 0; i < info.nCount; ++i) {
            const uint8_t* e = p + QSPRITE_HEADER + static_cast<size_t>(i) * QSPRITE_WIDE_ENTRY;
            if (int64_t{FileBytes_I32(e + 4)} < int64_t{FileBytes_I32(e + 8)} * PixelBytes(format))
                return Fault("Invalid sprite file: %s: frame %d: rows too short for format %lld.", name, i,
                             static_cast<long long>(format));
            // The pixel block, bytes per row times height, must fit between its offset and the
            // file's end. The 64-bit products keep the arithmetic from wrapping.
            if (int64_t{FileBytes_I32(e + 4)} * FileBytes_I32(e + 12) > static_cast<int64_t>(size) - FileBytes_I32(e))
                return Fault("Invalid sprite file: %s: frame %d: pixels run past the end.", name, i);
        }
    }
    // Header bytes 28 hold the tile-map offset; 0 means the file has no map.
    const int64_t mapAt = FileBytes_I32(p + 28);
    if (mapAt != 0) {
        // The block must start inside the file with room for its whole header.
        if (mapAt < 0 || mapAt > static_cast<int64_t>(size) - QTILEMAP_ROM_HEADER)
            return Fault("Invalid sprite file: %s: the tile-map block at %lld runs past the end.", name,
                         static_cast<long long>(mapAt));
        const uint8_t* m = p + mapAt;
        const int64_t columns = FileBytes_I32(m + 16);
        const int64_t rows = FileBytes_I32(m + 20);
        // Each side is limited to 0..32767, so the product cannot overflow. For example, 100 x 50
        // cells need the bytes of 5000 cells after the header.
        if (columns < 0 || rows < 0 || columns > QTILEMAP_MAX_SIDE || rows > QTILEMAP_MAX_SIDE ||
            columns * rows * QTILEMAP_ROM_CELL > static_cast<int64_t>(size) - mapAt - QTILEMAP_ROM_HEADER)
            return Fault("Invalid sprite file: %s: a tile map of %lld x %lld cells does not fit.", name,
                         static_cast<long long>(columns), static_cast<long long>(rows));
        for (int64_t i = 0; i < columns * rows; ++i) {
            // Each cell's tile is read as one byte. Values from 0 up to and including the frame
            // count pass.
            const int32_t tile = m[QTILEMAP_ROM_HEADER + i * QTILEMAP_ROM_CELL + QTILEMAP_ROM_TILE];
            if (tile > info.nCount)
                return Fault("Invalid sprite file: %s: tile %lld names frame %d of %d.", name,
                             static_cast<long long>(i), tile, info.nCount);
        }
    }
    return nullptr;
}

// A chunk's data and size; null when it has none.
const uint8_t* ChunkData(const void* first, uint32_t id, const void* container, uint32_t* size) {
    // size is zeroed first, so a caller sees 0 for a missing chunk.
    const void* chunk = TVF_FindChunk(first, id);
    *size = 0;
    if (!chunk) return nullptr;
    TVF_GetChunkAttributes(size, nullptr, chunk);
    return static_cast<const uint8_t*>(TVF_GetChunkData(chunk, container));
}

const char* CheckFont(const uint8_t* p, size_t size, const char* name) {
    if (!IsFontContainer(p, size)) return Fault("Invalid sprite file: %s", name);
    const void* first = TVF_GetFirstChunk(p);
    if (!first) return Fault("TVF file corrupt: %s: the container is empty.", name);
    uint32_t headerSize, codesSize, framesSize;
    const uint8_t* header = ChunkData(first, QSPRITE_ID_FNTH, p, &headerSize);
    const uint8_t* frames = ChunkData(first, QSPRITE_ID_ANMF, p, &framesSize);
    // TRAN wins when both tables are present, the same choice LoadFont makes, so the check and the
    // loader read the same table.
    const bool tran = TVF_FindChunk(first, QSPRITE_ID_TRAN) != nullptr;
    const uint8_t* codes = ChunkData(first, tran ? QSPRITE_ID_TRAN : QSPRITE_ID_TRN2, p, &codesSize);
    // FNTH bytes 4 hold the frame count. LoadFont also reads bytes 0, 12, 16 and 20, hence the
    // 24-byte minimum.
    if (!header || headerSize < QSPRITE_FNTH_SIZE) return Fault("TVF file corrupt: %s: no font header.", name);
    if (!frames || !codes) return Fault("TVF file corrupt: %s: no frames or no character codes.", name);
    const int64_t count = FileBytes_I32(header + 4);
    if (count < 1 || count > QSPRITE_MAX_FRAMES)
        return Fault("TVF file corrupt: %s: %lld frames (1 to 65535).", name, static_cast<long long>(count));
    // Each frame needs one 40-byte ANMF entry, so 96 frames need 3840 bytes.
    if (framesSize < count * QSPRITE_ANMF_ENTRY)
        return Fault("TVF file corrupt: %s: %u bytes of frames for %lld frames.", name, framesSize,
                     static_cast<long long>(count));
    if (tran) {
        // TRAN holds one signed 16-bit frame number per byte code 0..255. A 0 means no character.
        // Other values must be 1..count, since frame numbers are stored plus one.
        if (codesSize < QSPRITE_TRAN_SIZE) return Fault("TVF file corrupt: %s: a short character table.", name);
        int64_t used = 0;
        for (int32_t i = 0; i < 256; ++i) {
            const int32_t frame = FileBytes_I16(codes + 2 * i);
            if (frame == 0) continue;
            if (frame < 0 || frame > count)
                return Fault("TVF file corrupt: %s: character %d names frame %d of %lld.", name, i, frame,
                             static_cast<long long>(count));
            ++used;
        }
        // Each used entry becomes one slot of the count-long character table that LoadFont fills.
        if (used > count)
            return Fault("TVF file corrupt: %s: %lld characters for %lld frames.", name, static_cast<long long>(used),
                         static_cast<long long>(count));
    } else if (codesSize < count * 2) {
        // TRN2 instead holds one 16-bit code per frame, in frame order.
        return Fault("TVF file corrupt: %s: %u bytes of codes for %lld frames.", name, codesSize,
                     static_cast<long long>(count));
    }
    // Frames may only name textures present as complete chunks, and a font with none is rejected.
    const int32_t textures = Texture_GetNumberOfTVFTextureChunks(p);
    if (textures < 1) return Fault("TVF file corrupt: %s: no complete texture.", name);
    if (const char* fault = Texture_CheckFile(p, size, TEXTURE_FILE_CHUNKS, name, nullptr))
        return Fault("TVF file corrupt: %s: %s", name, fault);
    // Byte 20 of each ANMF entry is the frame's texture index, which must lie in 0..textures-1.
    for (int64_t i = 0; i < count; ++i) {
        const int32_t texture = FileBytes_I16(frames + i * QSPRITE_ANMF_ENTRY + 20);
        if (texture < 0 || texture >= textures)
            return Fault("TVF file corrupt: %s: frame %lld names texture %d of %d.", name, static_cast<long long>(i),
                         texture, textures);
    }
    return nullptr;
}

void LoadImage(QSprite* s, const char* path, void* data, int32_t size) {
    // One frame and one texture. The format 0xFF is replaced by the texture's own format once the
    // download is done.
    QSprite_Alloc(s, 1, 1, 0, 0, 0, 0, 0xFF);
    Texture* t = &s->ptTextures[0];
    Texture_AllocAndDownloadFromFile(t, nullptr, path, data, size, 1);
    QSprite_InitFrame(s, 0, 0, t->nWidth, t->nHeight, 0, 0, t->nWidth, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    // The header entry copies frame 0's size and advance, so the width, height and space queries
    // answer the image's size.
    QSpriteFrame* h = QSprite_GetHeader(s);
    h->nWidth = s->ptFrames[0].nWidth;
    h->nHeight = s->ptFrames[0].nHeight;
    h->nAdvance = s->ptFrames[0].nAdvance;
    s->nFormat = static_cast<uint8_t>(t->nFormat & 0xFF);
    // A 1 x 1 tile map whose single cell holds tile 1.
    s->ptTilemap = QTilemap_New(1, 1, s);
    QTilemap_SetTile(s->ptTilemap, 0, 0, 1);
    QTilemap_UpdateGraphicWidth(s->ptTilemap, 0);
    // The file data is released after the download.
    Resource_Flush(data);
}

// The code of a code-page-1252 byte, through UTF-8 as the text layer has it.
uint16_t CharacterCode(int32_t byte) {
    // The byte is converted as ISO-8859-1 to UTF-8, then decoded; only the low 16 bits of the code
    // are kept.
    const char in = static_cast<char>(byte);
    char utf8[4] = {};
    const int32_t n = Unicode_ISO8859_1toUTF8(utf8, &in, 1);
    uint32_t code = 0;
    Unicode_UTF8toWCHAR(&code, utf8, n, 0);
    return static_cast<uint16_t>(code);
}

void LoadFont(QSprite* s, const uint8_t* p) {
    const void* first = TVF_GetFirstChunk(p);
    // size is shared by every lookup and never read afterwards; CheckFont has already checked the
    // sizes.
    uint32_t size = 0;
    const uint8_t* header = ChunkData(first, QSPRITE_ID_FNTH, p, &size);
    const uint8_t* frames = ChunkData(first, QSPRITE_ID_ANMF, p, &size);
    const uint8_t* tran = ChunkData(first, QSPRITE_ID_TRAN, p, &size);
    const uint8_t* trn2 = tran ? nullptr : ChunkData(first, QSPRITE_ID_TRN2, p, &size);
    const int32_t count = FileBytes_I32(header + 4);
    const int32_t textures = Texture_GetNumberOfTVFTextureChunks(p);
    // From FNTH, bytes 16 and 20 give the width and height and 12 the space. A zero word at byte 0
    // makes the font one-size.
    QSprite_Alloc(s, count, textures, FileBytes_I32(header + 16), FileBytes_I32(header + 20),
                  FileBytes_I32(header + 12), FileBytes_I32(header) == 0, 0);
    Texture_AllocTVFTextureChunks(p, s->ptTextures, textures, nullptr);
    const size_t tableBytes = sizeof(QSpriteChar) * static_cast<size_t>(count);
    // One character slot per frame. Slots that TRAN leaves unfilled stay zero (code 0, frame 0)
    // and sort to the front.
    s->ptCharacters = static_cast<QSpriteChar*>(Mem_Alloc(tableBytes));
    std::memset(s->ptCharacters, 0, tableBytes);
    if (tran) {
        int32_t n = 0;
        // Each nonzero TRAN entry becomes a character with that byte's code. n stops at count, so
        // the table is never overrun.
        for (int32_t i = 0; i < 256 && n < count; ++i)
            if (const int16_t frame = FileBytes_I16(tran + 2 * i))
                s->ptCharacters[n++] = QSpriteChar{CharacterCode(i), static_cast<uint16_t>(frame)};
    } else {
        // TRN2 gives frame i the code at entry i, stored with frame number i + 1.
        for (int32_t i = 0; i < count; ++i)
            s->ptCharacters[i] = QSpriteChar{FileBytes_U16(trn2 + 2 * i), static_cast<uint16_t>(i + 1)};
    }
    // Sorted by code, ascending. Equal codes keep no set order, since qsort is not stable.
    std::qsort(s->ptCharacters, static_cast<size_t>(count), sizeof(QSpriteChar), QSprite_FontQSortCallback);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* f = frames + static_cast<size_t>(i) * QSPRITE_ANMF_ENTRY;
        // ANMF entry: 20 texture, 22 width, 24 height, 26 advance, 34 and 36 offsets, 0 flags,
        // then the four floats from byte 4 as left U, top V, right U and bottom V.
        QSprite_InitFrame(s, i, FileBytes_I16(f + 20), FileBytes_I16(f + 22), FileBytes_I16(f + 24),
                          FileBytes_I16(f + 34), FileBytes_I16(f + 36), FileBytes_I16(f + 26), FileBytes_U32(f),
                          FileBytes_F32(f + 4), FileBytes_F32(f + 8), FileBytes_F32(f + 12), FileBytes_F32(f + 16));
    }
}

void LoadSpriteFile(QSprite* s, const uint8_t* p) {
    // Header: 18 option, 24 palette offset, 28 map offset, 32 frame count, 40 width, 44 height, 48
    // format.
    const int32_t type = FileBytes_I32(p + 4);
    const int32_t paletteAt = FileBytes_I32(p + 24);
    const int32_t mapAt = FileBytes_I32(p + 28);
    const int32_t count = FileBytes_I32(p + 32);
    const int32_t option = FileBytes_I16(p + 18);
    Palette* palette = nullptr;
    int32_t format = FileBytes_I32(p + 48);
    if (paletteAt != 0) {
        palette = static_cast<Palette*>(Mem_AllocFn(sizeof(Palette), alignof(Palette)));
        *palette = Palette{-1, 0, nullptr};
        // With a palette, the palette's count field replaces the header's format value and is
        // passed as the format of every wide frame.
        format = FileBytes_I32(p + paletteAt + PALETTE_FILE_COUNT_OFFSET);
        Palette_Alloc(palette, p + paletteAt + PALETTE_FILE_COLOURS_OFFSET, format);
    }
    // A single-frame file is one-size, and textures match frames one to one.
    QSprite_Alloc(s, count, count, FileBytes_I32(p + 40), FileBytes_I32(p + 44), 0, count == 1,
                  static_cast<uint8_t>(format));
    // Must follow QSprite_Alloc, which clears the record, and precede the loop, since
    // QSprite_AllocTexture hands sprite->ptPalette to every texture.
    s->ptPalette = palette;
    for (int32_t i = 0; i < count; ++i) {
        if (type == QSPRITE_TYPE_WIDE) {
            const uint8_t* e = p + QSPRITE_HEADER + static_cast<size_t>(i) * QSPRITE_WIDE_ENTRY;
            // Wide frames share one format. Narrow frames carry their own format at entry byte 4,
            // 16-bit sizes, and flags at byte 28 that go to both the texture and the frame.
            QSprite_AllocTexture(s, i, FileBytes_I32(e + 4), FileBytes_I32(e + 8), FileBytes_I32(e + 12), format,
                                 option, 0, p + FileBytes_I32(e));
            QSprite_InitFrame(s, i, i, FileBytes_I32(e + 8), FileBytes_I32(e + 12), FileBytes_I32(e + 32),
                              FileBytes_I32(e + 36), FileBytes_I32(e + 16), 0, 0.0f, 0.0f, 1.0f, 1.0f);
        } else {
            const uint8_t* e = p + QSPRITE_HEADER + static_cast<size_t>(i) * QSPRITE_NARROW_ENTRY;
            const uint32_t flags = FileBytes_U32(e + 28);
            QSprite_AllocTexture(s, i, FileBytes_U16(e + 8), FileBytes_U16(e + 10), FileBytes_U16(e + 12),
                                 FileBytes_I32(e + 4), option, static_cast<int32_t>(flags), p + FileBytes_I32(e));
            QSprite_InitFrame(s, i, i, FileBytes_U16(e + 10), FileBytes_U16(e + 12), FileBytes_I16(e + 22),
                              FileBytes_I16(e + 24), FileBytes_I16(e + 14), flags, 0.0f, 0.0f, 1.0f, 1.0f);
        }
    }
    // The map is built from the block CheckVane has checked.
    if (mapAt != 0) s->ptTilemap = QTilemap_FromROMTilemap(p + mapAt, s);
}

bool IsImageName(const char* path) {
    // A case-sensitive substring match anywhere in the path: "a.png.bak" counts as an image,
    // "A.PNG" does not.
    for (const char* extension : {".tga", ".jpg", ".png", ".bmp"})
        if (std::strstr(path, extension)) return true;
    return false;
}

}  // namespace

// Null data is checked as zero bytes, so it fails as an invalid file. Any kind other than
// QSPRITE_FILE_FONT is checked as a sprite file.
const char* QSprite_CheckFile(const void* data, size_t size, int32_t kind, const char* name) {
    if (!name) name = "";
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p) size = 0;
    return kind == QSPRITE_FILE_FONT ? CheckFont(p, size, name) : CheckVane(p, size, name);
}

QSprite* QSprite_Load(QSprite* sprite, const char* path) {
    if (!sprite || !path || !Resource_Exists(path)) return nullptr;
    int32_t size = 0;
    void* data = Resource_Load(path, &size);
    if (!data) return nullptr;
    // Images are chosen by name, before any content check.
    if (IsImageName(path)) {
        LoadImage(sprite, path, data, size);
        return sprite;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    // A negative size from the loader counts as zero bytes and fails the check.
    const size_t bytes = size > 0 ? static_cast<size_t>(size) : 0;
    // Font containers are recognised by content; anything else must pass as a sprite file or the
    // load is fatal.
    if (IsFontContainer(p, bytes)) {
        if (const char* fault = CheckFont(p, bytes, path)) LDebug_Fatal("%s", fault);
        LoadFont(sprite, p);
        return sprite;  // the container stays loaded with the font
    }
    if (const char* fault = CheckVane(p, bytes, path)) LDebug_Fatal("%s", fault);
    LoadSpriteFile(sprite, p);
    Resource_Flush(data);
    return sprite;
}

void QSprite_DeAlloc(QSprite* sprite) {
    // A record never allocated, or already freed, has null frames, so a second call does nothing.
    if (!sprite || !sprite->ptFrames) return;
    if (sprite->ptPalette) {
        Palette_DeAlloc(sprite->ptPalette);
        Mem_DeAlloc(sprite->ptPalette);
    }
    QTilemap_Delete(sprite->ptTilemap);
    if (sprite->ptCharacters) Mem_DeAlloc(sprite->ptCharacters);
    // Textures are freed before the block they live in. The one Mem_DeAlloc of ptFrames then
    // releases the frames, the header entry and the textures together.
    for (int32_t i = 0; i < sprite->nTextures; ++i) Texture_Free(&sprite->ptTextures[i]);
    Mem_DeAlloc(sprite->ptFrames);
    *sprite = QSprite{};
}

QSpriteFrame* QSprite_GetHeader(const QSprite* sprite) {
    // The header entry sits at index nFrames, one past the last frame.
    return sprite && sprite->ptFrames ? &sprite->ptFrames[sprite->nFrames] : nullptr;
}
int32_t QSprite_GetWidth(const QSprite* sprite) {
    const QSpriteFrame* h = QSprite_GetHeader(sprite);
    return h ? h->nWidth : 0;
}
int32_t QSprite_GetHeight(const QSprite* sprite) {
    const QSpriteFrame* h = QSprite_GetHeader(sprite);
    return h ? h->nHeight : 0;
}
int32_t QSprite_GetSpace(const QSprite* sprite) {
    const QSpriteFrame* h = QSprite_GetHeader(sprite);
    return h ? h->nAdvance : 0;
}
int32_t QSprite_isOneSize(const QSprite* sprite) {
    const QSpriteFrame* h = QSprite_GetHeader(sprite);
    return h && (h->nFlags & QSPRITE_FLAG_ONE_SIZE) ? 1 : 0;
}
void QSprite_SetOneSize(QSprite* sprite, int32_t on) {
    QSpriteFrame* h = QSprite_GetHeader(sprite);
    if (!h) return;
    h->nFlags = on ? h->nFlags | QSPRITE_FLAG_ONE_SIZE : h->nFlags & ~QSPRITE_FLAG_ONE_SIZE;
}

void QSprite_Alloc(QSprite* sprite, int32_t frames, int32_t textures, int32_t width, int32_t height, int32_t space,
                   int32_t oneSize, uint8_t format) {
    // frames + 1 entries make room for the header entry, and the textures follow in the same
    // zeroed block. For example, 3 frames and 2 textures take 4 frame records plus 2 textures.
    const size_t frameBytes = sizeof(QSpriteFrame) * (static_cast<size_t>(frames) + 1);
    const size_t bytes = frameBytes + sizeof(Texture) * static_cast<size_t>(textures);
    auto* block = static_cast<uint8_t*>(Mem_AllocFn(bytes, alignof(QSpriteFrame)));
    std::memset(block, 0, bytes);
    *sprite = QSprite{};
    sprite->ptFrames = reinterpret_cast<QSpriteFrame*>(block);
    sprite->ptTextures = reinterpret_cast<Texture*>(block + frameBytes);
    // Counts above 65535 do not fit; the file checks keep loaded counts in range.
    sprite->nFrames = static_cast<uint16_t>(frames);
    sprite->nTextures = textures;
    sprite->nFormat = format;
    QSpriteFrame* h = QSprite_GetHeader(sprite);
    h->nWidth = static_cast<int16_t>(width);
    h->nHeight = static_cast<int16_t>(height);
    h->nAdvance = static_cast<int16_t>(space);
    // Sets or clears the one-size bit in the header entry written just above.
    QSprite_SetOneSize(sprite, oneSize);
}

void QSprite_InitFrame(QSprite* sprite, int32_t frame, int32_t texture, int32_t width, int32_t height, int32_t xOffset,
                       int32_t yOffset, int32_t advance, uint32_t flags, float leftU, float topV, float rightU,
                       float bottomV) {
    QSpriteFrame* f = &sprite->ptFrames[frame];
    // A frame naming a texture the sprite lacks draws untextured.
    Texture* t = texture >= 0 && texture < sprite->nTextures ? &sprite->ptTextures[texture] : nullptr;
    *f = QSpriteFrame{t, flags, static_cast<int16_t>(xOffset),
                      static_cast<int16_t>(yOffset), static_cast<int16_t>(width), static_cast<int16_t>(height),
                      static_cast<int16_t>(advance), leftU, topV, rightU, bottomV};
}

void QSprite_AllocTexture(QSprite* sprite, int32_t texture, int32_t bytesPerRow, int32_t width, int32_t height,
                          int32_t format, int32_t option, int32_t flags, const void* pixels) {
    // The sprite's palette, possibly null, goes to every texture, and the lowest flag bit is
    // always added to the caller's flags.
    Texture_AllocAndDownload(&sprite->ptTextures[texture], sprite->ptPalette, bytesPerRow, width, height, format,
                             option, flags | 1, pixels);
}

int QSprite_FontQSortCallback(const void* a, const void* b) {
    const int32_t x = static_cast<const QSpriteChar*>(a)->nCode;
    const int32_t y = static_cast<const QSpriteChar*>(b)->nCode;
    // Compares rather than subtracts, giving ascending order by code.
    return x < y ? -1 : x > y ? 1 : 0;
}
