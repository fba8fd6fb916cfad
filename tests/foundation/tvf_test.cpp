/*
 * Exercises the TVF container format end to end: trees of container and chunk nodes are laid out
 * and written to a buffer or a file, walked back with the pointer-based reader, validated by
 * TVF_CheckImage and parsed back into nodes with TVF_Parse. Most tests start from the two-chunk
 * example, whose offsets are worked through in the first test, and patch single little-endian
 * 32-bit fields to build one corruption at a time. The reader's error flag stays set until
 * TVF_ResetError, so tests reset it before any check of TVF_GetLastError, and TVF_Parse exits the
 * process when that flag is already set or the image is malformed. Deleting a root container frees
 * every node still attached to it.
 */
#include "foundation/tvf.h"

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Reads a little-endian 32-bit field. The top byte is widened to uint32_t before the shift by 24,
// because shifting the int it would otherwise be promoted to could reach the sign bit for bytes of
// 0x80 and up.
uint32_t U32At(const std::vector<uint8_t>& image, size_t at) {
    return image[at] | (image[at + 1] << 8) | (image[at + 2] << 16) | (static_cast<uint32_t>(image[at + 3]) << 24);
}

// Writes low byte first, the order U32At reads, so a patched field reads back as v.
void PutU32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The buffer is pre-filled with 0xEE so that any padding the writer leaves untouched shows up as
// non-zero in the byte-for-byte checks.
std::vector<uint8_t> WriteImage(TVFContainerNode* root) {
    std::vector<uint8_t> image(TVF_GetImageSize(root), 0xEE);
    EXPECT_EQ(TVF_WriteToBuffer(root, image.data(), image.size()), 1);
    return image;
}

// The returned node stays inspectable for its layout fields after the write, while the container
// owns it: fixtures delete only the root.
TVFChunkNode* AddChunk(TVFContainerNode* container, const char (&id)[5], const void* data, uint32_t size,
                       uint32_t alignment) {
    TVFChunkNode* chunk = TVF_NewChunkNode(TVF_MakeId(id));
    TVF_SetChunkData(chunk, data, size, alignment);
    TVF_AddChunk(container, chunk);
    return chunk;
}

// The layout example: a chunk of 5 bytes aligned to 16, then 3 bytes with the default alignment.
struct TwoChunkImage {
    // These arrays are declared before the nodes because members are initialised in declaration
    // order and the initialisers of a and b take them.
    const char first[5] = {'a', 'b', 'c', 'd', 'e'};
    const char second[3] = {'x', 'y', 'z'};
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("IRES"));
    TVFChunkNode* a = AddChunk(root, "AAAA", first, 5, 16);
    TVFChunkNode* b = AddChunk(root, "BBBB", second, 3, 0);
    // Deleting the root also frees a and b, which is why a removed chunk must be added back before
    // this runs.
    ~TwoChunkImage() { TVF_DeleteContainerNode(root); }
};


// A chunk without data is written as its header alone while the layout ends its
// container at the chunk's aligned data offset: when it comes last, the file
// stops short of the declared size and must still read back.
struct TrailingEmptyChunkImage {
    const uint8_t data[4] = {1, 2, 3, 4};
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("IRES"));
    TVFChunkNode* full = AddChunk(root, "DATA", data, 4, 0);
    // Null data with size 0 and alignment 16: the chunk carries no bytes, but its alignment still
    // raises the root's to 16.
    TVFChunkNode* empty = AddChunk(root, "NONE", nullptr, 0, 16);
    ~TrailingEmptyChunkImage() { TVF_DeleteContainerNode(root); }
};

// Every reader walk over an image: the data chunk's bytes back, the empty one without data.
void ExpectTrailingEmptyChunkReadsBack(const std::vector<uint8_t>& image) {
    TVF_ResetError();
    // An ASSERT here returns from this helper only; the calling test carries on.
    ASSERT_EQ(TVF_CheckImage(image.data(), image.size()), TVF_IMAGE_OK);
    TVFChunk* full = TVF_GetFirstChunk(image.data());
    const auto* bytes = static_cast<const uint8_t*>(TVF_GetChunkData(full, image.data()));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    TVFChunk* empty = TVF_GetNextChunk(full);
    EXPECT_EQ(TVF_GetChunkId(empty), TVF_MakeId("NONE"));
    // An empty chunk gives null without setting the error flag.
    EXPECT_EQ(TVF_GetChunkData(empty, image.data()), nullptr);
    EXPECT_EQ(TVF_GetLastError(), 0);
    TVFContainerNode* parsed = TVF_Parse(image.data(), image.size());
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(List_Length(&parsed->tChildren), 2);
    TVF_DeleteContainerNode(parsed);
}
}  // namespace

TEST(TVFWriter, LaysOutTheTwoChunkExample) {
    TwoChunkImage t;
    std::vector<uint8_t> image = WriteImage(t.root);

    // The root takes the largest alignment of its children: 16 from chunk a, against b's 4.
    EXPECT_EQ(t.root->nAlignment, 16u);
    // The root header is 20 bytes (tag, size, alignment, next and the type at 16), and 20 rounded
    // up to 16 is 32.
    EXPECT_EQ(t.a->nOffset, 32u);
    // A chunk header is 16 bytes: 32 + 16 = 48, already a multiple of 16.
    EXPECT_EQ(t.a->nDataOffset, 48u);
    // nNext is relative to the chunk's own start: 56 - 32 = 24.
    EXPECT_EQ(t.a->nNext, 24u);
    // Chunk a's data ends at 48 + 5 = 53, which rounded up to 4 gives 56.
    EXPECT_EQ(t.b->nOffset, 56u);
    EXPECT_EQ(t.b->nDataOffset, 72u);
    // An alignment of 0 was given for b; the layout stores 4 in its place.
    EXPECT_EQ(t.b->nAlignment, 4u);
    EXPECT_EQ(t.b->nNext, 0u);
    // b's data at 72 plus 3 bytes ends at 75, with no padding after the last chunk.
    ASSERT_EQ(image.size(), 75u);

    // Byte for byte: root header, zero padding, both chunks.
    EXPECT_EQ(std::memcmp(image.data(), "TVFF", 4), 0);
    EXPECT_EQ(U32At(image, 4), 75u);
    EXPECT_EQ(U32At(image, 8), 16u);
    // The root has no sibling, so its next field is 0.
    EXPECT_EQ(U32At(image, 12), 0u);
    EXPECT_EQ(std::memcmp(image.data() + 16, "IRES", 4), 0);
    // Bytes 20 to 31 are the root's padding; zeros here prove the writer overwrote the 0xEE fill.
    for (size_t i = 20; i < 32; ++i) EXPECT_EQ(image[i], 0) << i;
    EXPECT_EQ(std::memcmp(image.data() + 32, "AAAA", 4), 0);
    EXPECT_EQ(U32At(image, 36), 5u);
    EXPECT_EQ(U32At(image, 40), 16u);
    EXPECT_EQ(U32At(image, 44), 24u);
    EXPECT_EQ(std::memcmp(image.data() + 48, "abcde", 5), 0);
    for (size_t i = 53; i < 56; ++i) EXPECT_EQ(image[i], 0) << i;
    EXPECT_EQ(std::memcmp(image.data() + 56, "BBBB", 4), 0);
    EXPECT_EQ(U32At(image, 60), 3u);
    EXPECT_EQ(U32At(image, 64), 4u);
    EXPECT_EQ(U32At(image, 68), 0u);
    EXPECT_EQ(std::memcmp(image.data() + 72, "xyz", 3), 0);
}

TEST(TVFReader, ReadsTheTwoChunkExampleBack) {
    TwoChunkImage t;
    std::vector<uint8_t> image = WriteImage(t.root);
    ASSERT_EQ(TVF_CheckImage(image.data(), image.size()), TVF_IMAGE_OK);
    TVF_ResetError();

    const void* root = image.data();
    EXPECT_EQ(TVF_IsContainer(root), 1);
    EXPECT_EQ(TVF_GetContainerType(root), TVF_MakeId("IRES"));

    TVFChunk* a = TVF_GetFirstChunk(root);
    // The first child sits at the root's aligned header end, 32, as a pointer into the image.
    ASSERT_EQ(reinterpret_cast<uint8_t*>(a), image.data() + 32);
    uint32_t size = 0, alignment = 0;
    TVF_GetChunkAttributes(&size, &alignment, a);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(alignment, 16u);
    EXPECT_EQ(TVF_GetChunkId(a), TVF_MakeId("AAAA"));
    // Data offsets are found through the enclosing container, so its base is passed along with the
    // chunk.
    EXPECT_EQ(std::memcmp(TVF_GetChunkData(a, root), "abcde", 5), 0);

    TVFChunk* b = TVF_GetNextChunk(a);
    ASSERT_NE(b, nullptr);
    TVF_GetChunkAttributes(&size, &alignment, b);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(alignment, 4u);
    EXPECT_EQ(std::memcmp(TVF_GetChunkData(b, root), "xyz", 3), 0);
    EXPECT_EQ(TVF_GetNextChunk(b), nullptr);

    // The search runs from a along its siblings and finds b; an id found in no sibling gives null.
    EXPECT_EQ(TVF_FindChunk(a, TVF_MakeId("BBBB")), b);
    EXPECT_EQ(TVF_FindChunk(a, TVF_MakeId("CCCC")), nullptr);
    EXPECT_EQ(TVF_GetLastError(), 0);
}

TEST(TVFWriter, NestedContainerTakesTheLargestAlignmentInside) {
    uint8_t wide[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("ROOT"));
    AddChunk(root, "HEAD", wide, 3, 4);
    TVFContainerNode* inner = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("INNR"));
    TVF_AddContainer(root, inner);
    TVFChunkNode* deep = AddChunk(inner, "DEEP", wide, 8, 64);
    std::vector<uint8_t> image = WriteImage(root);

    // The 64 of DEEP propagates up through inner to the root.
    EXPECT_EQ(root->nAlignment, 64u);
    EXPECT_EQ(inner->nAlignment, 64u);
    EXPECT_EQ(inner->nOffset % 64, 0u);
    EXPECT_EQ(deep->nDataOffset % 64, 0u);
    // The layout's root size is exactly the buffer size that TVF_GetImageSize reported.
    EXPECT_EQ(root->nSize, image.size());

    ASSERT_EQ(TVF_CheckImage(image.data(), image.size()), TVF_IMAGE_OK);
    TVFChunk* head = TVF_GetFirstChunk(image.data());
    // A nested container is walked as an ordinary sibling of the chunk before it.
    TVFChunk* container = TVF_GetNextChunk(head);
    ASSERT_EQ(reinterpret_cast<uint8_t*>(container), image.data() + inner->nOffset);
    EXPECT_EQ(TVF_GetContainerType(container), TVF_MakeId("INNR"));
    // The same reader calls take a nested container as their base, just as they take the root.
    TVFChunk* chunk = TVF_GetFirstChunk(container);
    auto* data = static_cast<uint8_t*>(TVF_GetChunkData(chunk, container));
    EXPECT_EQ(data, image.data() + deep->nDataOffset);
    EXPECT_EQ(std::memcmp(data, wide, 8), 0);
    TVF_DeleteContainerNode(root);
}

TEST(TVFWriter, EmptyChunkWritesOnlyItsHeaderAndMayEndTheFile) {
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("EMPT"));
    TVF_AddChunk(root, TVF_NewChunkNode(TVF_MakeId("NONE")));
    std::vector<uint8_t> image = WriteImage(root);
    TVF_ResetError();
    // 20 bytes of root header plus a 16-byte chunk header; no data follows.
    EXPECT_EQ(image.size(), 36u);
    EXPECT_EQ(TVF_CheckImage(image.data(), image.size()), TVF_IMAGE_OK);
    TVFChunk* none = TVF_GetFirstChunk(image.data());
    EXPECT_EQ(TVF_GetChunkData(none, image.data()), nullptr);
    EXPECT_EQ(TVF_GetLastError(), 0);
    TVF_DeleteContainerNode(root);
}

TEST(TVFWriter, BufferTooSmallIsReported) {
    TwoChunkImage t;
    // One byte short of the 75 the layout needs, so the write returns 0.
    std::vector<uint8_t> image(74);
    EXPECT_EQ(TVF_WriteToBuffer(t.root, image.data(), image.size()), 0);
}

TEST(TVFWriter, RemovedChunkIsLeftOut) {
    TwoChunkImage t;
    // Detached from the root, the chunk now belongs to the test and is not laid out.
    TVF_RemoveChunkNode(t.a);
    std::vector<uint8_t> image = WriteImage(t.root);
    TVF_AddChunk(t.root, t.a);  // handed back so that the fixture frees it
    EXPECT_EQ(image.size(), 39u);  // root aligned to 4: chunk at 20, data at 36
    EXPECT_EQ(TVF_GetChunkId(TVF_GetFirstChunk(image.data())), TVF_MakeId("BBBB"));
}

TEST(TVFReader, ChunkDataOfEmptyAndMisalignedChunks) {
    TwoChunkImage t;
    std::vector<uint8_t> image = WriteImage(t.root);
    TVF_ResetError();

    // Offset 60 is b's size field (b starts at 56).
    PutU32(image, 60, 0);  // second chunk now empty
    // With size 0 the chunk reads as empty: null data, with no error set.
    EXPECT_EQ(TVF_GetChunkData(image.data() + 56, image.data()), nullptr);
    EXPECT_EQ(TVF_GetLastError(), 0);

    // Offset 40 is a's alignment field; 3 is not a power of two, so the read fails and sets the
    // flag.
    PutU32(image, 40, 3);  // first chunk aligned to 3
    EXPECT_EQ(TVF_GetChunkData(image.data() + 32, image.data()), nullptr);
    EXPECT_EQ(TVF_GetLastError(), 1);
    TVF_ResetError();
    EXPECT_EQ(TVF_GetLastError(), 0);

    // A chunk may not ask for more alignment than its container's 16.
    PutU32(image, 40, 32);  // above the container's 16
    EXPECT_EQ(TVF_GetChunkData(image.data() + 32, image.data()), nullptr);
    EXPECT_EQ(TVF_GetLastError(), 1);
    TVF_ResetError();

    PutU32(image, 40, 16);
    // Data at 48 plus 100 bytes runs far past the container's 75.
    PutU32(image, 36, 100);  // data would run past the container
    EXPECT_EQ(TVF_GetChunkData(image.data() + 32, image.data()), nullptr);
    EXPECT_EQ(TVF_GetLastError(), 1);
    TVF_ResetError();

    // The size is restored; the container base is now given as 40, so the chunk at 32 lies before
    // it.
    PutU32(image, 36, 5);  // a chunk outside the container
    EXPECT_EQ(TVF_GetChunkData(image.data() + 32, image.data() + 40), nullptr);
    EXPECT_EQ(TVF_GetLastError(), 1);
    TVF_ResetError();
}

TEST(TVFReader, FirstChunkEdgeCases) {
    TwoChunkImage t;
    std::vector<uint8_t> image = WriteImage(t.root);
    TVF_ResetError();
    EXPECT_EQ(TVF_GetFirstChunk(nullptr), nullptr);
    EXPECT_EQ(TVF_GetChunkId(nullptr), 0u);
    EXPECT_EQ(TVF_GetNextChunk(nullptr), nullptr);

    // Size 40 leaves no room for a chunk header at 32, which would need bytes up to 48.
    PutU32(image, 4, 40);  // the first child at 32 no longer fits
    EXPECT_EQ(TVF_GetFirstChunk(image.data()), nullptr);
    PutU32(image, 4, 0);
    EXPECT_EQ(TVF_GetFirstChunk(image.data()), nullptr);
    // A container too small to hold a child is simply empty: neither size sets the flag.
    EXPECT_EQ(TVF_GetLastError(), 0);

    PutU32(image, 4, 75);
    // Alignment 12 is not a power of two; unlike the size cases, this sets the flag.
    PutU32(image, 8, 12);
    EXPECT_EQ(TVF_GetFirstChunk(image.data()), nullptr);
    EXPECT_EQ(TVF_GetLastError(), 1);
    TVF_ResetError();
}

TEST(TVFReader, FindContainerTypeSearchesDepthFirst) {
    uint8_t byte = 7;
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("IRES"));
    AddChunk(root, "NAME", &byte, 1, 0);
    TVFContainerNode* outer = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("OUTR"));
    TVF_AddContainer(root, outer);
    AddChunk(outer, "FILL", &byte, 1, 0);
    TVFContainerNode* middle = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("MIDL"));
    TVF_AddContainer(outer, middle);
    TVFContainerNode* dbug = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("DBUG"));
    TVF_AddContainer(middle, dbug);
    AddChunk(dbug, "CSTR", "x.c", 4, 0);
    TVFContainerNode* later = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("DBUG"));
    TVF_AddContainer(root, later);
    std::vector<uint8_t> image = WriteImage(root);
    ASSERT_EQ(TVF_CheckImage(image.data(), image.size()), TVF_IMAGE_OK);

    // The DBUG nested under OUTR and MIDL is found before the later DBUG at root level, so the
    // walk goes into each container before moving to its siblings. A null test accepts every
    // container.
    TVFChunk* found = TVF_FindContainerType(TVF_GetFirstChunk(image.data()), nullptr, TVF_MakeId("DBUG"));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(found), image.data() + dbug->nOffset);
    EXPECT_EQ(TVF_FindContainerType(TVF_GetFirstChunk(image.data()), nullptr, TVF_MakeId("NONE")), nullptr);
    // A test that accepts no container finds nothing.
    auto never = [](const void*) -> int32_t { return 0; };
    // The second argument is called on each candidate container, and a zero result skips it.
    EXPECT_EQ(TVF_FindContainerType(TVF_GetFirstChunk(image.data()), never, TVF_MakeId("DBUG")), nullptr);
    TVF_DeleteContainerNode(root);
}

TEST(TVFParse, RoundTripsThroughNodes) {
    uint8_t wide[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("BSPC"));
    AddChunk(root, "BSPH", wide, 5, 8);
    TVFContainerNode* inner = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("INNR"));
    TVF_AddContainer(root, inner);
    AddChunk(inner, "DEEP", wide, 8, 32);
    TVF_AddChunk(inner, TVF_NewChunkNode(TVF_MakeId("NONE")));
    AddChunk(root, "TAIL", wide, 1, 0);
    std::vector<uint8_t> image = WriteImage(root);
    // The source tree is freed before parsing, so the parsed nodes can rely only on the image.
    TVF_DeleteContainerNode(root);

    TVFContainerNode* parsed = TVF_Parse(image.data(), image.size());
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->nType, TVF_MakeId("BSPC"));
    EXPECT_EQ(List_Length(&parsed->tChildren), 3);
    // Rewriting the parsed tree gives the same bytes, nested alignment and empty chunk included.
    EXPECT_EQ(WriteImage(parsed), image);
    auto* first = reinterpret_cast<TVFChunkNode*>(List_First(&parsed->tChildren));
    // Parsed chunks point at their data inside the image, so the image must stay alive while the
    // parsed tree is used.
    EXPECT_EQ(first->ptData, image.data() + first->nDataOffset);  // points into the image
    TVF_DeleteContainerNode(parsed);
}

TEST(TVFParse, NonContainerGivesNull) {
    const char text[] = "RESOURCE and more bytes of text";
    EXPECT_EQ(TVF_Parse(text, sizeof text), nullptr);
    // Two bytes cannot hold a container header.
    EXPECT_EQ(TVF_Parse(text, 2), nullptr);
    EXPECT_EQ(TVF_Parse(nullptr, 0), nullptr);
}

// Corruptions of the two-chunk example, each patched into a fresh copy.
struct Corruption {
    const char* what;
    size_t at;  // offset of the 32-bit field patched, or SIZE_MAX to cut the image
    // Written at offset at when that is not SIZE_MAX.
    uint32_t value;
    size_t keep;  // bytes kept of the image
    // The result TVF_CheckImage must return for the patched, cut copy.
    TVFImageError expected;
};

// Offsets refer to the 75-byte two-chunk image: 4, 8 and 12 are the root's size, alignment and
// next; 36, 40 and 44 are a's size, alignment and next; 60 is b's size. For example, a size of 28
// puts a's data at 48..76, one byte past 75; a next of 40 places a header at 32 + 40 = 72 that
// would end at 88; and a size of 4 for b ends its data at 72 + 4 = 76.
const Corruption kCorruptions[] = {
    {"empty", SIZE_MAX, 0, 0, TVF_IMAGE_TOO_SHORT},
    {"header cut", SIZE_MAX, 0, 19, TVF_IMAGE_TOO_SHORT},
    {"last data cut", SIZE_MAX, 0, 74, TVF_IMAGE_BAD_SIZE},
    {"not a container", 0, 0x46465654u + 1, 75, TVF_IMAGE_NOT_CONTAINER},
    {"root size past the buffer", 4, 76, 75, TVF_IMAGE_BAD_SIZE},
    {"root size below its header", 4, 19, 75, TVF_IMAGE_BAD_SIZE},
    {"root size huge", 4, 0xFFFFFFFFu, 75, TVF_IMAGE_BAD_SIZE},
    {"root alignment zero", 8, 0, 75, TVF_IMAGE_BAD_ALIGNMENT},
    {"root alignment not a power of two", 8, 24, 75, TVF_IMAGE_BAD_ALIGNMENT},
    {"root has a sibling", 12, 80, 75, TVF_IMAGE_BAD_NEXT},
    {"chunk size past the container", 36, 28, 75, TVF_IMAGE_BAD_SIZE},
    {"chunk size huge", 36, 0xFFFFFFF0u, 75, TVF_IMAGE_BAD_SIZE},
    {"chunk alignment three", 40, 3, 75, TVF_IMAGE_BAD_ALIGNMENT},
    {"chunk alignment above the container", 40, 32, 75, TVF_IMAGE_BAD_ALIGNMENT},
    {"next overlaps the chunk", 44, 8, 75, TVF_IMAGE_BAD_NEXT},
    {"next past the container", 44, 40, 75, TVF_IMAGE_BAD_NEXT},
    {"next wraps", 44, 0xFFFFFFE0u, 75, TVF_IMAGE_BAD_NEXT},
    {"second chunk data past the end", 60, 4, 75, TVF_IMAGE_BAD_SIZE},
};

// A template so that tables of any length can be passed by reference.
template <size_t N>
void ExpectCorruptions(const std::vector<uint8_t>& good, const Corruption (&cases)[N]) {
    for (const Corruption& c : cases) {
        std::vector<uint8_t> image = good;
        if (c.at != SIZE_MAX) PutU32(image, c.at, c.value);
        // An exact-size copy so that AddressSanitizer sees any read past it.
        std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(c.keep));
        // An empty cut is passed as a null pointer with size 0, so the check also covers a null
        // image.
        EXPECT_EQ(TVF_CheckImage(cut.empty() ? nullptr : cut.data(), cut.size()), c.expected) << c.what;
    }
}

TEST(TVFCheck, RejectsTruncatedAndCorruptedImages) {
    TwoChunkImage t;
    const std::vector<uint8_t> good = WriteImage(t.root);
    ASSERT_EQ(TVF_CheckImage(good.data(), good.size()), TVF_IMAGE_OK);
    ExpectCorruptions(good, kCorruptions);
}

TEST(TVFCheck, NestedContainerMustFitItsParent) {
    uint8_t byte = 1;
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("ROOT"));
    TVFContainerNode* inner = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("INNR"));
    TVF_AddContainer(root, inner);
    AddChunk(inner, "DATA", &byte, 1, 0);
    std::vector<uint8_t> image = WriteImage(root);
    ASSERT_EQ(TVF_CheckImage(image.data(), image.size()), TVF_IMAGE_OK);
    // Saved before the tree is deleted, since the node's fields are gone after that.
    uint64_t innerOffset = inner->nOffset;
    TVF_DeleteContainerNode(root);

    std::vector<uint8_t> bad = image;
    // Four more bytes than the inner container had make it run past its parent.
    PutU32(bad, innerOffset + 4, U32At(bad, innerOffset + 4) + 4);
    EXPECT_EQ(TVF_CheckImage(bad.data(), bad.size()), TVF_IMAGE_BAD_SIZE);
    bad = image;
    // 6 is not a power of two.
    PutU32(bad, innerOffset + 8, 6);
    EXPECT_EQ(TVF_CheckImage(bad.data(), bad.size()), TVF_IMAGE_BAD_ALIGNMENT);
}

TEST(TVFCheck, RefusesContainersNestedTooDeep) {
    // Builds depth containers, each one inside the last, under a root, and returns the written
    // image.
    auto nest = [](int32_t depth) {
        TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("ROOT"));
        TVFContainerNode* at = root;
        for (int32_t i = 0; i < depth; ++i) {
            TVFContainerNode* inner = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("NEST"));
            TVF_AddContainer(at, inner);
            at = inner;
        }
        std::vector<uint8_t> image = WriteImage(root);
        TVF_DeleteContainerNode(root);
        return image;
    };
    std::vector<uint8_t> deepest = nest(TVF_MAX_DEPTH);
    // TVF_MAX_DEPTH levels are accepted, and one more level is refused.
    EXPECT_EQ(TVF_CheckImage(deepest.data(), deepest.size()), TVF_IMAGE_OK);
    std::vector<uint8_t> tooDeep = nest(TVF_MAX_DEPTH + 1);
    EXPECT_EQ(TVF_CheckImage(tooDeep.data(), tooDeep.size()), TVF_IMAGE_TOO_DEEP);
}

TEST(TVFParseDeathTest, MalformedImageStops) {
    TwoChunkImage t;
    std::vector<uint8_t> image = WriteImage(t.root);
    // Chunk a's size becomes 28, running its data past the container; instead of returning null,
    // TVF_Parse prints the message and exits with code 1.
    PutU32(image, 36, 28);
    EXPECT_EXIT(TVF_Parse(image.data(), image.size()), testing::ExitedWithCode(1), "Error in TVF file\\.");
}

TEST(TVFParseDeathTest, ErrorLeftByEarlierReadingStops) {
    TwoChunkImage t;
    std::vector<uint8_t> image = WriteImage(t.root);
    std::vector<uint8_t> other = image;
    PutU32(other, 40, 3);
    // A failed read on a different buffer sets the flag, and it stays set for the valid image
    // below.
    TVF_GetChunkData(other.data() + 32, other.data());
    ASSERT_EQ(TVF_GetLastError(), 1);
    EXPECT_EXIT(TVF_Parse(image.data(), image.size()), testing::ExitedWithCode(1), "Error in TVF file\\.");
    // EXPECT_EXIT ran the parse in a child process, so this process still holds the flag and
    // clears it for later tests.
    TVF_ResetError();
}

TEST(TVFWriterDeathTest, AlignmentMustBeAPowerOfTwo) {
    uint8_t byte = 0;
    TVFChunkNode* chunk = TVF_NewChunkNode(TVF_MakeId("DATA"));
    // 12 is not a power of two. The death calls run in child processes, so the chunk here is left
    // unchanged.
    EXPECT_EXIT(TVF_SetChunkData(chunk, &byte, 1, 12), testing::ExitedWithCode(1), "power of two");
    // A nonzero size with null data is refused as well.
    EXPECT_EXIT(TVF_SetChunkData(chunk, nullptr, 1, 4), testing::ExitedWithCode(1), "no data");
    // The chunk was never added to a container, so it is freed directly.
    Mem_DeAllocFn(chunk);
}

// The file layer on a fresh working directory.
struct FileEnv {
    // Members are built in declaration order: the directory exists before the working directory
    // switches into it, and File_Open runs inside it.
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd{dir.path()};
    FileEnv() { File_Open(); }
    ~FileEnv() { File_Close(); }
};

TEST(TVFWriteFile, WritesTheSameBytesAsTheBufferWriter) {
    FileEnv env;
    TwoChunkImage t;
    std::vector<uint8_t> image = WriteImage(t.root);
    // The "LOCAL:" path lands under the temporary directory, with the out subdirectory created by
    // the write.
    ASSERT_EQ(TVF_Write(t.root, "LOCAL:out/two.tvf"), 1);
    std::string written = vaq2test::ReadFile(env.dir.file("out/two.tvf"));
    EXPECT_EQ(written, std::string(image.begin(), image.end()));
}

TEST(TVFWriter, TrailingEmptyChunkLeavesItsPaddingUnwritten) {
    FileEnv env;
    TrailingEmptyChunkImage t;
    // Root aligned to 16: data chunk at 32 (data 48..52), empty chunk at 52,
    // its header ends at 68 and its data offset is 80.
    std::vector<uint8_t> image = WriteImage(t.root);
    // Root aligned to 16 by the empty chunk; its data offset, 80, is the end of the layout.
    ASSERT_EQ(image.size(), 80u);
    EXPECT_EQ(t.empty->nOffset, 52u);
    EXPECT_EQ(t.empty->nDataOffset, 80u);
    EXPECT_EQ(U32At(image, 4), 80u);
    // In memory the unwritten padding is zeroed, not left as the buffer held it.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 68, image.end()), std::vector<uint8_t>(12, 0));
    ExpectTrailingEmptyChunkReadsBack(image);

    ASSERT_EQ(TVF_Write(t.root, "LOCAL:short.tvf"), 1);
    std::string text = vaq2test::ReadFile(env.dir.file("short.tvf"));
    std::vector<uint8_t> file(text.begin(), text.end());
    // The file stops at the empty chunk's header end, 68, twelve bytes short of the declared 80.
    ASSERT_EQ(file.size(), 68u);
    EXPECT_EQ(file, std::vector<uint8_t>(image.begin(), image.begin() + 68));
    ExpectTrailingEmptyChunkReadsBack(file);
}

TEST(TVFCheck, ShortImageOnlyByTheLastEmptyChunksPadding) {
    TrailingEmptyChunkImage t;
    std::vector<uint8_t> image = WriteImage(t.root);
    const std::vector<uint8_t> file(image.begin(), image.begin() + 68);
    const Corruption cases[] = {
        {"the file as written", SIZE_MAX, 0, 68, TVF_IMAGE_OK},
        {"last header cut", SIZE_MAX, 0, 67, TVF_IMAGE_BAD_SIZE},
        {"root declared past the padding", 4, 81, 68, TVF_IMAGE_BAD_SIZE},
        {"last chunk given data past the end", 56, 1, 68, TVF_IMAGE_BAD_SIZE},
        {"last chunk aligned to 4: no padding to miss", 60, 4, 68, TVF_IMAGE_BAD_SIZE},
    };
    ExpectCorruptions(file, cases);

    // Nested: the padding is missing from the inner container and the root alike.
    uint8_t byte = 7;
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("ROOT"));
    AddChunk(root, "HEAD", &byte, 1, 0);
    TVFContainerNode* inner = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("INNR"));
    TVF_AddContainer(root, inner);
    AddChunk(inner, "DATA", &byte, 1, 0);
    TVFChunkNode* last = AddChunk(inner, "NONE", nullptr, 0, 32);
    std::vector<uint8_t> nested = WriteImage(root);
    // The file as TVF_Write would leave it: up to the end of the last chunk's header.
    const size_t written = last->nOffset + TVF_CHUNK_HEADER_SIZE;
    ASSERT_LT(written, nested.size());
    TVF_DeleteContainerNode(root);
    // The inner container and the root both stop short by the same padding, and the check accepts
    // it at both levels.
    EXPECT_EQ(TVF_CheckImage(nested.data(), written), TVF_IMAGE_OK);
    EXPECT_EQ(TVF_CheckImage(nested.data(), written - 1), TVF_IMAGE_BAD_SIZE);
}

TEST(TVFWriteFile, ReportsFailureInsteadOfSuccess) {
    FileEnv env;
    TwoChunkImage t;
    // A path that cannot be created: its directory is a plain file.
    vaq2test::WriteFile(env.dir.file("plain"), "x");
    EXPECT_EQ(TVF_Write(t.root, "LOCAL:plain/two.tvf"), 0);
    // A file that opens but takes no bytes: every write or the flush fails.
    if (access("/dev/full", W_OK) == 0) {
        // The symlink lets a "LOCAL:" path open /dev/full.
        ASSERT_EQ(symlink("/dev/full", env.dir.file("full.tvf").c_str()), 0);
        EXPECT_EQ(TVF_Write(t.root, "LOCAL:full.tvf"), 0);
    }
}
