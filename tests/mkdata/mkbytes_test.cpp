/*
 * MkBytes appends little-endian fields, a big-endian U32, text cut to a fixed width, plain text
 * and zero padding; PatchU32 overwrites the I32 at offset 2, and "xy" is followed by four zeros.
 */
#include "mkdata/mkbytes.h"

#include <gtest/gtest.h>

TEST(MkBytes, FieldsAreLittleEndianWithFixedWidths) {
    MkBytes b;
    b.U16(0x1234);
    b.I32(-2);
    b.F32(1.0f);
    b.U32BE(0x41424344);
    b.FixedText("abcdef", 4);
    b.Text("xy");
    b.Align(4);
    b.PatchU32(2, 0x01020304);
    const std::vector<uint8_t> want = {0x34, 0x12, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3F, 'A', 'B',
                                       'C',  'D',  'a',  'b',  'c',  'd',  'x',  'y',  0,    0,    0,    0};
    EXPECT_EQ(b.atData, want);
}
