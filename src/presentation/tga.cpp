/*
 * Decodes Targa images from memory into 0xAARRGGBB words and writes 32-bit uncompressed Targa
 * files. ReadImage is the single decoder: it resets the file-wide TGAState, reads the header,
 * skips the id field, loads any colour map into TGA_anColorMap, then reads every pixel through
 * TGA_ReadPixel, which unpacks run-length packets and maps indices. TGA_Check runs it with no
 * output to validate the image and learn its size, and TGA_Decode runs it again to fill the
 * pixels, so TGA_Read walks each image twice. Errors are formatted into TGA_zError by Fail, and
 * all calls share these globals.
 */
#include "presentation/tga.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/resource.h"

namespace {

constexpr size_t TGA_HEADER_SIZE = 18;
constexpr int32_t TGA_ERROR_SIZE = 512;

struct TGAHeader {
    uint8_t nIdLength;
    uint8_t nColorMapType;
    uint8_t nImageType;
    uint16_t nColorMapFirst;
    uint16_t nColorMapLength;
    uint8_t nColorMapEntryBits;
    uint16_t nWidth;
    uint16_t nHeight;
    uint8_t nPixelBits;
    uint8_t nDescriptor;
};

// One image at a time, reset for each walk over it.
struct TGAState {
    const uint8_t* pnFile;
    size_t nFileSize;
    size_t nFilePos;
    bool isTruncated;  // a read went past the end (it read 0)
    bool isMapped;
    bool isRLEEncoded;
    // Pixels still owed by the current packet after the one that opened it.
    int32_t nRLECount;
    bool bRLEFlag;  // the packet repeats its first pixel
    // The last decoded colour, which repeat packets replay.
    uint32_t nLastPixel;
    int32_t nMapFirst;
    int32_t nMapEnd;  // one past the last entry the file gives
};

TGAState TGA_t;
uint32_t TGA_anColorMap[TGA_COLOR_MAP_SIZE];
char TGA_zError[TGA_ERROR_SIZE];
const char* TGA_zName = "";

// Null, so callers can `return Fail(...)` from a check that answers the reason.
bool Fail(const char* format, ...) LDEBUG_PRINTF(1, 2);
bool Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(TGA_zError, sizeof TGA_zError, format, args);
    va_end(args);
    return false;
}

bool FailTruncated() { return Fail("TGA_Load(): Truncated file '%s'", TGA_zName); }

// Past the end it answers 0 and sets isTruncated instead of failing, so callers can read whole
// structures and check the flag once afterwards.
uint8_t TGA_GetByte() {
    if (TGA_t.nFilePos >= TGA_t.nFileSize) {
        TGA_t.isTruncated = true;
        return 0;
    }
    return TGA_t.pnFile[TGA_t.nFilePos++];
}

uint16_t GetWord() {
    const uint8_t lo = TGA_GetByte();
    // Little-endian: the first byte is the low one. lo is read into its own variable so that the
    // two reads happen in order.
    return static_cast<uint16_t>(lo | TGA_GetByte() << 8);
}

// The word whose bytes in memory are blue, green, red, alpha.
uint32_t TGA_PutPixel(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    return alpha << 24 | red << 16 | green << 8 | blue;
}

void TGA_ReadHeader(TGAHeader* h) {
    h->nIdLength = TGA_GetByte();
    h->nColorMapType = TGA_GetByte();
    h->nImageType = TGA_GetByte();
    h->nColorMapFirst = GetWord();
    h->nColorMapLength = GetWord();
    h->nColorMapEntryBits = TGA_GetByte();
    for (int32_t i = 0; i < 4; ++i) TGA_GetByte();  // origin
    h->nWidth = GetWord();
    h->nHeight = GetWord();
    h->nPixelBits = TGA_GetByte();
    h->nDescriptor = TGA_GetByte();
}

// 15 and 16 bits: five bits each, the attribute bit ignored.
uint32_t Colour16(uint32_t lo, uint32_t hi) {
    // Each five-bit field is shifted left 3 into the range 0..248. For example, lo 0xFF and hi
    // 0x7F give red (0x7F >> 2) & 31 = 31, green 3 << 3 | 7 = 31 and blue 31, so 248 each, fully
    // opaque.
    return TGA_PutPixel(((hi >> 2) & 31) << 3, (((hi & 3) << 3) | (lo >> 5)) << 3, (lo & 31) << 3, 255);
}

uint32_t Read24Or32(int32_t bits) {
    const uint32_t blue = TGA_GetByte();
    const uint32_t green = TGA_GetByte();
    const uint32_t red = TGA_GetByte();
    // Stored order is blue, green, red, then alpha for 32 bits. 24-bit pixels are opaque.
    return TGA_PutPixel(red, green, blue, bits == 32 ? TGA_GetByte() : 255);
}

bool TGA_ReadPaletteEntry(int32_t bits, uint32_t* colour) {
    switch (bits) {
        case 8: {
            const uint32_t grey = TGA_GetByte();
            *colour = TGA_PutPixel(grey, grey, grey, 255);
            return true;
        }
        case 15:
        case 16: {
            const uint32_t lo = TGA_GetByte();
            *colour = Colour16(lo, TGA_GetByte());
            return true;
        }
        case 24:
        case 32: *colour = Read24Or32(bits); return true;
        default: return Fail("Unknown colormap pixel size (#2) - %d", bits);
    }
}

bool TGA_ReadPixel(int32_t bits, uint32_t* pixel) {
    if (TGA_t.isRLEEncoded) {
        // Inside a packet, a repeat packet answers the saved colour without reading anything. A
        // raw packet falls through and reads its next pixel.
        if (TGA_t.nRLECount > 0) {
            --TGA_t.nRLECount;
            if (TGA_t.bRLEFlag) {
                *pixel = TGA_t.nLastPixel;
                return true;
            }
        } else {
            const uint8_t h = TGA_GetByte();
            TGA_t.bRLEFlag = (h & 0x80) != 0;
            // Counts the pixels in the packet, less the one read below. A repeat header 0x83 gives
            // 131 - 127 = 4 pixels, so 3 remain. A raw header 0x03 gives 3 + 1 = 4 pixels, also
            // leaving 3.
            TGA_t.nRLECount = (TGA_t.bRLEFlag ? h - 127 : h + 1) - 1;
        }
    }
    uint32_t colour = 0;
    uint32_t index = 0;
    switch (bits) {
        case 8:
            index = TGA_GetByte();
            colour = TGA_PutPixel(index, index, index, 255);
            break;
        case 15:
        case 16: {
            const uint32_t lo = TGA_GetByte();
            const uint32_t hi = TGA_GetByte();
            colour = Colour16(lo, hi);
            // For 16-bit mapped images the two bytes form the index, low byte first. 24- and
            // 32-bit pixels leave the index at 0.
            index = lo | hi << 8;
            break;
        }
        case 24:
        case 32: colour = Read24Or32(bits); break;
        default: return Fail("TGA_Load(): Unknown pixel size (#2) - %d", bits);
    }
    // Checked after the read, so a short file fails here instead of yielding zero pixels.
    if (TGA_t.isTruncated) return FailTruncated();
    if (TGA_t.isMapped) {
        const auto i = static_cast<int32_t>(index);
        // Only entries this file supplied are accepted. Other slots of the shared table may still
        // hold an earlier image's colours.
        if (i < TGA_t.nMapFirst || i >= TGA_t.nMapEnd)
            return Fail("TGA_Load(): Color index %d outside the color map", i);
        colour = TGA_anColorMap[i];
    }
    // Saved for every pixel, so a repeat packet replays the colour after mapping.
    TGA_t.nLastPixel = colour;
    *pixel = colour;
    return true;
}

// One walk over the image: every check, and the pixels when out is given. A
// walk that passed with no output passes again with it.
bool ReadImage(const uint8_t* data, size_t size, uint32_t* out, TGAHeader* h) {
    // Resets all state, so the Check walk and the Decode walk start identically.
    TGA_t = TGAState{data, size, 0, false, false, false, 0, false, 0, 0, 0};
    // Once 18 bytes are known to exist, the header reads cannot run short.
    if (size < TGA_HEADER_SIZE) return FailTruncated();
    TGA_ReadHeader(h);
    // Compares against the bytes left, which cannot underflow because the position is 18 here.
    if (h->nIdLength > size - TGA_t.nFilePos) return FailTruncated();
    TGA_t.nFilePos += h->nIdLength;

    const int32_t type = h->nImageType;
    // Accepts types 1 to 3 and 9 to 11. Types 9 and above are the run-length forms, as the
    // isRLEEncoded test below assumes.
    if (type == 0 || (type >= 4 && type <= 8) || type > 11) return Fail("TGA_Load(): Unknown Targa image type %d", type);
    TGA_t.isMapped = type == 1 || type == 9;
    if (TGA_t.isMapped && h->nColorMapType != 1)
        return Fail("TGA_Load(): Mapped image (type %d) with color map type != 1", type);
    // A colour map is read whenever one is present, even on an unmapped image, so its bytes are
    // skipped before the pixels.
    if (h->nColorMapType != 0) {
        const int32_t colours = h->nColorMapFirst + h->nColorMapLength + 1;
        // Requires first + length + 1 to stay within TGA_COLOR_MAP_SIZE - 1, so the highest index
        // written, first + length - 1, is inside the table.
        if (colours > TGA_COLOR_MAP_SIZE - 1) return Fail("TGA_Load(): Too many colors - %d", colours);
        TGA_t.nMapFirst = h->nColorMapFirst;
        TGA_t.nMapEnd = h->nColorMapFirst + h->nColorMapLength;
        for (int32_t i = TGA_t.nMapFirst; i < TGA_t.nMapEnd; ++i)
            if (!TGA_ReadPaletteEntry(h->nColorMapEntryBits, &TGA_anColorMap[i])) return false;
        if (TGA_t.isTruncated) return FailTruncated();
    }
    TGA_t.isRLEEncoded = type >= 9;

    const int32_t width = h->nWidth;
    const int32_t height = h->nHeight;
    // Multiplies in 64 bits, because both fields can be 65535 and their product overflows a signed
    // 32-bit value.
    if (int64_t{width} * height > TGA_MAX_PIXELS)
        return Fail("TGA_Load(): Image of %d x %d pixels is too large", width, height);
    const bool isTopDown = (h->nDescriptor & 0x20) != 0;
    // The top two descriptor bits pick the interleave: 1 takes every second row, 2 every fourth.
    const int32_t interleave = h->nDescriptor >> 6;
    const int32_t step = interleave == 2 ? 4 : interleave == 1 ? 2 : 1;
    int32_t counter = 0;
    int32_t startLine = 0;
    for (int32_t n = 0; n < height; ++n) {
        const int32_t row = isTopDown ? counter : height - 1 - counter;
        uint32_t* target = out ? out + static_cast<size_t>(row) * width : nullptr;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            if (!TGA_ReadPixel(h->nPixelBits, &pixel)) return false;
            if (target) target[x] = pixel;
        }
        // Interleaved rows: every step-th row, then the next start line's.
        counter += step;
        // For example, height 5 with step 2 visits rows 0, 2, 4, then 1, 3.
        if (counter >= height) counter = ++startLine;
    }
    return true;
}

}  // namespace

void TGA_Open() {}
void TGA_Close() {}

const char* TGA_Check(const uint8_t* data, size_t size, const char* name, int32_t* width, int32_t* height) {
    TGA_zName = name ? name : "";
    TGAHeader h{};
    // Null data is treated as empty, which fails as truncated.
    const bool ok = ReadImage(data, data ? size : 0, nullptr, &h);
    // The name is kept only for the messages of this one call.
    TGA_zName = "";
    if (!ok) return TGA_zError;
    if (width) *width = h.nWidth;
    if (height) *height = h.nHeight;
    return nullptr;
}

void TGA_Decode(const uint8_t* data, size_t size, uint32_t* pixels) {
    TGAHeader h{};
    // Runs the same walk with output. Its result is not looked at, because an image that passed
    // the check passes this walk too.
    if (data && pixels) ReadImage(data, size, pixels, &h);
}

int32_t TGA_Read(uint32_t** pixels, int32_t* width, int32_t* height, const char* name) {
    int32_t size = 0;
    void* data = Resource_Load(name, &size);
    if (!data) LDebug_Fatal("Failed to read file \"%s\"", name);
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    int32_t w = 0;
    int32_t h = 0;
    const char* error = TGA_Check(bytes, n, name, &w, &h);
    if (error) LDebug_Fatal("%s", error);
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    // An empty image still asks for one word, so the size requested is never zero.
    auto* out = static_cast<uint32_t*>(Mem_AllocFn((count ? count : 1) * sizeof(uint32_t), alignof(uint32_t)));
    TGA_Decode(bytes, n, out);
    // Releases the resource once decoded. The pixels were copied into out.
    Resource_Flush(data);
    *pixels = out;
    *width = w;
    *height = h;
    return 1;
}

int32_t TGA_Write(const char* name, const uint32_t* pixels, int32_t width, int32_t height) {
    // Sizes must fit the 16-bit header fields. Null pixels are allowed only for an empty image.
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF || (!pixels && width && height))
        LDebug_Fatal("TGA_Write(): Cannot write an image of %d x %d pixels to '%s'.", width, height, name);
    File* file = File_New(name, "w");
    if (!file) LDebug_Fatal("TGA_Write(): Failed to open file '%s' for writing.", File_GetRealFilename(name));
    uint8_t header[TGA_HEADER_SIZE] = {};
    // Type 2 is uncompressed true-colour. Width and height are stored low byte first at bytes 12
    // to 15, with 32 bits per pixel. Descriptor 0 marks the rows as bottom-up.
    header[2] = 2;
    header[12] = static_cast<uint8_t>(width);
    header[13] = static_cast<uint8_t>(width >> 8);
    header[14] = static_cast<uint8_t>(height);
    header[15] = static_cast<uint8_t>(height >> 8);
    header[16] = 32;
    // The file layer answers 0 for a failed write.
    bool ok = File_Write(file, header, sizeof header) != 0;
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    // Writes rows from the bottom of the image upward to match the bottom-up header, and stops at
    // the first failed write.
    for (int32_t y = height; ok && y-- > 0;) {
        const uint32_t* from = pixels + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            // Bytes go low first, so 0xAARRGGBB is written as blue, green, red, alpha.
            row[4 * x] = static_cast<uint8_t>(from[x]);
            row[4 * x + 1] = static_cast<uint8_t>(from[x] >> 8);
            row[4 * x + 2] = static_cast<uint8_t>(from[x] >> 16);
            row[4 * x + 3] = static_cast<uint8_t>(from[x] >> 24);
        }
        // A zero-width row writes nothing and counts as success.
        ok = row.empty() || File_Write(file, row.data(), static_cast<int32_t>(row.size())) != 0;
    }
    // Closes the file before any failure is reported.
    File_Delete(file);
    if (!ok) LDebug_Fatal("TGA_Write(): Failed to write file '%s'.", File_GetRealFilename(name));
    return 0;
}
