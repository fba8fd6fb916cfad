/*
 * Reads TVF chunk trees in place inside a loaded image, checks whole images, and writes node trees
 * back out. Readers follow each chunk's relative next offset and set the shared TVF_nLastError
 * flag when a header is inconsistent; only TVF_ResetError and TVF_Open clear that flag.
 * TVF_CheckImage walks the image recursively through CheckContainer before anything else trusts
 * it, and TVF_Parse runs that check before building chunk nodes that point into the image. The
 * writer lays a node tree out with TVF_UpdateAlignment, then TVF_UpdateOffsets (offsets depend on
 * alignments), then emits it through a TVFSink that pads with zeros up to each recorded offset.
 */
#include "foundation/tvf.h"

#include <cstring>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"

namespace {

// Sticky: readers set it to 1 and never clear it, so ParseContainer tests it after every reader
// call.
int32_t TVF_nLastError = 0;

// Header field offsets.
constexpr uint32_t TVF_FIELD_ID = 0;
constexpr uint32_t TVF_FIELD_SIZE = 4;
constexpr uint32_t TVF_FIELD_ALIGNMENT = 8;
constexpr uint32_t TVF_FIELD_NEXT = 12;
// Only a container has the type word at 16, which makes its header 20 bytes against a chunk's 16.
constexpr uint32_t TVF_FIELD_TYPE = 16;

const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

// Assembles the word from single bytes, so the pointer needs no alignment and host byte order does
// not matter; bytes 01 02 00 00 give 513.
uint32_t ReadU32(const void* at, uint32_t field) {
    const uint8_t* b = Bytes(at) + field;
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

void WriteU32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

// v & (v - 1) clears the lowest set bit, so it is zero only for a single bit: 8 & 7 is 0, 12 & 11
// is 8. Zero is excluded explicitly.
bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Rounds up to a power-of-two alignment; 64-bit so that no file value wraps.
uint64_t AlignUp(uint64_t v, uint64_t alignment) { return (v + alignment - 1) & ~(alignment - 1); }

// Readers take const pointers but hand back mutable TVFChunk pointers, hence the const_cast.
TVFChunk* AsChunk(const void* p) { return static_cast<TVFChunk*>(const_cast<void*>(p)); }

// Depth-first search over a sibling list and everything below it. Past TVF_MAX_DEPTH it sets the
// error flag and returns null, which the caller treats as no match, so the search goes on with the
// remaining siblings.
TVFChunk* FindContainerTypeAt(const void* chunk, TVF_ContainerTestFn isContainer, uint32_t type, int32_t depth) {
    if (depth > TVF_MAX_DEPTH) {
        TVF_nLastError = 1;
        return nullptr;
    }
    for (; chunk; chunk = TVF_GetNextChunk(chunk)) {
        if (!isContainer(chunk)) continue;
        // A matching container is returned without looking inside it, so the first match in walk
        // order wins over any nested one.
        if (TVF_GetContainerType(chunk) == type) return AsChunk(chunk);
        if (TVFChunk* found = FindContainerTypeAt(TVF_GetFirstChunk(chunk), isContainer, type, depth + 1)) return found;
    }
    return nullptr;
}

// Checks the container at `base`. `room`: the bytes its parent's declared size
// leaves it; `held`: the bytes of the image from `base` on. *written receives
// the end of the bytes it must hold.
//
// A chunk without data is written as its header alone, yet the layout still
// moves its container's end to the chunk's aligned data offset. When such a
// chunk is the last thing in the image, the declared sizes of the containers
// around it run past the last byte written. That image is sound: every byte a
// reader touches lies inside it.
TVFImageError CheckContainer(const uint8_t* base, uint64_t room, uint64_t held, int32_t depth, uint64_t* written) {
    // Checked before the size and alignment words are read, so those reads stay inside the buffer.
    if (held < TVF_CONTAINER_HEADER_SIZE) return TVF_IMAGE_BAD_SIZE;
    uint64_t size = ReadU32(base, TVF_FIELD_SIZE);
    uint64_t alignment = ReadU32(base, TVF_FIELD_ALIGNMENT);
    // `room` is what the parent's declared size leaves from this offset on; the root gets
    // UINT32_MAX, which no 32-bit size exceeds.
    if (size < TVF_CONTAINER_HEADER_SIZE || size > room) return TVF_IMAGE_BAD_SIZE;
    if (!IsPowerOfTwo(alignment)) return TVF_IMAGE_BAD_ALIGNMENT;

    // The first child sits at the header end rounded up to the container's alignment: with
    // alignment 16, 20 becomes 32.
    uint64_t pos = AlignUp(TVF_CONTAINER_HEADER_SIZE, alignment);
    // Matches TVF_GetFirstChunk, which also returns no first chunk when a chunk header does not
    // fit.
    if (pos + TVF_CHUNK_HEADER_SIZE > size) {  // no children
        if (size > held) return TVF_IMAGE_BAD_SIZE;
        *written = size;
        return TVF_IMAGE_OK;
    }
    for (;;) {
        // The child's header must lie in the image before any of its words are read.
        if (pos + TVF_CHUNK_HEADER_SIZE > held) return TVF_IMAGE_BAD_SIZE;
        const uint8_t* child = base + pos;
        uint64_t end;        // where the child's bytes end
        uint64_t layoutEnd;  // where the layout ends it (an empty chunk's aligned data offset)
        uint64_t taken;      // what a following sibling must not overlap
        if (ReadU32(child, TVF_FIELD_ID) == TVF_ID_CONTAINER) {
            if (depth >= TVF_MAX_DEPTH) return TVF_IMAGE_TOO_DEEP;
            uint64_t childWritten = 0;
            // The child's room and held bytes are both measured from the child's own start.
            TVFImageError error = CheckContainer(child, size - pos, held - pos, depth + 1, &childWritten);
            if (error != TVF_IMAGE_OK) return error;
            layoutEnd = pos + ReadU32(child, TVF_FIELD_SIZE);
            end = pos + childWritten;
            taken = layoutEnd;
        } else {
            uint64_t chunkSize = ReadU32(child, TVF_FIELD_SIZE);
            uint64_t chunkAlignment = ReadU32(child, TVF_FIELD_ALIGNMENT);
            // A chunk may not ask for more alignment than its container, because TVF_GetChunkData
            // aligns data relative to the container start and only the container's own alignment
            // makes that a file alignment.
            if (!IsPowerOfTwo(chunkAlignment) || chunkAlignment > alignment) return TVF_IMAGE_BAD_ALIGNMENT;
            end = pos + TVF_CHUNK_HEADER_SIZE;
            // Example: a chunk at 32 has its header end at 48; with alignment 32 its data start at
            // 64, and a size of 10 gives a layout end of 74.
            layoutEnd = AlignUp(end, chunkAlignment) + chunkSize;
            // An empty chunk keeps end at its header end, so its padding may lie past the image;
            // that is accepted only when it is the last child.
            if (chunkSize != 0) {
                if (layoutEnd > size || layoutEnd > held) return TVF_IMAGE_BAD_SIZE;
                end = layoutEnd;
            }
            // For a chunk with data this equals layoutEnd; for an empty one a sibling may start
            // right after the header.
            taken = end;
        }
        // The next offset counts from this child's start, not from the container's, and zero ends
        // the list.
        uint64_t next = ReadU32(child, TVF_FIELD_NEXT);
        // Example: with 60 bytes held, an empty last chunk at 44 with alignment 8 ends at 60 and
        // lays out to 64. A declared size of 64 passes, and *written becomes 60 for the parent.
        if (next == 0) {
            // Only the padding of a last empty chunk may lie past the image.
            if (size > held && (end > held || size > layoutEnd)) return TVF_IMAGE_BAD_SIZE;
            *written = size > held ? end : size;
            return TVF_IMAGE_OK;
        }
        // Siblings never overlap: this keeps every walk linear in the image size.
        if (next < taken - pos || pos + next + TVF_CHUNK_HEADER_SIZE > size) return TVF_IMAGE_BAD_NEXT;
        // next is at least taken - pos, which is at least a header, so pos always moves forward
        // and the loop ends.
        pos += next;
    }
}

// ---------------------------------------------------------------------------
// Writer output: a memory buffer or a file, with a sticky failure flag.

struct TVFSink {
    uint8_t* ptBuffer;  // null when writing to the file
    // Bytes the buffer can take; unused for a file.
    uint64_t nCapacity;
    File* ptFile;
    // Bytes emitted so far, which is also the offset the next byte lands at.
    uint64_t nPos;
    // Once set, every later put is dropped, so callers test it once at the end.
    bool isFailed;
};

// nPos never passes nCapacity, because it only advances after a put fits, so nCapacity - nPos
// cannot wrap.
void SinkPut(TVFSink* sink, const void* data, uint64_t count) {
    if (sink->isFailed || count == 0) return;
    if (sink->ptBuffer) {
        if (count > sink->nCapacity - sink->nPos) {
            sink->isFailed = true;
            return;
        }
        std::memcpy(sink->ptBuffer + sink->nPos, data, count);
    } else {
        // The count narrows to 32 bits; SinkPutData keeps data pieces at 2^30 bytes, and headers
        // and padding pieces are small.
        if (!File_Write(sink->ptFile, data, static_cast<int32_t>(count))) {
            sink->isFailed = true;
            return;
        }
        File_WaitIO(sink->ptFile);
    }
    sink->nPos += count;
}

// A failed put leaves nPos where it was, so the isFailed test is what ends this loop after a
// failure.
void SinkPadTo(TVFSink* sink, uint64_t offset) {
    static const uint8_t zeros[256] = {};
    while (!sink->isFailed && sink->nPos < offset) {
        uint64_t n = offset - sink->nPos;
        SinkPut(sink, zeros, n < sizeof zeros ? n : sizeof zeros);
    }
}

// Chunk data go out in pieces that a 32-bit write count can carry.
void SinkPutData(TVFSink* sink, const void* data, uint64_t count) {
    constexpr uint64_t piece = uint64_t{1} << 30;
    const uint8_t* at = Bytes(data);
    while (count > 0) {
        uint64_t n = count < piece ? count : piece;
        SinkPut(sink, at, n);
        at += n;
        count -= n;
    }
}

// Writes the header at nOffset and the data at nDataOffset. A chunk without data gets its header
// only, and its padding is left to the next pad or to the end.
void WriteChunkNode(TVFSink* sink, const TVFChunkNode* chunk) {
    SinkPadTo(sink, chunk->nOffset);
    uint8_t header[TVF_CHUNK_HEADER_SIZE];
    WriteU32(header + TVF_FIELD_ID, chunk->nId);
    // The 32-bit narrowing holds because both write functions refuse an image above UINT32_MAX
    // before writing.
    WriteU32(header + TVF_FIELD_SIZE, static_cast<uint32_t>(chunk->nSize));
    WriteU32(header + TVF_FIELD_ALIGNMENT, chunk->nAlignment);
    WriteU32(header + TVF_FIELD_NEXT, static_cast<uint32_t>(chunk->nNext));
    SinkPut(sink, header, sizeof header);
    if (chunk->nSize != 0) {
        SinkPadTo(sink, chunk->nDataOffset);
        SinkPutData(sink, chunk->ptData, chunk->nSize);
    }
}

// tNode is the first member of TVFNode, so a list node's address is its TVFNode's address.
TVFNode* NodeOf(Node* n) { return reinterpret_cast<TVFNode*>(n); }

// Children go out in list order, the same order in which TVF_UpdateOffsets gave them rising
// offsets, so padding only ever moves forward.
void WriteContainerNode(TVFSink* sink, const TVFContainerNode* container) {
    SinkPadTo(sink, container->nOffset);
    uint8_t header[TVF_CONTAINER_HEADER_SIZE];
    WriteU32(header + TVF_FIELD_ID, TVF_ID_CONTAINER);
    WriteU32(header + TVF_FIELD_SIZE, static_cast<uint32_t>(container->nSize));
    WriteU32(header + TVF_FIELD_ALIGNMENT, container->nAlignment);
    WriteU32(header + TVF_FIELD_NEXT, static_cast<uint32_t>(container->nNext));
    WriteU32(header + TVF_FIELD_TYPE, container->nType);
    SinkPut(sink, header, sizeof header);
    for (Node* n = List_First(&container->tChildren); n; n = Node_Next(n)) {
        TVFNode* child = NodeOf(n);
        if (child->isContainer)
            WriteContainerNode(sink, static_cast<TVFContainerNode*>(child));
        else
            WriteChunkNode(sink, static_cast<TVFChunkNode*>(child));
    }
}

// Expects an image that passed TVF_CheckImage and stops the program on any error flag. Chunk nodes
// keep pointers into the image, so the image must outlive the returned tree.
TVFContainerNode* ParseContainer(const void* container) {
    TVFContainerNode* node = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_GetContainerType(container));
    TVFChunk* chunk = TVF_GetFirstChunk(container);
    if (TVF_nLastError) LDebug_Fatal("Error in TVF file.");
    for (; chunk; chunk = TVF_GetNextChunk(chunk)) {
        if (TVF_IsContainer(chunk)) {
            TVFContainerNode* child = ParseContainer(chunk);
            if (!child) LDebug_Fatal("Error in TVF file.");
            TVF_AddContainer(node, child);
            continue;
        }
        uint32_t size = 0, alignment = 0;
        TVF_GetChunkAttributes(&size, &alignment, chunk);
        if (TVF_nLastError) LDebug_Fatal("Error in TVF file.");
        void* data = TVF_GetChunkData(chunk, container);
        if (TVF_nLastError) LDebug_Fatal("Error in TVF file.");
        TVFChunkNode* child = TVF_NewChunkNode(TVF_GetChunkId(chunk));
        TVF_SetChunkData(child, data, size, alignment);
        TVF_AddChunk(node, child);
    }
    return node;
}

}  // namespace

// ---------------------------------------------------------------------------
// Readers

TVFChunk* TVF_GetFirstChunk(const void* container) {
    // A container whose size is zero has no chunks and sets no error; a bad alignment sets the
    // flag.
    if (!container) return nullptr;
    uint64_t size = ReadU32(container, TVF_FIELD_SIZE);
    if (size == 0) return nullptr;
    uint64_t alignment = ReadU32(container, TVF_FIELD_ALIGNMENT);
    if (!IsPowerOfTwo(alignment)) {
        TVF_nLastError = 1;
        return nullptr;
    }
    uint64_t first = AlignUp(TVF_CONTAINER_HEADER_SIZE, alignment);
    if (first + TVF_CHUNK_HEADER_SIZE > size) return nullptr;
    return AsChunk(Bytes(container) + first);
}

TVFChunk* TVF_GetNextChunk(const void* chunk) {
    if (!chunk) return nullptr;
    // The offset is relative to this chunk, and zero marks the last sibling.
    uint32_t next = ReadU32(chunk, TVF_FIELD_NEXT);
    if (next == 0) return nullptr;
    return AsChunk(Bytes(chunk) + next);
}

// Example: container alignment 16 and a chunk at 32 with alignment 8 give data at 32 + 16 = 48,
// accepted if 48 plus the size stays within the container's size. Empty chunks return null without
// an error.
void* TVF_GetChunkData(const void* chunk, const void* container) {
    if (!chunk) return nullptr;
    uint64_t size = ReadU32(chunk, TVF_FIELD_SIZE);
    if (size == 0) return nullptr;
    if (!container) {
        TVF_nLastError = 1;
        return nullptr;
    }
    uint64_t containerAlignment = ReadU32(container, TVF_FIELD_ALIGNMENT);
    uint64_t containerSize = ReadU32(container, TVF_FIELD_SIZE);
    uint64_t alignment = ReadU32(chunk, TVF_FIELD_ALIGNMENT);
    const uint8_t* base = Bytes(container);
    const uint8_t* at = Bytes(chunk);
    // The chunk must start inside the container, and its alignment must fit the container's, as
    // TVF_CheckImage also requires.
    if (!IsPowerOfTwo(containerAlignment) || at < base || static_cast<uint64_t>(at - base) >= containerSize ||
        !IsPowerOfTwo(alignment) || alignment > containerAlignment) {
        TVF_nLastError = 1;
        return nullptr;
    }
    // The data offset counts from the container, which sits on a multiple of
    // its own alignment, so the data are aligned in the file.
    uint64_t offset = AlignUp(static_cast<uint64_t>(at - base) + TVF_CHUNK_HEADER_SIZE, alignment);
    if (offset + size > containerSize) {
        TVF_nLastError = 1;
        return nullptr;
    }
    return const_cast<uint8_t*>(base + offset);
}

// A null output pointer is skipped, and a null chunk reads as size and alignment 0.
void TVF_GetChunkAttributes(uint32_t* size, uint32_t* alignment, const void* chunk) {
    if (size) *size = chunk ? ReadU32(chunk, TVF_FIELD_SIZE) : 0;
    if (alignment) *alignment = chunk ? ReadU32(chunk, TVF_FIELD_ALIGNMENT) : 0;
}

uint32_t TVF_GetChunkId(const void* chunk) { return chunk ? ReadU32(chunk, TVF_FIELD_ID) : 0; }

uint32_t TVF_GetContainerType(const void* container) { return container ? ReadU32(container, TVF_FIELD_TYPE) : 0; }

// A null chunk has id 0, so it is never taken for a container.
int32_t TVF_IsContainer(const void* chunk) { return TVF_GetChunkId(chunk) == TVF_ID_CONTAINER ? 1 : 0; }

// Looks only along one sibling list; nested containers are not entered.
TVFChunk* TVF_FindChunk(const void* firstChunk, uint32_t id) {
    for (const void* chunk = firstChunk; chunk; chunk = TVF_GetNextChunk(chunk))
        if (TVF_GetChunkId(chunk) == id) return AsChunk(chunk);
    return nullptr;
}

TVFChunk* TVF_FindContainerType(const void* firstChunk, TVF_ContainerTestFn isContainer, uint32_t type) {
    return FindContainerTypeAt(firstChunk, isContainer ? isContainer : TVF_IsContainer, type, 0);
}

int32_t TVF_GetLastError() { return TVF_nLastError; }

void TVF_ResetError() { TVF_nLastError = 0; }

// Reads the id only once 4 bytes are known to exist, and the next word only once a whole container
// header is. A root with a sibling is refused.
TVFImageError TVF_CheckImage(const void* image, size_t size) {
    if (!image || size < 4) return TVF_IMAGE_TOO_SHORT;
    if (ReadU32(image, TVF_FIELD_ID) != TVF_ID_CONTAINER) return TVF_IMAGE_NOT_CONTAINER;
    if (size < TVF_CONTAINER_HEADER_SIZE) return TVF_IMAGE_TOO_SHORT;
    if (ReadU32(image, TVF_FIELD_NEXT) != 0) return TVF_IMAGE_BAD_NEXT;
    uint64_t written = 0;
    return CheckContainer(Bytes(image), UINT32_MAX, size, 0, &written);
}

const char* TVF_GetImageErrorText(TVFImageError error) {
    switch (error) {
        case TVF_IMAGE_OK: return "sound";
        case TVF_IMAGE_TOO_SHORT: return "shorter than a container header";
        case TVF_IMAGE_NOT_CONTAINER: return "not a TVFF container";
        case TVF_IMAGE_BAD_SIZE: return "a size runs past its container";
        case TVF_IMAGE_BAD_ALIGNMENT: return "bad alignment";
        case TVF_IMAGE_BAD_NEXT: return "bad sibling offset";
        case TVF_IMAGE_TOO_DEEP: return "containers nested too deep";
    }
    return "unknown error";
}

// ---------------------------------------------------------------------------
// Writer

TVFContainerNode* TVF_NewContainterNode(uint32_t /*id*/, uint32_t type) {
    // Value initialisation zeroes every field, including tNode.ptNext, which the remove functions
    // read as not linked.
    auto* node = static_cast<TVFContainerNode*>(Mem_AllocFn(sizeof(TVFContainerNode), alignof(TVFContainerNode)));
    *node = TVFContainerNode{};
    node->nId = TVF_ID_CONTAINER;
    node->isContainer = 1;
    node->nType = type;
    List_Init(&node->tChildren);
    return node;
}

TVFChunkNode* TVF_NewChunkNode(uint32_t id) {
    auto* node = static_cast<TVFChunkNode*>(Mem_AllocFn(sizeof(TVFChunkNode), alignof(TVFChunkNode)));
    *node = TVFChunkNode{};
    node->nId = id;
    return node;
}

// An alignment of 0 passes here and becomes TVF_MIN_ALIGNMENT in TVF_UpdateAlignment; a size of 0
// may have null data.
void TVF_SetChunkData(TVFChunkNode* chunk, const void* data, uint32_t size, uint32_t alignment) {
    // Either would write a file that no reader accepts.
    if (alignment != 0 && !IsPowerOfTwo(alignment))
        LDebug_Fatal("TVF_SetChunkData: alignment %u is not a power of two.", alignment);
    if (size != 0 && !data) LDebug_Fatal("TVF_SetChunkData: no data for %u bytes.", size);
    chunk->ptData = data;
    chunk->nSize = size;
    chunk->nAlignment = alignment;
}

void TVF_AddChunk(TVFContainerNode* container, TVFChunkNode* chunk) { List_AddTail(&container->tChildren, &chunk->tNode); }

void TVF_AddContainer(TVFContainerNode* container, TVFContainerNode* child) {
    List_AddTail(&container->tChildren, &child->tNode);
}

// Only unlinks the node; freeing it is left to the caller.
void TVF_RemoveChunkNode(TVFChunkNode* chunk) {
    if (chunk->tNode.ptNext) Node_Remove(&chunk->tNode);
}

void TVF_RemoveContainerNode(TVFContainerNode* container) {
    if (container->tNode.ptNext) Node_Remove(&container->tNode);
}

// Children leave the list head first and are freed, containers recursively; chunk data are not
// freed. The container then unlinks itself from a parent if it is linked.
void TVF_DeleteContainerNode(TVFContainerNode* container) {
    if (!container) return;
    while (Node* n = List_RemHead(&container->tChildren)) {
        TVFNode* child = NodeOf(n);
        if (child->isContainer)
            TVF_DeleteContainerNode(static_cast<TVFContainerNode*>(child));
        else
            Mem_DeAllocFn(child);
    }
    if (container->tNode.ptNext) Node_Remove(&container->tNode);
    Mem_DeAllocFn(container);
}

// Bottom-up: each child container is updated before its alignment is read, so a container ends
// with the largest alignment anywhere below it, at least 4. Chunk children with 4, 16 and a
// sub-container holding 64 give 64. Chunk alignments under 4, including 0, are raised in place.
void TVF_UpdateAlignment(TVFContainerNode* container) {
    uint32_t alignment = TVF_MIN_ALIGNMENT;
    for (Node* n = List_First(&container->tChildren); n; n = Node_Next(n)) {
        TVFNode* child = NodeOf(n);
        if (child->isContainer)
            TVF_UpdateAlignment(static_cast<TVFContainerNode*>(child));
        else if (child->nAlignment < TVF_MIN_ALIGNMENT)
            child->nAlignment = TVF_MIN_ALIGNMENT;
        if (child->nAlignment > alignment) alignment = child->nAlignment;
    }
    container->nAlignment = alignment;
}

// Needs alignments already set by TVF_UpdateAlignment. Example: a root at 0 with alignment 16
// starts its children at 32; a chunk with alignment 16 and size 10 takes header 32, data 48 and
// ends at 58; the next child starts at 60, so the first child's nNext is 28.
void TVF_UpdateOffsets(TVFContainerNode* container, uint64_t position) {
    container->nOffset = position;
    container->nDataOffset = 0;
    uint64_t cursor = AlignUp(position + TVF_CONTAINER_HEADER_SIZE, container->nAlignment);
    TVFNode* previous = nullptr;
    for (Node* n = List_First(&container->tChildren); n; n = Node_Next(n)) {
        TVFNode* child = NodeOf(n);
        child->nNext = 0;
        // Keeps every header on a 4-byte boundary after data of odd size.
        cursor = AlignUp(cursor, TVF_MIN_ALIGNMENT);
        if (child->isContainer) {
            auto* sub = static_cast<TVFContainerNode*>(child);
            TVF_UpdateOffsets(sub, AlignUp(cursor, sub->nAlignment));
            // A sub-container ends where its last child ends, and the next sibling starts from
            // there.
            cursor = sub->nOffset + sub->nSize;
        } else {
            child->nOffset = cursor;
            child->nDataOffset = AlignUp(cursor + TVF_CHUNK_HEADER_SIZE, child->nAlignment);
            cursor = child->nDataOffset + child->nSize;
        }
        // The last child keeps the 0 set above, which ends the sibling walk for readers.
        if (previous) previous->nNext = child->nOffset - previous->nOffset;
        previous = child;
    }
    container->nSize = cursor - container->nOffset;
}

// The root sits at offset 0, and its next word must be 0 for TVF_CheckImage.
uint64_t TVF_GetImageSize(TVFContainerNode* root) {
    TVF_UpdateAlignment(root);
    TVF_UpdateOffsets(root, 0);
    root->nNext = 0;
    return root->nSize;
}

// The sink's capacity is the caller's capacity, so a layout that fits cannot overrun the buffer.
int32_t TVF_WriteToBuffer(TVFContainerNode* root, void* buffer, size_t capacity) {
    uint64_t size = TVF_GetImageSize(root);
    if (size > UINT32_MAX || size > capacity || !buffer) return 0;
    TVFSink sink{static_cast<uint8_t*>(buffer), capacity, nullptr, 0, false};
    WriteContainerNode(&sink, root);
    // A last empty chunk leaves its padding unwritten; in memory it is zeroed
    // rather than left as whatever the buffer held.
    SinkPadTo(&sink, size);
    return sink.isFailed ? 0 : 1;
}

int32_t TVF_Write(TVFContainerNode* root, const char* path) {
    uint64_t size = TVF_GetImageSize(root);
    if (size > UINT32_MAX) return 0;
    File* file = File_New(path, "w");
    if (!file) return 0;
    TVFSink sink{nullptr, 0, file, 0, false};
    WriteContainerNode(&sink, root);
    // What the stream still buffers goes out now, so that a full disk shows up
    // in the error word before the close.
    File_Sync(file, FILE_SYNC_FLUSH);
    // The error word is read while the file still exists, before File_Delete.
    bool isError = File_GetError(file) != 0;
    File_Delete(file);
    return (!sink.isFailed && !isError) ? 1 : 0;
}

// An image that does not start with a container gives null; any other failed check stops the
// program.
TVFContainerNode* TVF_Parse(const void* image, size_t size) {
    if (!image || size < 4 || ReadU32(image, TVF_FIELD_ID) != TVF_ID_CONTAINER) return nullptr;
    if (TVF_CheckImage(image, size) != TVF_IMAGE_OK) LDebug_Fatal("Error in TVF file.");
    return ParseContainer(image);
}

// Clears the error flag left by earlier reading.
void TVF_Open() { TVF_nLastError = 0; }

void TVF_Close() {}
