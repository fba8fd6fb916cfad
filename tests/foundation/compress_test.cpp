/*
 * Checks the bit-stream and block-compression layer through its C interface. Bits are written most
 * significant first into a caller's buffer and read back in the same order. Each stream sets
 * isOverrun instead of reading or writing beyond its end. A registry maps an algorithm index to a
 * table of callbacks: Compress_Encode writes the index as the first byte and runs the table's
 * begin, encode and end callbacks in that order, and Compress_Decode reads the index back to
 * choose the decoder. The copy algorithm here stores a size byte followed by the raw bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/compress.h"

namespace {

TEST(BitStream, BitsRunMostSignificantFirst) {
    // Filled with 0xEE so the check on buffer[3] shows the stream wrote nothing past the three
    // bytes it used.
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    BitStream out;
    Compress_OpenOutputBitStream(&out, buffer, sizeof buffer);
    Compress_OutputBit(&out, 1);
    Compress_OutputBits(&out, 0x5, 3);      // 101
    Compress_OutputBits(&out, 0xABC, 12);   // 1010 1011 1100
    Compress_OutputBits(&out, 0x3, 2);      // 11, then zero padding
    Compress_CloseOutputBitStream(&out);
    EXPECT_EQ(out.isOverrun, 0);
    ASSERT_EQ(out.ptByte - buffer, 3);
    // 1 then 101 give 1101, and the top four bits of 0xABC give 1010, so the first byte is 0xDA;
    // the rest of 0xABC gives 0xBC; 11 plus six padding zeros gives 0xC0.
    EXPECT_EQ(buffer[0], 0xDA);
    EXPECT_EQ(buffer[1], 0xBC);
    EXPECT_EQ(buffer[2], 0xC0);
    EXPECT_EQ(buffer[3], 0xEE);

    BitStream in;
    Compress_OpenInputBitStream(&in, buffer, 3);
    EXPECT_EQ(Compress_InputBit(&in), 1u);
    EXPECT_EQ(Compress_InputBits(&in, 3), 0x5u);
    EXPECT_EQ(Compress_InputBits(&in, 12), 0xABCu);
    // After 1 + 3 + 12 = 16 bits, the next eight are the whole third byte, padding included.
    EXPECT_EQ(Compress_InputBits(&in, 8), 0xC0u);
    EXPECT_EQ(in.isOverrun, 0);
    Compress_CloseInputBitStream(&in);
}

TEST(BitStream, EndsAreGuarded) {
    const uint8_t one = 0xFF;
    BitStream in;
    Compress_OpenInputBitStream(&in, &one, 1);
    EXPECT_EQ(Compress_InputBits(&in, 8), 0xFFu);
    EXPECT_EQ(in.isOverrun, 0);
    // Reading past the one byte yields 0 and raises the flag.
    EXPECT_EQ(Compress_InputBits(&in, 8), 0u);
    EXPECT_EQ(in.isOverrun, 1);

    uint8_t buffer[2] = {0, 0x77};
    BitStream out;
    Compress_OpenOutputBitStream(&out, buffer, 1);
    Compress_OutputBits(&out, 0xFFFF, 16);
    Compress_CloseOutputBitStream(&out);
    EXPECT_EQ(out.isOverrun, 1);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0x77);  // never written past the end
}

// Stores the input as is; shows the registry's calling order.
std::vector<int> g_calls;
void* BeginEncode(int32_t, const uint8_t*) {
    g_calls.push_back(1);
    return &g_calls;
}
void EndEncode(void* state) {
    EXPECT_EQ(state, &g_calls);
    g_calls.push_back(2);
}
int32_t CopyEncode(void*, int32_t size, BitStream* in, BitStream* out) {
    g_calls.push_back(3);
    Compress_OutputBits(out, static_cast<uint32_t>(size), 8);
    for (int32_t i = 0; i < size; ++i) Compress_OutputBits(out, Compress_InputBits(in, 8), 8);
    return 1;
}
int32_t CopyDecode(void*, BitStream* in, BitStream* out) {
    const uint32_t size = Compress_InputBits(in, 8);
    for (uint32_t i = 0; i < size; ++i) Compress_OutputBits(out, Compress_InputBits(in, 8), 8);
    return 1;
}
const CompressAlgorithm kCopy = {BeginEncode, EndEncode, CopyEncode, nullptr, nullptr, CopyDecode};

TEST(Compress, RegistryRunsTheNamedAlgorithm) {
    Compress_Open();
    Compress_RegisterAlgorithm(0, &kCopy);
    const uint8_t input[3] = {7, 8, 9};
    uint8_t packed[8];
    // Five bytes: the index byte, the size byte CopyEncode writes, and the three data bytes.
    ASSERT_EQ(Compress_Encode(0, 3, input, packed, sizeof packed), 5);
    EXPECT_EQ(packed[0], 0);  // the algorithm index leads the block
    EXPECT_EQ(g_calls, (std::vector<int>{1, 3, 2}));
    uint8_t output[3];
    EXPECT_EQ(Compress_Decode(packed, 5, output, sizeof output), 3);
    EXPECT_EQ(output[2], 9);

    // Unknown indices, short outputs and truncated blocks are errors.
    EXPECT_EQ(Compress_Encode(1, 3, input, packed, sizeof packed), -1);
    // Four bytes cannot hold the five-byte block, so the encode fails.
    EXPECT_EQ(Compress_Encode(0, 3, input, packed, 4), -1);
    EXPECT_EQ(Compress_Decode(packed, 4, output, sizeof output), -1);
    EXPECT_EQ(Compress_Decode(packed, 5, output, 2), -1);
    EXPECT_EQ(Compress_Decode(packed, 0, output, sizeof output), -1);
    packed[0] = 1;
    EXPECT_EQ(Compress_Decode(packed, 5, output, sizeof output), -1);
    Compress_Close();
}

TEST(CompressDeathTest, RegisteringOutsideTheRegistryIsFatal) {
    EXPECT_EXIT(Compress_RegisterAlgorithm(1, &kCopy), testing::ExitedWithCode(1), "no slot 1");
}

}  // namespace
