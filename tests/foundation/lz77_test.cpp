/*
 * Exercises the LZ77 block format through Compress_Encode and Compress_Decode, both by round trips
 * and by reading the packed bits back. The fixture opens the compress layer before LZ77 and closes
 * them in reverse around every test. Items walks a block as a bit stream: an 8-bit leading field
 * that must read 0, then items each led by one flag bit. A set bit means an 8-bit literal; a clear
 * bit means an index field, where index 0 ends the block.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "foundation/compress.h"
#include "foundation/lz77.h"

namespace {

using Bytes = std::vector<uint8_t>;

class LZ77Test : public testing::Test {
protected:
    void SetUp() override {
        Compress_Open();
        LZ77_Open();
    }
    void TearDown() override {
        LZ77_Close();
        Compress_Close();
    }

    // At least 3 bytes are expected even for empty input: the 8-bit leading field plus the end
    // item. A failing encode returns a negative count, so taking the max with 0 shrinks the buffer
    // to empty instead of converting a negative value to a huge size_t.
    static Bytes Encode(const Bytes& input) {
        Bytes packed(static_cast<size_t>(LZ77_GetMaxEncodedSize(static_cast<int32_t>(input.size()))));
        const int32_t n = Compress_Encode(0, static_cast<int32_t>(input.size()), input.data(), packed.data(),
                                          static_cast<int32_t>(packed.size()));
        EXPECT_GE(n, 3);
        packed.resize(static_cast<size_t>(std::max(n, 0)));
        return packed;
    }
    static int32_t Decode(const Bytes& packed, Bytes* output) {
        return Compress_Decode(packed.data(), static_cast<int32_t>(packed.size()), output->data(),
                               static_cast<int32_t>(output->size()));
    }
    static void ExpectRoundTrip(const Bytes& input) {
        const Bytes packed = Encode(input);
        // The 16 spare bytes make the decoder show the real length by its return value rather than
        // by filling the buffer.
        Bytes output(input.size() + 16);
        ASSERT_EQ(Decode(packed, &output), static_cast<int32_t>(input.size()));
        output.resize(input.size());
        EXPECT_EQ(output, input);
    }
};

// One item of a block: a literal (length 0) or a copy.
struct Item {
    uint32_t position;
    uint32_t length;
};

std::vector<Item> Items(const Bytes& packed) {
    BitStream in;
    Compress_OpenInputBitStream(&in, packed.data(), packed.size());
    EXPECT_EQ(Compress_InputBits(&in, 8), 0u);
    std::vector<Item> items;
    while (!in.isOverrun) {
        if (Compress_InputBit(&in)) {
            Compress_InputBits(&in, 8);
            items.push_back({0, 0});
            continue;
        }
        const uint32_t position = Compress_InputBits(&in, LZ77_INDEX_BITS);
        if (position == 0) break;
        // A copy stores its length minus 3, so the shortest copy is 3 bytes.
        items.push_back({position, Compress_InputBits(&in, LZ77_LENGTH_BITS) + 3});
    }
    // Reading past the data sets isOverrun, so a block that lacks its end item fails here.
    EXPECT_EQ(in.isOverrun, 0);
    return items;
}

TEST_F(LZ77Test, EmptyInputIsTheEndItemAlone) {
    const Bytes packed = Encode({});
    // 8 leading bits plus a 12-bit end item make 20 bits, padded to 3 zero bytes.
    EXPECT_EQ(packed, (Bytes{0, 0, 0}));
    Bytes output(4);
    EXPECT_EQ(Decode(packed, &output), 0);
}

TEST_F(LZ77Test, EqualBytesBecomeOneLiteralAndCopies) {
    const Bytes input(300, 'q');
    const Bytes packed = Encode(input);
    const std::vector<Item> items = Items(packed);
    // Only the first byte has to be a literal; every later byte can copy earlier output. With
    // copies capped at 130 bytes, the other 299 bytes need at least three copies, e.g. 130 + 130 +
    // 39.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].length, 0u);
    uint32_t total = 1;
    for (size_t i = 1; i < items.size(); ++i) {
        EXPECT_GE(items[i].length, 3u);
        EXPECT_LE(items[i].length, 130u);
        total += items[i].length;
    }
    EXPECT_EQ(total, 300u);
    EXPECT_LT(packed.size(), 12u);
    ExpectRoundTrip(input);
}

TEST_F(LZ77Test, DistinctBytesStayLiterals) {
    const Bytes packed = Encode({'a', 'b', 'c'});
    const std::vector<Item> items = Items(packed);
    // No byte repeats, so no match of 3 or more exists and all three stay literals.
    ASSERT_EQ(items.size(), 3u);
    for (const Item& item : items) EXPECT_EQ(item.length, 0u);
    EXPECT_EQ(packed.size(), 6u);  // 8 + 3 x 9 + 12 bits
}

TEST_F(LZ77Test, RoundTripsRandomAndRepetitiveData) {
    // A fixed seed gives the same data on every run.
    std::mt19937 random(12345);
    Bytes noise(10 * 1024);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    ExpectRoundTrip(noise);
    EXPECT_LE(Encode(noise).size(), static_cast<size_t>(LZ77_GetMaxEncodedSize(10 * 1024)));

    // Text-like data over several window lengths, with long and overlapping matches.
    for (size_t size : {1u, 2u, 129u, 130u, 131u, 2047u, 2048u, 2049u, 9000u}) {
        // The sizes sit on either side of 130, the longest copy allowed above, and on either side
        // of 2048.
        Bytes text(size);
        // The index (i * 7 + i / 300) % 24 steps through the 24-character phrase with stride 7 and
        // shifts by one every 300 bytes, so matches are common but the data has no single period.
        for (size_t i = 0; i < size; ++i) text[i] = static_cast<uint8_t>("the cat sat on the mat. "[(i * 7 + i / 300) % 24]);
        ExpectRoundTrip(text);
        Bytes zeros(size, 0);
        ExpectRoundTrip(zeros);
    }
    Bytes mixed;
    // About one byte in four is random; the rest count through 0..250, giving long matches broken
    // by noise.
    for (int i = 0; i < 40000; ++i) mixed.push_back(static_cast<uint8_t>(random() % 4 == 0 ? random() : i % 251));
    ExpectRoundTrip(mixed);
}

TEST_F(LZ77Test, BrokenBlocksAreRejected) {
    const Bytes input(500, 'x');
    const Bytes packed = Encode(input);
    Bytes output(input.size());
    // Every proper prefix, including the empty one, must be rejected, since none of them holds the
    // end item.
    for (size_t cut = 0; cut < packed.size(); ++cut) {
        const Bytes truncated(packed.begin(), packed.begin() + static_cast<long>(cut));
        EXPECT_EQ(Decode(truncated, &output), -1) << "cut at " << cut;
    }
    // No end item: literals until the input runs out.
    Bytes endless(64, 0xFF);
    // The zero first byte passes the leading-field check; every later bit is 1, so each item reads
    // as a literal flag followed by an 0xFF byte.
    endless[0] = 0;
    EXPECT_EQ(Decode(endless, &output), -1);
    // More output than the caller has room for.
    Bytes small(input.size() - 1);
    // This buffer is one byte short of the 500 decoded bytes.
    EXPECT_EQ(Decode(packed, &small), -1);
    // The encoder refuses an output that cannot hold the block.
    Bytes tight(packed.size() - 1);
    // The buffer is one byte smaller than the encoder needed for this same input.
    EXPECT_EQ(Compress_Encode(0, static_cast<int32_t>(input.size()), input.data(), tight.data(),
                              static_cast<int32_t>(tight.size())),
              -1);
}

}  // namespace
