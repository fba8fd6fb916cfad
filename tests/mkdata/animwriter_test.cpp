/*
 * Checks that MkAnim_Write lays out an animation image as the loader's TVF container expects. The
 * walk sample is written, checked with TVF_CheckImage, then read back with the TVF chunk
 * functions: chunk order, header words, the event records with their per-channel next links, and
 * the attachment and hierarchy chunks. Word and Find are small readers over the written bytes that
 * every check goes through. A second test sets the sample's override fields and checks that the
 * writer emits exactly the values given, even ones that contradict the rest of the animation.
 */
#include "mkdata/animwriter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/anim_samples.h"
#include "foundation/tvf.h"

namespace {

// Reads a 32-bit word at a byte offset through memcpy, so unaligned offsets are fine; the value is
// in host byte order.
uint32_t Word(const uint8_t* data, size_t offset) {
    uint32_t v;
    std::memcpy(&v, data + offset, sizeof v);
    return v;
}

// A chunk's data and byte size as Find reports them; a null pData with size 0 means the chunk was
// not found.
struct Chunk {
    const uint8_t* pData = nullptr;
    uint32_t nSize = 0;
};

// The array reference to char[5] accepts only a four-character literal plus its terminator, so
// every id passed is exactly four characters; the search starts at the first chunk.
Chunk Find(const std::vector<uint8_t>& image, const char (&id)[5]) {
    Chunk c;
    TVFChunk* chunk = TVF_FindChunk(TVF_GetFirstChunk(image.data()), TVF_MakeId(id));
    if (!chunk) return c;
    c.pData = static_cast<const uint8_t*>(TVF_GetChunkData(chunk, image.data()));
    TVF_GetChunkAttributes(&c.nSize, nullptr, chunk);
    return c;
}

}  // namespace

TEST(MkAnimWriter, LaysOutChunksChainsAndEndEvent) {
    const std::vector<uint8_t> image = MkAnim_Write(vaq2test::WalkAnim());
    // The container check must pass first, because the chunk walk below follows the image's own
    // size fields.
    ASSERT_EQ(TVF_CheckImage(image.data(), image.size()), TVF_IMAGE_OK);
    // The chunks in file order.
    std::vector<uint32_t> ids;
    for (TVFChunk* c = TVF_GetFirstChunk(image.data()); c; c = TVF_GetNextChunk(c)) ids.push_back(TVF_GetChunkId(c));
    EXPECT_EQ(ids, (std::vector<uint32_t>{TVF_MakeId("ANHD"), TVF_MakeId("EVNT"), TVF_MakeId("HIER"),
                                          TVF_MakeId("ATTA")}));

    Chunk header = Find(image, "ANHD");
    // The name starts at byte 52, so "walk" plus its terminator needs 52 + 5 = 57 bytes.
    ASSERT_GE(header.nSize, 57u);
    EXPECT_EQ(Word(header.pData, 12), 1u);
    EXPECT_EQ(Word(header.pData, 16), 4800u);
    EXPECT_EQ(Word(header.pData, 20), 2u);
    EXPECT_EQ(Word(header.pData, 28), 11u);  // ten keys and the end event
    EXPECT_EQ(Word(header.pData, 36), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(header.pData + 52), "walk");

    // Records at the word offsets the sample lists, chained per channel.
    Chunk stream = Find(image, "EVNT");
    // The stream ends exactly after the last record: the end event starts at word 119 and is 3
    // words long, and 119 + 3 = 122 words.
    ASSERT_EQ(stream.nSize, 122u * 4);
    struct Want {
        uint32_t nAt, nKind, nLength, nNext;
    };
    // Each row is a word offset, the kind in byte 0, the length in words in the top 16 bits of the
    // first word, and the next record of the same channel in the third word (0 ends the chain).
    // For example, kind 3 chains 0 → 78 → 113, and 0 + 6 = 6 is where the next record starts.
    const Want want[] = {{0, 3, 6, 78},     {6, 4, 18, 0},   {24, 4, 18, 84}, {42, 0, 11, 102},
                         {53, 1, 17, 0},    {70, 6, 8, 0},   {78, 3, 6, 113}, {84, 4, 18, 0},
                         {102, 5, 11, 0},   {113, 3, 6, 0},  {119, 255, 3, 0}};
    for (const Want& w : want) {
        SCOPED_TRACE(w.nAt);
        const uint8_t* record = stream.pData + w.nAt * 4;
        EXPECT_EQ(record[0], w.nKind);
        EXPECT_EQ(Word(record, 0) >> 16, w.nLength);
        EXPECT_EQ(Word(record, 8), w.nNext);
    }
    // The end event's second word carries the same 4800 as header word 16.
    EXPECT_EQ(Word(stream.pData, 119 * 4 + 4), 4800u);  // end event at the total time

    Chunk attach = Find(image, "ATTA");
    // The attachment record is 80 bytes, with its name string at byte 0 and words at bytes 68 and
    // 76.
    ASSERT_EQ(attach.nSize, 80u);
    EXPECT_STREQ(reinterpret_cast<const char*>(attach.pData), "gun");
    EXPECT_EQ(Word(attach.pData, 68), 1u);
    EXPECT_EQ(Word(attach.pData, 76), 42u);

    Chunk hier = Find(image, "HIER");
    ASSERT_EQ(hier.nSize, 2u);
    EXPECT_EQ(hier.pData[0], 1);
    EXPECT_EQ(hier.pData[1], 0);

    // A second write of the same sample must give identical bytes, so no address or clock value
    // can leak into the image.
    EXPECT_EQ(MkAnim_Write(vaq2test::WalkAnim()), image);  // the same bytes on every run
}

TEST(MkAnimWriter, OverridesWriteWhatALoaderRefuses) {
    // The checks below find each override at its usual place: event 1 is the record at word 6,
    // event 2 is the record at word 24, and the header is cut to 40 bytes with HIER left out.
    MkAnim a = vaq2test::WalkAnim();
    a.atEvents[1].nLengthWords = 0;
    a.atEvents[2].nNext = 3;
    a.atAttach[0].nFirstKey = 1;
    a.nEventCount = -4;
    a.nHeaderBytes = 40;
    a.atOmitChunks = {"HIER"};
    const std::vector<uint8_t> image = MkAnim_Write(a);
    ASSERT_EQ(TVF_CheckImage(image.data(), image.size()), TVF_IMAGE_OK);
    EXPECT_EQ(Find(image, "HIER").pData, nullptr);
    EXPECT_EQ(Find(image, "ANHD").nSize, 40u);
    // The negative count is stored as its two's-complement word, 0xFFFFFFFC.
    EXPECT_EQ(Word(Find(image, "ANHD").pData, 28), static_cast<uint32_t>(-4));
    Chunk stream = Find(image, "EVNT");
    EXPECT_EQ(Word(stream.pData, 6 * 4) >> 16, 0u);
    EXPECT_EQ(Word(stream.pData, 24 * 4 + 8), 3u);
    // The attachment's word at byte 76 now holds the overriding first key 1 instead of 42.
    EXPECT_EQ(Word(Find(image, "ATTA").pData, 76), 1u);
}
