/*
 * Builds IFF byte streams in memory and checks the IFF reader, the chunk tree and the picture
 * decoder against them. The helpers write big-endian sizes, pad odd chunks and wrap children in
 * FORM chunks. Pictures start as one value per pixel and are split into interleaved planes. They
 * are packed with ILBM_PackBitmap when compression is asked for, then wrapped in BMHD and BODY
 * chunks and decoded back through IFFBuffer_GetUnpackedBitmap. Every fixture test compares the
 * allocation count before and after, so each decoded bitmap and each chunk tree a test creates
 * must be freed within it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/iff.h"
#include "foundation/memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v most significant byte first, so 3 becomes 00 00 00 03; the reader expects this order
// for every chunk size.
void PutLong(Bytes* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}
// Copies exactly four characters and no terminator, so id must hold at least four; chunk types
// shorter than four end in a space, as in "PBM ".
void PutID(Bytes* out, const char* id) { out->insert(out->end(), id, id + 4); }

// The size field counts only the data, while a zero pad byte follows odd data so the next chunk
// starts at an even offset; 3 data bytes give 8 + 3 + 1 = 12 bytes with size 3.
Bytes Chunk(const char* id, const Bytes& data) {
    Bytes out;
    PutID(&out, id);
    PutLong(&out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

// The FORM's data is its four-byte type followed by the children as given, so an empty form is 12
// bytes with size 4.
Bytes Form(const char* type, const std::vector<Bytes>& children) {
    Bytes body;
    PutID(&body, type);
    for (const Bytes& c : children) body.insert(body.end(), c.begin(), c.end());
    return Chunk("FORM", body);
}

// Width and height are big-endian words at offsets 0 and 2, four zero bytes follow, then planes at
// 8, masking at 9 and compression at 10. Each value keeps only its low 16 or 8 bits, so 65535
// becomes FF FF.
Bytes BitMapHeader(int width, int height, int planes, int masking, int compression) {
    Bytes h = {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height), 0, 0, 0, 0,
               uint8_t(planes), uint8_t(masking), uint8_t(compression)};
    h.resize(20, 0);
    return h;
}

// Interleaved planes of a picture given one value per pixel.
Bytes Planes(const Bytes& pixels, int width, int height, int planes) {
    // Plane row p of picture row y starts at (y * planes + p) * rowBytes, and bit p of a pixel
    // goes to that plane. Pixel x sets bit 0x80 >> (x % 8) of byte x / 8, so x = 10 sets 0x20 in
    // byte 1.
    const int rowBytes = ILBM_GetRowBytes(width);
    Bytes body(static_cast<size_t>(rowBytes * height * planes), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int p = 0; p < planes; ++p)
                if ((pixels[static_cast<size_t>(y * width + x)] >> p) & 1)
                    body[static_cast<size_t>((y * planes + p) * rowBytes + x / 8)] |= uint8_t(0x80 >> (x % 8));
    return body;
}

// Sizes the buffer for the worst case, then shrinks it to the byte count ILBM_PackBitmap returns;
// rows counts every plane row, so callers pass height * planes.
Bytes PackedRows(const Bytes& data, int rowBytes, int rows) {
    Bytes packed(static_cast<size_t>(ILBM_GetMaxPackedSize(rowBytes, rows)));
    packed.resize(static_cast<size_t>(ILBM_PackBitmap(packed.data(), data.data(), rowBytes, rows)));
    return packed;
}

// When the decoder leaves bitmap null the result is empty. Otherwise the pixels are copied and the
// bitmap is given back with Mem_DeAllocFn, which keeps the fixture's allocation count balanced.
Bytes Unpacked(const Bytes& file, int32_t* size) {
    uint8_t* bitmap = nullptr;
    *size = IFFBuffer_GetUnpackedBitmap(file.data(), static_cast<int32_t>(file.size()), &bitmap);
    if (!bitmap) return {};
    Bytes out(bitmap, bitmap + *size);
    Mem_DeAllocFn(bitmap);
    return out;
}

// TearDown fails the test when the live allocation count differs from the one taken in SetUp,
// which catches a bitmap or tree left unfreed.
class IFFTest : public testing::Test {
protected:
    int32_t baseline = 0;
    void SetUp() override { baseline = Mem_GetCurrentAllocations(); }
    void TearDown() override { EXPECT_EQ(Mem_GetCurrentAllocations(), baseline); }
};

// Widths 10 and 33 are not multiples of 8, so the last byte of each plane row is only partly
// filled with pixels; 33 x 5 with 8 planes also runs packed rows over many plane rows.
TEST_F(IFFTest, IlbmPicturesDecodeToOneBytePerPixel) {
    const struct {
        int width, height, planes, compression;
    } cases[] = {{16, 2, 2, 0}, {16, 2, 2, 1}, {10, 3, 3, 0}, {33, 5, 8, 1}, {1, 1, 1, 0}};
    for (const auto& c : cases) {
        Bytes pixels(static_cast<size_t>(c.width * c.height));
        // The modulo keeps each value within the plane count, e.g. below 4 for two planes; i = 1
        // gives 5 % 4 = 1 and i = 3 gives 16 % 4 = 0, so the planes get mixed set and clear bits.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 5 + i / 3) % (1u << c.planes));
        Bytes body = Planes(pixels, c.width, c.height, c.planes);
        EXPECT_EQ(body.size(), static_cast<size_t>(ILBM_GetRowBytes(c.width) * c.height * c.planes));
        // Packing covers every plane row of the picture as one bitmap, height * planes rows of the
        // same width.
        if (c.compression) body = PackedRows(body, ILBM_GetRowBytes(c.width), c.height * c.planes);
        // The CMAP chunk sits between header and body; the decoded result must still be exactly
        // one byte per pixel, width * height bytes.
        const Bytes file = Form("ILBM", {Chunk("BMHD", BitMapHeader(c.width, c.height, c.planes, 0, c.compression)),
                                         Chunk("CMAP", Bytes(12, 7)), Chunk("BODY", body)});
        int32_t size = 0;
        EXPECT_EQ(Unpacked(file, &size), pixels) << c.width << "x" << c.height;
        EXPECT_EQ(size, c.width * c.height);
    }

    // The 16 x 2 picture of 2 planes: a body of 4 rows of 2 bytes, 32 pixels.
    const Bytes body = {0x55, 0x55, 0x33, 0x33, 0xFF, 0x00, 0x00, 0xFF};
    // Row 0 is plane 0 = 55 55 and plane 1 = 33 33; row 1 is plane 0 = FF 00 and plane 1 = 00 FF.
    const Bytes file =
        Form("ILBM", {Chunk("BMHD", BitMapHeader(16, 2, 2, 0, 0)), Chunk("BODY", body)});
    int32_t size = 0;
    const Bytes pixels = Unpacked(file, &size);
    ASSERT_EQ(size, 32);
    // Pixel 0 has bit 7 clear in both 0x55 and 0x33, giving 0; pixel 1 has bit 6 set only in 0x55,
    // giving 1; pixel 2 has bit 5 set only in 0x33, giving 2; pixel 3 has bit 4 set in both,
    // giving 3.
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 8), (Bytes{0, 1, 2, 3, 0, 1, 2, 3}));
    // In row 1, plane 0 is FF in the first byte, so the first eight pixels are 1, and plane 1 is
    // FF in the second byte, so the last eight are 2.
    EXPECT_EQ(Bytes(pixels.begin() + 16, pixels.end()),
              (Bytes{1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}));
}

// A PBM body holds the pixel bytes directly, one per pixel and 3 per row here, with the 8 planes
// of the header.
TEST_F(IFFTest, PbmPicturesAreChunky) {
    const Bytes pixels = {1, 2, 3, 4, 5, 6};
    for (int compression : {0, 1}) {
        // Packing treats the six pixels as two rows of three bytes.
        const Bytes body = compression ? PackedRows(pixels, 3, 2) : pixels;
        // PBM wins over an ILBM form in the same file.
        const Bytes file = Form("PBM ", {Chunk("BMHD", BitMapHeader(3, 2, 8, 0, compression)), Chunk("BODY", body),
                                         Form("ILBM", {})});
        int32_t size = 0;
        EXPECT_EQ(Unpacked(file, &size), pixels);
        EXPECT_EQ(size, 6);
    }
}

TEST_F(IFFTest, BrokenPicturesAreRefused) {
    // With 2 planes a 16 x 2 picture needs 8 body bytes, so this body fits every case whose header
    // asks for that size.
    const Bytes body16x2 = Bytes(8, 0x0F);
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"no planes", Form("ILBM", {Chunk("BMHD", BitMapHeader(16, 2, 0, 0, 0)), Chunk("BODY", body16x2)})},
        {"nine planes", Form("ILBM", {Chunk("BMHD", BitMapHeader(16, 2, 9, 0, 0)), Chunk("BODY", Bytes(36, 1))})},
        {"mask plane", Form("ILBM", {Chunk("BMHD", BitMapHeader(16, 2, 2, 1, 0)), Chunk("BODY", Bytes(12, 1))})},
        {"unknown compression", Form("ILBM", {Chunk("BMHD", BitMapHeader(16, 2, 2, 0, 2)), Chunk("BODY", body16x2)})},
        {"short body", Form("ILBM", {Chunk("BMHD", BitMapHeader(16, 2, 2, 0, 0)), Chunk("BODY", Bytes(7, 1))})},
        {"damaged row", Form("ILBM", {Chunk("BMHD", BitMapHeader(16, 2, 2, 0, 1)), Chunk("BODY", Bytes{0x05, 1, 2})})},
        {"huge picture, tiny body",
         Form("ILBM", {Chunk("BMHD", BitMapHeader(65535, 65535, 8, 0, 1)), Chunk("BODY", Bytes{0x81, 0})})},
        {"empty picture", Form("ILBM", {Chunk("BMHD", BitMapHeader(0, 2, 2, 0, 0)), Chunk("BODY", body16x2)})},
        {"short header", Form("ILBM", {Chunk("BMHD", Bytes(10, 1)), Chunk("BODY", body16x2)})},
        {"no header", Form("ILBM", {Chunk("BODY", body16x2)})},
        {"no body", Form("ILBM", {Chunk("BMHD", BitMapHeader(16, 2, 2, 0, 0))})},
        {"not a picture", Form("8SVX", {Chunk("BMHD", BitMapHeader(16, 2, 2, 0, 0)), Chunk("BODY", body16x2)})},
    };
    // Each case pairs one refused property with an otherwise valid file: planes outside 1 to 8, a
    // mask plane, compression 2, a body one byte short, a literal group of 6 with 2 bytes behind
    // it, a 65535 x 65535 picture with one run of 128 zeros, width 0, a 10-byte header, a missing
    // chunk and a form type that is not a picture.
    for (const auto& c : cases) {
        // Starting at -1 shows that a refusal writes 0 into the size rather than leaving it alone.
        int32_t size = -1;
        EXPECT_EQ(Unpacked(c.file, &size), Bytes{}) << c.what;
        EXPECT_EQ(size, 0) << c.what;
    }
}

// The header asks for a 320 x 200 picture of 4 planes, packed, with a CMAP chunk but no body; the
// queries read only the header and colour map.
TEST_F(IFFTest, HeaderAndColourMapQueries) {
    const Bytes cmap = {0, 0, 0, 255, 255, 255};
    const Bytes file = Form("ILBM", {Chunk("BMHD", BitMapHeader(320, 200, 4, 0, 1)), Chunk("CMAP", cmap)});
    const auto* data = file.data();
    const auto length = static_cast<int32_t>(file.size());
    EXPECT_EQ(IFFBuffer_GetImageWidth(data, length), 320);
    EXPECT_EQ(IFFBuffer_GetImageHeight(data, length), 200);
    const uint8_t* map = nullptr;
    // The return value is the colour map's byte count, and map points at bytes equal to the
    // chunk's data.
    ASSERT_EQ(IFFBuffer_GetColourMap(data, length, &map), 6);
    EXPECT_EQ(Bytes(map, map + 6), cmap);
    // The raw header pointer is decoded into named fields by IFF_ReadBitMapHeader.
    const uint8_t* header = IFFBuffer_GetBitMapHeader(data, length);
    ASSERT_NE(header, nullptr);
    IFFBitMapHeader h;
    IFF_ReadBitMapHeader(header, &h);
    EXPECT_EQ(h.nPlanes, 4);
    EXPECT_EQ(h.nCompression, 1);

    // A form without BMHD or CMAP gives width 0, a colour map count of 0, and map set to null.
    const Bytes plain = Form("ILBM", {});
    EXPECT_EQ(IFFBuffer_GetImageWidth(plain.data(), static_cast<int32_t>(plain.size())), 0);
    EXPECT_EQ(IFFBuffer_GetColourMap(plain.data(), static_cast<int32_t>(plain.size()), &map), 0);
    EXPECT_EQ(map, nullptr);
}

// The tree is MODL holding NAME "abc", then MESH with VERT of 12 bytes and NAME "m", then MESH
// with VERT of 24 bytes, then an empty TAIL.
TEST_F(IFFTest, TreeIsReadAndSearched) {
    const Bytes file = Form("MODL", {Chunk("NAME", {'a', 'b', 'c'}), Form("MESH", {Chunk("VERT", Bytes(12, 1)),
                                                                                 Chunk("NAME", {'m'})}),
                                     Form("MESH", {Chunk("VERT", Bytes(24, 2))}), Chunk("TAIL", {})});
    IFFChunk* root = IFFBuffer_CreateIFFChunk(file.data(), static_cast<int32_t>(file.size()));
    ASSERT_NE(root, nullptr);
    // For a FORM the node's type is the form type read after the size, not the FORM id.
    EXPECT_EQ(root->nType, IFF_MakeID('M', 'O', 'D', 'L'));
    // The root's size is the form's size field, everything after the 8-byte FORM header.
    EXPECT_EQ(root->nSize, static_cast<int32_t>(file.size()) - 8);

    // The NAME found is "abc", the root's first child, ahead of the NAME nested in the first MESH.
    const IFFChunk* name = IFFChunk_FindID(root, IFF_MakeID('N', 'A', 'M', 'E'));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(IFFChunk_GetDataSize(name), 3);  // the pad byte is not data
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(IFFChunk_GetData(name)), 3), "abc");
    EXPECT_EQ(name->ptParent, root);

    // Forms are found by their form type, and FindNextType continues after the given node, finding
    // the second MESH and then nothing.
    IFFChunk* mesh = IFFChunk_FindType(root, IFF_MakeID('M', 'E', 'S', 'H'));
    ASSERT_NE(mesh, nullptr);
    IFFChunk* mesh2 = IFFChunk_FindNextType(mesh, IFF_MakeID('M', 'E', 'S', 'H'));
    ASSERT_NE(mesh2, nullptr);
    EXPECT_NE(mesh2, mesh);
    EXPECT_EQ(IFFChunk_FindNextType(mesh2, IFF_MakeID('M', 'E', 'S', 'H')), nullptr);

    IFFChunk* vert = IFFChunk_FindID(mesh, IFF_MakeID('V', 'E', 'R', 'T'));
    ASSERT_NE(vert, nullptr);
    EXPECT_EQ(vert->nSize, 12);
    // The next one: after the sibling chunks, in the parent's next sibling.
    IFFChunk* vert2 = IFFChunk_FindNextID(vert, IFF_MakeID('V', 'E', 'R', 'T'));
    ASSERT_NE(vert2, nullptr);
    EXPECT_EQ(vert2->nSize, 24);
    EXPECT_EQ(vert2->ptParent, mesh2);
    EXPECT_EQ(IFFChunk_FindNextID(vert2, IFF_MakeID('V', 'E', 'R', 'T')), nullptr);
    EXPECT_EQ(IFFChunk_FindID(root, IFF_MakeID('N', 'O', 'N', 'E')), nullptr);
    IFFChunk_Delete(root);

    // A buffer that does not begin with "FORM".
    const Bytes plain = Chunk("NAME", {'x'});
    // A buffer that does not begin with FORM gives no tree and needs no delete.
    EXPECT_EQ(IFFBuffer_CreateIFFChunk(plain.data(), static_cast<int32_t>(plain.size())), nullptr);
}

// Offsets in these forms: FORM at 0, its size at 4 to 7, the type at 8, the first child's id at 12
// and its size at 16 to 19.
TEST_F(IFFTest, BrokenChunkSizesAreRejected) {
    Bytes bigChild = Form("TEST", {Chunk("DATA", {1, 2})});
    // Byte 19 is the low byte of the DATA size field, so DATA claims 50 bytes inside a form of 14.
    bigChild[19] = 50;  // DATA claims 50 bytes
    Bytes formPastBuffer = Form("TEST", {});
    // The form claims 40 bytes while the buffer holds only 12.
    formPastBuffer[7] = 40;
    Bytes formTooShort = Form("TEST", {});
    // A size of 3 cannot hold the four-byte form type.
    formTooShort[7] = 3;
    Bytes nestedTooShort = Form("TEST", {Form("INNR", {})});
    // The inner FORM's size field, at 16 to 19, drops to 2, below its four-byte type.
    nestedTooShort[19] = 2;
    Bytes strayBytes = Form("TEST", {Chunk("DATA", {1, 2})});
    strayBytes.insert(strayBytes.end() - 0, {9, 9, 9});
    // The three appended bytes fall inside the form's size but are fewer than the 8 of a chunk
    // header.
    strayBytes[7] += 3;  // three bytes too few for another chunk header
    Bytes hugeSize = Form("TEST", {Chunk("DATA", {1, 2})});
    // Byte 16 is the high byte of DATA's size, making it 0xFF000002, which does not fit a positive
    // int32_t.
    hugeSize[16] = 0xFF;  // 0xFF000002 bytes
    Bytes deep = Chunk("LEAF", {});
    // Each pass wraps the previous result in one more FORM, giving IFF_MAX_DEPTH + 2 levels above
    // the leaf.
    for (int i = 0; i < IFF_MAX_DEPTH + 2; ++i) deep = Form("NEST", {deep});

    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"child past its FORM", bigChild}, {"FORM past the buffer", formPastBuffer},
        {"FORM without a type", formTooShort}, {"nested FORM without a type", nestedTooShort},
        {"partial chunk header", strayBytes}, {"size above 2 GB", hugeSize},
        {"nesting too deep", deep}, {"header cut short", Bytes{'F', 'O', 'R', 'M', 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IFFBuffer_CreateIFFChunk(c.file.data(), static_cast<int32_t>(c.file.size())), nullptr) << c.what;

    // A missing pad byte after the last chunk is tolerated, and data past
    // the FORM are not read.
    Bytes unpadded = Form("TEST", {Chunk("DATA", {1, 2, 3})});
    // DATA of 3 bytes is followed by one pad byte, which is removed here.
    unpadded.pop_back();
    // The form's size drops from 16 to 15 to match the buffer without the pad.
    unpadded[7] -= 1;
    // The byte added after the form lies outside the form's size.
    unpadded.push_back(0x77);
    IFFChunk* root = IFFBuffer_CreateIFFChunk(unpadded.data(), static_cast<int32_t>(unpadded.size()));
    ASSERT_NE(root, nullptr);
    // The child keeps its stated size of 3 even though no pad byte follows it.
    EXPECT_EQ(root->ptChild->nSize, 3);
    IFFChunk_Delete(root);
}

TEST_F(IFFTest, BuiltTreeIsWrittenAndReadBack) {
    // The current directory is the temporary one, and the file written as LOCAL:out.iff is read
    // back from it with dir.file.
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd(dir.path());
    File_Open();

    static const uint8_t kOdd[] = {'x', 'y', 'z'};
    static const uint8_t kEven[] = {1, 2, 3, 4};
    IFFChunk* root = IFFChunk_New(IFF_ID_FORM, IFF_MakeID('T', 'E', 'S', 'T'));
    // A new FORM holds only its four-byte type.
    EXPECT_EQ(root->nSize, 4);
    IFFChunk* odd = IFFChunk_New(IFF_MakeID('O', 'D', 'D', ' '), 0);
    IFFChunk_SetData(odd, kOdd, 3);
    IFFChunk_AddToChunk(odd, root);
    // A 3-byte chunk adds 8 + 3, rounded up to 12, giving 16.
    EXPECT_EQ(root->nSize, 4 + 8 + 4);  // running total rounded up to even
    IFFChunk* inner = IFFChunk_New(IFF_ID_FORM, IFF_MakeID('I', 'N', 'N', 'R'));
    IFFChunk_AddAfterChunk(inner, odd);
    IFFChunk* even = IFFChunk_New(IFF_MakeID('E', 'V', 'E', 'N'), 0);
    IFFChunk_SetData(even, kEven, 4);
    // Adding to the inner FORM also grows each enclosing FORM by the same amount.
    IFFChunk_AddToChunk(even, inner);  // the outer FORM grows too
    EXPECT_EQ(inner->nSize, 4 + 8 + 4);
    // The inner form adds 8 + 16 to the root's 16, giving 40.
    EXPECT_EQ(root->nSize, 16 + 8 + 16);
    EXPECT_EQ(IFFChunk_CalcSize(root), 40);

    File* file = File_New("LOCAL:out.iff", "w");
    ASSERT_NE(file, nullptr);
    // Write returns 1 on success; deleting the file object before reading the file back ends the
    // write.
    EXPECT_EQ(IFFChunk_Write(root, file), 1);
    File_Delete(file);
    IFFChunk_Delete(root);

    const std::string written = vaq2test::ReadFile(dir.file("out.iff"));
    // The written file is the 8-byte FORM header plus the 40 bytes of its size.
    ASSERT_EQ(written.size(), 48u);
    // 0x28 is 40, the root size in big-endian order.
    EXPECT_EQ(written.substr(0, 12), std::string("FORM\0\0\0\x28TEST", 12));
    EXPECT_EQ(written.substr(12, 12), std::string("ODD \0\0\0\x03xyz\0", 12));  // zero pad byte

    const Bytes bytes(written.begin(), written.end());
    IFFChunk* back = IFFBuffer_CreateIFFChunk(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_NE(back, nullptr);
    const IFFChunk* readOdd = IFFChunk_FindID(back, IFF_MakeID('O', 'D', 'D', ' '));
    ASSERT_NE(readOdd, nullptr);
    // The read size is 3, so the pad byte written after "xyz" is not counted.
    EXPECT_EQ(readOdd->nSize, 3);
    const IFFChunk* readEven = IFFChunk_FindID(back, IFF_MakeID('E', 'V', 'E', 'N'));
    ASSERT_NE(readEven, nullptr);
    // The chunk's parent node carries the inner form type.
    EXPECT_EQ(readEven->ptParent->nType, IFF_MakeID('I', 'N', 'N', 'R'));
    EXPECT_EQ(Bytes(readEven->pData, readEven->pData + 4), Bytes(kEven, kEven + 4));
    IFFChunk_Delete(back);
    File_Close();
}

// A copy takes its own buffer of the data, so changing the caller's array afterwards leaves
// copy->pData[0] at 5.
TEST_F(IFFTest, CopiesOwnTheirData) {
    uint8_t data[] = {5, 6, 7};
    IFFChunk* node = IFFChunk_New(IFF_MakeID('D', 'A', 'T', 'A'), 0);
    IFFChunk_SetData(node, data, 3);
    IFFChunk* copy = IFFChunk_Copy(node);
    data[0] = 9;
    EXPECT_EQ(copy->isOwnData, 1);
    EXPECT_EQ(copy->nSize, 3);
    EXPECT_EQ(copy->pData[0], 5);
    // Setting data on a copy gives its own copy back to the heap.
    IFFChunk_SetData(copy, data, 2);
    EXPECT_EQ(copy->isOwnData, 0);
    IFFChunk_Delete(copy);
    IFFChunk_Delete(node);
}

// Both helpers write and read the most significant byte first, so 0x01020304 puts 1 in b[0] and 4
// in b[3].
TEST(IFFBuffer, NumbersAreBigEndian) {
    uint8_t b[4];
    IFFBuffer_PutLong(b, 0x01020304);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[3], 4);
    EXPECT_EQ(IFFBuffer_GetLong(b), 0x01020304u);
    IFFBuffer_PutWord(b, 0xABCD);
    EXPECT_EQ(b[0], 0xAB);
    EXPECT_EQ(IFFBuffer_GetWord(b), 0xABCD);
}

}  // namespace
