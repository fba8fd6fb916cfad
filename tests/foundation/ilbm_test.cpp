/*
 * Checks the ByteRun1 row packer and unpacker, the bitmap functions that apply them row by row,
 * and plane-to-chunky conversion. A control byte n from 0 to 127 copies the next n + 1 bytes, n
 * from -127 to -1 repeats the next byte 1 - n times, and -128 is skipped. Pack sizes its output
 * for the worst case and checks that the whole row was consumed. Unpack bounds the source and
 * reports whether exactly the row was filled.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/ilbm.h"

namespace {

using Bytes = std::vector<uint8_t>;

// PackRow advances both pointers and returns the packed byte count, which shrinks the buffer.
Bytes Pack(const Bytes& row) {
    Bytes packed(static_cast<size_t>(ILBM_GetMaxPackedSize(static_cast<int32_t>(row.size()), 1)));
    const uint8_t* s = row.data();
    uint8_t* d = packed.data();
    packed.resize(static_cast<size_t>(PackRow(&s, &d, static_cast<int32_t>(row.size()))));
    EXPECT_EQ(s, row.data() + row.size());
    return packed;
}

// 1 and the row when the packed bytes decode to exactly `rowBytes` bytes.
int32_t Unpack(const Bytes& packed, int32_t rowBytes, Bytes* row) {
    // The row is prefilled with 0xEE so bytes a failed decode did not write are not zeros.
    row->assign(static_cast<size_t>(rowBytes), 0xEE);
    const uint8_t* s = packed.data();
    uint8_t* d = row->data();
    // The source end lets UnPackRow refuse a control byte whose data lie past the packed bytes.
    return UnPackRow(&s, packed.data() + packed.size(), &d, rowBytes);
}

TEST(ByteRun1, EqualBytesPackAsRunsOf128And72) {
    const Bytes row(200, 0x5A);
    const Bytes packed = Pack(row);
    // 0x81 is -127, repeating 1 - (-127) = 128 bytes, and 0xB9 is -71, repeating 72; 128 + 72 =
    // 200.
    EXPECT_EQ(packed, (Bytes{0x81, 0x5A, 0xB9, 0x5A}));  // -127: 128 bytes, -71: 72 bytes
    Bytes back;
    ASSERT_EQ(Unpack(packed, 200, &back), 1);
    EXPECT_EQ(back, row);
}

TEST(ByteRun1, RowsRoundTripWithinTheWorstCase) {
    Bytes distinct(300);
    // Neighbours differ by 7 modulo 256, so no two are equal and the row packs as literals only.
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<uint8_t>(i * 7);
    Bytes mixed;
    for (int i = 0; i < 50; ++i) {
        mixed.insert(mixed.end(), static_cast<size_t>(i % 5), static_cast<uint8_t>(i));
        mixed.push_back(static_cast<uint8_t>(255 - i));
    }
    // The mixed row alternates runs of 0 to 4 equal bytes with a single different byte, and 129
    // zeros exceed one run of 128.
    const Bytes rows[] = {Bytes{1}, Bytes{1, 1}, Bytes{1, 1, 1}, Bytes{1, 2, 2, 2, 3}, distinct, mixed, Bytes(129, 0)};
    for (const Bytes& row : rows) {
        const Bytes packed = Pack(row);
        EXPECT_LE(packed.size(), static_cast<size_t>(ILBM_GetMaxPackedSize(static_cast<int32_t>(row.size()), 1)));
        Bytes back;
        ASSERT_EQ(Unpack(packed, static_cast<int32_t>(row.size()), &back), 1);
        EXPECT_EQ(back, row);
    }
    // Literal groups hold at most 128 bytes.
    const Bytes packed = Pack(distinct);
    EXPECT_EQ(packed[0], 127);
    EXPECT_EQ(packed[129], 127);
    // 300 literals split into 128, 128 and 44; control 127 means 128 bytes and 43 means 44, at
    // offsets 0, 129 and 258, for 3 + 300 = 303 bytes.
    EXPECT_EQ(packed[258], 43);
    EXPECT_EQ(packed.size(), 303u);
}

TEST(ByteRun1, DamagedRowsFail) {
    const struct {
        Bytes packed;
        int32_t rowBytes;
        int32_t result;
    } cases[] = {
        {{0x02, 'a', 'b', 'c'}, 3, 1},
        {{0x80, 0x80, 0xFE, 'z'}, 3, 1},  // -128 is skipped
        {{0x02, 'a', 'b'}, 3, 0},          // literal past the source
        {{0x03, 'a', 'b', 'c', 'd'}, 3, 0},  // literal past the row
        {{0xFD, 'z'}, 3, 0},               // run of 4 past the row
        {{0xFE}, 3, 0},                    // run without its byte
        {{0x00, 'a'}, 3, 0},               // row left short
        {{}, 1, 0},
        {{0x80, 0x80}, 1, 0},
    };
    // The cases also cover a run of three 'z' after two skipped -128 bytes, an empty source, and a
    // source of only skip bytes that leaves the row unfilled.
    for (const auto& c : cases) {
        Bytes row;
        EXPECT_EQ(Unpack(c.packed, c.rowBytes, &row), c.result);
        EXPECT_EQ(row.size(), static_cast<size_t>(c.rowBytes));  // never written past
    }
}

TEST(ByteRun1, BitmapsPackAndUnpackRowByRow) {
    Bytes data(4 * 40);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i / 7) & 3);
    Bytes packed(static_cast<size_t>(ILBM_GetMaxPackedSize(40, 4)));
    const int32_t size = ILBM_PackBitmap(packed.data(), data.data(), 40, 4);
    Bytes back(data.size());
    // The result is the bytes written, 40 per row times 4 rows; one packed byte less makes the
    // last row fail and the whole call return 0.
    EXPECT_EQ(ILBM_UnpackBitmap(back.data(), packed.data(), size, 40, 4), 160);
    EXPECT_EQ(back, data);
    EXPECT_EQ(ILBM_UnpackBitmap(back.data(), packed.data(), size - 1, 40, 4), 0);
}

TEST(ILBM, PlanesCombineIntoPixels) {
    // Two planes, one byte column each: plane 0 = 0b01010101, plane 1 = 0b00110011.
    const uint8_t planes[] = {0x55, 0xEE, 0x33};
    uint8_t pixels[8];
    ILBM_PlaneToChunky(planes, pixels, 2, 2);
    // The expected pixels follow from 0x55 and 0x33 alone: pixel 1 has bit 6 set only in plane 0,
    // and pixel 3 has bit 4 set in both planes.
    EXPECT_EQ(Bytes(pixels, pixels + 8), (Bytes{0, 1, 2, 3, 0, 1, 2, 3}));
}

}  // namespace
