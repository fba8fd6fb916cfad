// Targa images: decoding of every image type, the checks that keep a broken
// file from being read past its end, and the writer.
#include "presentation/tga.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "mkdata/mkbytes.h"
#include "mkdata/tgawriter.h"
#include "presentation/pc_offscreenbuffer.h"
#include "presentation/qvertex.h"
#include "presentation/renderlayer_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>;

// An 18-byte header.
MkBytes Header(int32_t type, int32_t width, int32_t height, int32_t bits, int32_t descriptor, int32_t mapType = 0,
               int32_t mapFirst = 0, int32_t mapLength = 0, int32_t mapBits = 0, int32_t idLength = 0) {
    // Writes the fields in file order (identification length, map type, image type, first map
    // entry, map length, map entry bits, four bytes of origin, width, height, pixel bits,
    // descriptor), so byte 17 is the descriptor that some tests patch afterwards.
    MkBytes b;
    b.U8(static_cast<uint8_t>(idLength));
    b.U8(static_cast<uint8_t>(mapType));
    b.U8(static_cast<uint8_t>(type));
    b.U16(static_cast<uint16_t>(mapFirst));
    b.U16(static_cast<uint16_t>(mapLength));
    b.U8(static_cast<uint8_t>(mapBits));
    b.U32(0);
    b.U16(static_cast<uint16_t>(width));
    b.U16(static_cast<uint16_t>(height));
    b.U8(static_cast<uint8_t>(bits));
    b.U8(static_cast<uint8_t>(descriptor));
    return b;
}

// Checks and decodes; the reason when the check refuses.
std::string Decode(const Bytes& bytes, Pixels* pixels, int32_t* width = nullptr, int32_t* height = nullptr) {
    int32_t w = -1;
    int32_t h = -1;
    // Exactly the bytes, so a read past them is caught.
    Bytes exact(bytes);
    // TGA_Check returns null when the image can be decoded and fills the size; any other result is
    // the refusal message, returned whole so tests compare all of it.
    const char* error = TGA_Check(exact.data(), exact.size(), "image.tga", &w, &h);
    if (error) return error;
    // Every pixel starts as 0xCCCCCCCC, so a pixel the decoder never writes stays visible; the
    // interleave test relies on this to see that each row is filled.
    pixels->assign(static_cast<size_t>(w) * h, 0xCCCCCCCCu);
    TGA_Decode(exact.data(), exact.size(), pixels->data());
    if (width) *width = w;
    if (height) *height = h;
    return "";
}

Pixels DecodeOk(const Bytes& bytes) {
    Pixels pixels;
    // On a refusal this records a failure and returns an empty vector, so the caller's comparison
    // fails as well.
    EXPECT_EQ(Decode(bytes, &pixels), "");
    return pixels;
}

// File layer and registry on a fresh working directory.
class TgaFiles : public testing::Test {
protected:
    // The file layer opens before the resource registry, and TearDown closes them in the reverse
    // order.
    void SetUp() override {
        File_Open();
        Resource_Open();
    }
    void TearDown() override {
        Resource_Close();
        File_Close();
    }
    void Write(const std::string& name, const Bytes& bytes) {
        vaq2test::WriteFile(dir_.file(name), std::string(bytes.begin(), bytes.end()));
    }
    // dir_ must stay declared before cwd_: members are built in declaration order, so the
    // directory exists when cwd_ is given its path, and it is destroyed only after cwd_.
    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};
};

}  // namespace

TEST(TgaDecode, UncompressedTrueColourTurnsBottomUpRowsUpright) {
    // Descriptor 0 means bottom-up, so the first file row (1,2,3 and 4,5,6) becomes the bottom
    // image row. The top row starts with 7,8,9, which is blue, green and red packed as 0xFF090807,
    // with alpha forced to 0xFF for 24 bits.
    MkBytes b = Header(2, 2, 2, 24, 0);
    for (uint8_t v : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) b.U8(v);  // blue, green, red per pixel
    EXPECT_EQ(DecodeOk(b.atData), (Pixels{0xFF090807u, 0xFF0C0B0Au, 0xFF030201u, 0xFF060504u}));
    b.atData[17] = 0x20;  // top to bottom
    EXPECT_EQ(DecodeOk(b.atData), (Pixels{0xFF030201u, 0xFF060504u, 0xFF090807u, 0xFF0C0B0Au}));
}

TEST(TgaDecode, RunLengthPacketsRepeatOrCopyAndCarryAcrossRows) {
    // 7 pixels wide, 1 row, 32 bits: a repeat packet of four, a raw packet of three.
    MkBytes b = Header(10, 7, 1, 32, 0x20);
    // A packet byte with the high bit set repeats the next pixel (low seven bits + 1) times, so
    // 0x83 gives 4; 0x02 below is a raw packet of 2 + 1 = 3 pixels. 32-bit pixels keep their own
    // alpha, here 0x80.
    b.U8(0x83);
    b.U32(0x80112233u);
    b.U8(0x02);
    for (uint32_t p : {0x01020304u, 0x05060708u, 0x090A0B0Cu}) b.U32(p);
    const uint32_t r = 0x80112233u;
    EXPECT_EQ(DecodeOk(b.atData), (Pixels{r, r, r, r, 0x01020304u, 0x05060708u, 0x090A0B0Cu}));
    // Packets carry on across row ends.
    MkBytes c = Header(10, 3, 2, 32, 0x20);
    // With width 3, the repeat of four fills row 0 and the first pixel of row 1, and the raw
    // packet of two finishes row 1.
    c.U8(0x83);
    c.U32(r);
    c.U8(0x01);
    c.U32(0x01020304u);
    c.U32(0x05060708u);
    EXPECT_EQ(DecodeOk(c.atData), (Pixels{r, r, r, r, 0x01020304u, 0x05060708u}));
}

TEST(TgaDecode, ColourMappedAndGreyAndSixteenBitPixels) {
    // Type 1, 8-bit indices, a 24-bit map of 2 entries.
    MkBytes b = Header(1, 2, 1, 8, 0x20, 1, 0, 2, 24);
    // Map entries are stored blue, green, red, so entry 0 (0x10,0x20,0x30) becomes 0xFF302010; the
    // two index bytes then pick entry 1 and then entry 0.
    for (uint8_t v : {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}) b.U8(v);
    b.U8(1);
    b.U8(0);
    EXPECT_EQ(DecodeOk(b.atData), (Pixels{0xFF605040u, 0xFF302010u}));
    // A map starting at entry 5 with 16-bit entries, read by 16-bit indices.
    MkBytes m = Header(9, 3, 1, 16, 0x20, 1, 5, 2, 16);
    m.U16(0x7C00);  // entry 5: red
    m.U16(0x001F);  // entry 6: blue
    // Index 6 is the second entry of a map starting at 5; its five blue bits 0x1F widen to 0xF8.
    m.U8(0x82);  // repeat 3 of index 6
    m.U16(6);
    EXPECT_EQ(DecodeOk(m.atData), (Pixels{0xFF0000F8u, 0xFF0000F8u, 0xFF0000F8u}));
    // Grey: 8-bit pixels and an 8-bit map entry for a true-colour image that
    // does not use its map.
    MkBytes g = Header(3, 2, 1, 8, 0x20, 1, 0, 1, 8);
    // This map byte is skipped; the grey levels 0x00 and 0xFF are copied into all three channels.
    g.U8(0x77);
    g.U8(0x00);
    g.U8(0xFF);
    EXPECT_EQ(DecodeOk(g.atData), (Pixels{0xFF000000u, 0xFFFFFFFFu}));
    // 15-bit true colour: five bits each, the attribute bit ignored.
    MkBytes f = Header(2, 2, 1, 15, 0x20);
    // 0x83E0 has the top bit set and green 0x1F. 0x2108 splits into red, green and blue of 8 each,
    // and 8 shifted left by three is 0x40.
    f.U16(0x83E0);  // green
    f.U16(0x2108);  // 8, 8, 8
    EXPECT_EQ(DecodeOk(f.atData), (Pixels{0xFF00F800u, 0xFF404040u}));
}

TEST(TgaDecode, TheColourMapHoldsAtMostSixteenThousandThreeHundredAndEightyTwoEntries) {
    // The map starts at entry 16000, and the one pixel indexes its last entry, 16000 + length - 1.
    auto image = [](int32_t length) {
        MkBytes b = Header(1, 1, 1, 16, 0, 1, 16000, length, 8);
        for (int32_t i = 0; i < length; ++i) b.U8(static_cast<uint8_t>(i));
        b.U16(static_cast<uint16_t>(16000 + length - 1));
        return b.atData;
    };
    Pixels pixels;
    // The count reported is first + length + 1, here 16000 + 383 + 1 = 16384; with 382 entries the
    // image is accepted.
    EXPECT_EQ(Decode(image(383), &pixels), "TGA_Load(): Too many colors - 16384");
    EXPECT_EQ(Decode(image(382), &pixels), "");
    EXPECT_EQ(pixels, Pixels{0xFF7D7D7Du});  // entry 381 is grey 381 & 0xFF
}

TEST(TgaDecode, InterleavedImagesWriteEveryRowOnce) {
    struct Case {
        int32_t descriptor;
        int32_t height;
        std::vector<int32_t> fileRowOf;  // for each image row from the top, the file row it came from
    } cases[] = {
        {0x20, 3, {0, 1, 2}},
        {0x00, 3, {2, 1, 0}},
        {0x60, 5, {0, 3, 1, 4, 2}},
        {0x60, 4, {0, 2, 1, 3}},
        {0xA0, 6, {0, 2, 4, 5, 1, 3}},
        {0xA0, 2, {0, 1}},
        {0xA0, 9, {0, 3, 5, 7, 1, 4, 6, 8, 2}},
        {0x80, 3, {2, 1, 0}},  // four-way, bottom-up
        {0xE0, 3, {0, 1, 2}},  // interleave 3 is none
    };
    // File row n holds grey level n, so the low byte of each decoded pixel names its source row,
    // and an unwritten row would show 0xCC. For 0x60 with height 5, file rows 0 to 4 land on image
    // rows 0, 2, 4, 1, 3, which reads {0, 3, 1, 4, 2} from the top.
    for (const Case& c : cases) {
        MkBytes b = Header(3, 1, c.height, 8, c.descriptor);
        for (int32_t n = 0; n < c.height; ++n) b.U8(static_cast<uint8_t>(n));
        Pixels pixels = DecodeOk(b.atData);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(c.height));
        std::vector<int32_t> seen;
        for (uint32_t p : pixels) seen.push_back(static_cast<int32_t>(p & 0xFF));
        EXPECT_EQ(seen, c.fileRowOf) << "descriptor " << c.descriptor << " height " << c.height;
    }
}

TEST(TgaDecode, EveryKindOfImageComesBackAsWritten) {
    // Every colour channel has its low three bits clear, so it survives five-bit storage
    // unchanged; the repeated colours give the run-length types runs to encode.
    const Pixels colours = {0xFFF80000u, 0xFF00F800u, 0xFF0000F8u, 0xFFF80000u, 0xFFF80000u, 0xFFF80000u,
                            0xFF808080u, 0xFF000000u, 0xFFF8F8F8u, 0xFF0000F8u, 0xFF0000F8u, 0xFF000000u};
    const Pixels map = {0xFF102030u, 0xFF405060u, 0xFF708090u};
    const Pixels indices = {0, 1, 2, 2, 2, 2, 1, 0, 0, 0, 1, 2};
    for (int32_t type : {1, 2, 3, 9, 10, 11}) {
        for (int32_t bits : {8, 15, 16, 24, 32}) {
            const bool mapped = type == 1 || type == 9;
            // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3, so type % 8 picks grey or
            // true colour. Grey is tried only at 8 bits, mapped indices only up to 16 bits, and
            // true colour never at 8.
            if (type % 8 == 3 && bits != 8) continue;
            if (mapped && bits > 16) continue;
            if (type % 8 == 2 && bits == 8) continue;
            for (int32_t descriptor : {0x00, 0x20}) {
                MkTgaImage image;
                image.nType = type;
                image.nPixelBits = bits;
                image.nDescriptor = descriptor;
                image.nWidth = 4;
                image.nHeight = 3;
                image.zId = "made by a test";
                Pixels expected;
                if (mapped) {
                    image.anPixels = indices;
                    image.anMap = map;
                    for (uint32_t i : indices) expected.push_back(map[i]);
                } else if (bits == 8) {
                    for (uint32_t c : colours) image.anPixels.push_back(c);
                    // Grey keeps only the colour's low byte, repeated in all three channels:
                    // 0xFF808080 stays as it is and 0xFFF80000 becomes black.
                    for (uint32_t c : colours) expected.push_back(0xFF000000u | (c & 0xFF) * 0x010101u);
                } else {
                    image.anPixels = colours;
                    expected = colours;
                }
                EXPECT_EQ(DecodeOk(MkTga_Write(image)), expected)
                    << "type " << type << " bits " << bits << " descriptor " << descriptor;
            }
        }
    }
}

TEST(TgaDecode, BrokenImagesAreRefusedWithTheirReason) {
    // Appends that many zero bytes after the header.
    auto withPixels = [](MkBytes b, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) b.U8(0);
        return b.atData;
    };
    // The byte counts in the truncation cases fall short. A 9-byte identification plus one pixel
    // needs 10 bytes, but 8 follow. Four 24-bit map entries plus an index need 13, but 11 follow.
    // Four 32-bit pixels need 16, but 15 follow.
    Bytes shortHeader = Header(2, 1, 1, 32, 0).atData;
    shortHeader.resize(17);
    Bytes rleCut = Header(10, 4, 1, 24, 0).atData;
    rleCut.push_back(0x81);  // repeat 2, then a raw packet of 2 with one pixel
    rleCut.insert(rleCut.end(), {1, 2, 3, 0x01, 4, 5, 6});
    Bytes rleNoPacket = Header(10, 4, 1, 24, 0).atData;
    rleNoPacket.insert(rleNoPacket.end(), {0x81, 1, 2, 3});
    // The map starts at entry 4 with two entries, so index 3 lies below it; highIndex reads 60000
    // from a two-entry map.
    MkBytes lowIndex = Header(1, 1, 1, 8, 0, 1, 4, 2, 24);
    for (int32_t i = 0; i < 6; ++i) lowIndex.U8(0);
    lowIndex.U8(3);
    MkBytes highIndex = Header(1, 1, 1, 16, 0, 1, 0, 2, 24);
    for (int32_t i = 0; i < 6; ++i) highIndex.U8(0);
    highIndex.U16(60000);
    // A mapped image whose map has no entries, so not even index 0 falls inside it.
    MkBytes noMap = Header(1, 1, 1, 24, 0, 1, 0, 0, 24);
    noMap.U8(1);
    noMap.U8(2);
    noMap.U8(3);
    struct Case {
        const char* what;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"empty", {}, "TGA_Load(): Truncated file 'image.tga'"},
        {"short header", shortHeader, "TGA_Load(): Truncated file 'image.tga'"},
        {"identification past the end", withPixels(Header(2, 1, 1, 8, 0, 0, 0, 0, 0, 9), 8),
         "TGA_Load(): Truncated file 'image.tga'"},
        {"colour map past the end", withPixels(Header(1, 1, 1, 8, 0, 1, 0, 4, 24), 11),
         "TGA_Load(): Truncated file 'image.tga'"},
        {"pixels past the end", withPixels(Header(2, 2, 2, 32, 0), 15), "TGA_Load(): Truncated file 'image.tga'"},
        {"a raw packet past the end", rleCut, "TGA_Load(): Truncated file 'image.tga'"},
        {"no packet for the last pixels", rleNoPacket, "TGA_Load(): Truncated file 'image.tga'"},
        {"type 0", withPixels(Header(0, 1, 1, 8, 0), 1), "TGA_Load(): Unknown Targa image type 0"},
        {"type 4", withPixels(Header(4, 1, 1, 8, 0), 1), "TGA_Load(): Unknown Targa image type 4"},
        {"type 12", withPixels(Header(12, 1, 1, 8, 0), 1), "TGA_Load(): Unknown Targa image type 12"},
        {"mapped without a map", withPixels(Header(9, 1, 1, 8, 0), 2),
         "TGA_Load(): Mapped image (type 9) with color map type != 1"},
        {"too many colours", withPixels(Header(2, 1, 1, 8, 0, 1, 65535, 1, 8), 2),
         "TGA_Load(): Too many colors - 65537"},
        {"map entries of 12 bits", withPixels(Header(1, 1, 1, 8, 0, 1, 0, 1, 12), 4),
         "Unknown colormap pixel size (#2) - 12"},
        {"pixels of 12 bits", withPixels(Header(2, 1, 1, 12, 0), 4), "TGA_Load(): Unknown pixel size (#2) - 12"},
        {"index below the map", lowIndex.atData, "TGA_Load(): Color index 3 outside the color map"},
        {"index above the map", highIndex.atData, "TGA_Load(): Color index 60000 outside the color map"},
        {"a true-colour pixel in an empty map", noMap.atData, "TGA_Load(): Color index 0 outside the color map"},
        {"too many pixels", Header(2, 4097, 4096, 8, 0).atData, "TGA_Load(): Image of 4097 x 4096 pixels is too large"},
    };
    // The 4097 x 4096 header has no pixel bytes after it, yet it is refused for its size rather
    // than as truncated.
    for (const Case& c : cases) {
        Pixels pixels;
        EXPECT_EQ(Decode(c.bytes, &pixels), c.reason) << c.what;
    }
    // 4096 x 4096 is the largest image taken.
    const Bytes largest = withPixels(Header(3, 4096, 4096, 8, 0), 4096u * 4096u);
    // Exactly 4096 x 4096 grey bytes follow the header, and both size pointers may be null.
    EXPECT_EQ(TGA_Check(largest.data(), largest.size(), "image.tga", nullptr, nullptr), nullptr);
}

TEST_F(TgaFiles, ReadLoadsTheResourceAndFailuresAreFatal) {
    // In this 1 x 2 bottom-up image the second stored pixel is the top row, so it comes back
    // first.
    MkBytes b = Header(2, 1, 2, 32, 0);
    b.U32(0x11223344u);
    b.U32(0x55667788u);
    Write("two.tga", b.atData);
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // TGA_Read returns 1 on success and hands back a buffer that the caller frees with
    // Mem_DeAlloc.
    EXPECT_EQ(TGA_Read(&pixels, &width, &height, "two.tga"), 1);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(pixels[0], 0x55667788u);
    EXPECT_EQ(pixels[1], 0x11223344u);
    Mem_DeAlloc(pixels);

    Bytes cut = b.atData;
    // Dropping the last byte makes the file truncated, and TGA_Read then ends the process with the
    // message instead of returning.
    cut.resize(cut.size() - 1);
    Write("cut.tga", cut);
    EXPECT_DEATH(TGA_Read(&pixels, &width, &height, "cut.tga"), "TGA_Load\\(\\): Truncated file 'cut.tga'");
    // Only a header is written for type 5, and the unknown type is what gets reported.
    Write("type.tga", Header(5, 1, 1, 8, 0).atData);
    EXPECT_DEATH(TGA_Read(&pixels, &width, &height, "type.tga"), "TGA_Load\\(\\): Unknown Targa image type 5");
}

TEST_F(TgaFiles, WriteStoresTheBottomRowFirst) {
    const uint32_t pixels[] = {0xA1B2C3D4u, 0x01020304u};
    // TGA_Write returns 0 after writing an 18-byte header (type 2, width 1, height 2, 32 bits,
    // descriptor 0 for bottom-up), then each pixel in little-endian order, bottom row first.
    EXPECT_EQ(TGA_Write("out.tga", pixels, 1, 2), 0);
    const std::string file = vaq2test::ReadFile(dir_.file("out.tga"));
    const std::string expected = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\2\0\x20\0", 18) + "\x04\x03\x02\x01" +
                                 "\xD4\xC3\xB2\xA1";
    EXPECT_EQ(file, expected);

    // A plain file named plain cannot serve as a directory, so opening the output fails, and that
    // failure is fatal.
    vaq2test::WriteFile(dir_.file("plain"), "a file");
    EXPECT_DEATH(TGA_Write("plain/out.tga", pixels, 1, 2),
                 "TGA_Write\\(\\): Failed to open file '.*plain/out.tga' for writing\\.");
    // A width of 70000 is more than a two-byte header field holds, and writing it is fatal.
    EXPECT_DEATH(TGA_Write("big.tga", pixels, 70000, 1), "TGA_Write\\(\\): Cannot write an image of 70000 x 1");
}

namespace {

// A drawn frame written and read back.
class TgaFrame : public rendertest::FileRenderLayer {};

}  // namespace

TEST_F(TgaFrame, AFrameWrittenWithTheWriterReadsBackEqual) {
    OffscreenBuffer frame{};
    // A 64 x 48 offscreen buffer becomes the target, and eight alpha-flagged strips are drawn into
    // it before its pixels are written.
    OffscreenBuffer_Alloc(&frame, 64, 48);
    OffscreenBuffer_SetActiveOffscreenBuffer(&frame);
    Display_StartFrame();
    for (int32_t i = 0; i < 8; ++i) {
        const float f = static_cast<float>(i);
        const QVertex v[2] = {{4 * f, 3 * f, 0, 0, 0, 0.6f, f / 8, 1 - f / 8, 0.5f},
                              {4 * f + 20, 3 * f + 12, 0, 1, 1, 1, 1, 1, 1}};
        QVertexStrip strip{0, QVERTEX_FLAG_ALPHA, -1, 2, v};
        RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
    }
    EXPECT_EQ(TGA_Write("frame.tga", frame.pnPixels, 64, 48), 0);
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    TGA_Read(&pixels, &width, &height, "frame.tga");
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    EXPECT_EQ(Pixels(pixels, pixels + 64 * 48), Pixels(frame.pnPixels, frame.pnPixels + 64 * 48));
    // The corners differ, so the frame is not uniform and the equality above has content to check.
    EXPECT_NE(pixels[0], pixels[64 * 47 + 63]);
    Mem_DeAlloc(pixels);
    OffscreenBuffer_DeAlloc(&frame);
}
