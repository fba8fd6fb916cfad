// TVF chunk containers: a tree of aligned chunks, each with a four-character
// id, a size, a declared alignment and the offset of its next sibling;
// container chunks ("TVFF") add a four-character type and hold further chunks.
// Readers work in place on a loaded image; a small writer lays out a node tree
// and writes it with every offset and alignment computed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/node.h"

// A chunk header inside a loaded image. Never dereferenced as a struct: its
// fields are read byte by byte in little-endian order.
struct TVFChunk;

// A four-character code as stored in a file: the characters in reading order,
// so the first character is the lowest byte of the little-endian word.
constexpr uint32_t TVF_MakeId(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

// The same code with its bytes reversed: some writers store an id as a
// little-endian integer of the characters, so "MESH" reads as "HSEM".
constexpr uint32_t TVF_ReverseId(uint32_t id) {
    return (id >> 24) | ((id >> 8) & 0xFF00u) | ((id << 8) & 0xFF0000u) | (id << 24);
}
// Whether a stored id is the code in either byte order.
constexpr bool TVF_IsIdEitherOrder(uint32_t stored, uint32_t id) { return stored == id || stored == TVF_ReverseId(id); }

constexpr uint32_t TVF_ID_CONTAINER = TVF_MakeId("TVFF");
constexpr uint32_t TVF_CHUNK_HEADER_SIZE = 16;
constexpr uint32_t TVF_CONTAINER_HEADER_SIZE = 20;
constexpr uint32_t TVF_MIN_ALIGNMENT = 4;
// Deepest nesting of containers an image may have. Real files nest a few
// levels; the limit bounds the recursion of every walk over untrusted images.
constexpr int32_t TVF_MAX_DEPTH = 64;

// ---------------------------------------------------------------------------
// Readers. They take pointers into a loaded image. An image from outside must
// pass TVF_CheckImage first: the walking readers (TVF_GetNextChunk,
// TVF_FindChunk, TVF_FindContainerType) have no size to check against.

TVFChunk* TVF_GetFirstChunk(const void* container);
TVFChunk* TVF_GetNextChunk(const void* chunk);
void* TVF_GetChunkData(const void* chunk, const void* container);
void TVF_GetChunkAttributes(uint32_t* size, uint32_t* alignment, const void* chunk);
uint32_t TVF_GetChunkId(const void* chunk);
uint32_t TVF_GetContainerType(const void* container);
int32_t TVF_IsContainer(const void* chunk);
TVFChunk* TVF_FindChunk(const void* firstChunk, uint32_t id);

using TVF_ContainerTestFn = int32_t (*)(const void* chunk);
// Depth-first: a null test means TVF_IsContainer.
TVFChunk* TVF_FindContainerType(const void* firstChunk, TVF_ContainerTestFn isContainer, uint32_t type);

int32_t TVF_GetLastError();
void TVF_ResetError();

// Result of TVF_CheckImage.
enum TVFImageError : int32_t {
    TVF_IMAGE_OK = 0,
    TVF_IMAGE_TOO_SHORT,         // fewer bytes than a container header
    TVF_IMAGE_NOT_CONTAINER,     // does not begin with "TVFF"
    TVF_IMAGE_BAD_SIZE,          // a size runs past its container or the buffer
    TVF_IMAGE_BAD_ALIGNMENT,     // not a power of two, or above the container's
    TVF_IMAGE_BAD_NEXT,          // a sibling offset overlaps or leaves the container
    TVF_IMAGE_TOO_DEEP,          // containers nested deeper than TVF_MAX_DEPTH
};

// Checks a whole image of `size` bytes held at `image`: the root container and
// every chunk below it lie inside their containers and the buffer, alignments
// are powers of two, siblings follow each other without overlapping, and the
// root has no sibling. Declared sizes may reach past the buffer only by the
// unwritten padding of a last chunk without data, as TVF_Write leaves it. The
// readers never leave an image that passed.
TVFImageError TVF_CheckImage(const void* image, size_t size);
const char* TVF_GetImageErrorText(TVFImageError error);

// ---------------------------------------------------------------------------
// Writer nodes, built in memory. Offsets are file offsets, kept 64-bit while
// laying out so that an image past 4 GB is reported instead of wrapped.

struct TVFNode {
    Node tNode;
    uint32_t nId;
    uint64_t nDataOffset;
    uint64_t nOffset;
    uint32_t nAlignment;
    uint64_t nNext;
    uint64_t nSize;
    int32_t isContainer;
};

struct TVFChunkNode : TVFNode {
    const void* ptData;  // not owned
};

struct TVFContainerNode : TVFNode {
    uint32_t nType;
    List tChildren;
};

// The first argument is the container id and is not used: every container is "TVFF".
TVFContainerNode* TVF_NewContainterNode(uint32_t id, uint32_t type);
TVFChunkNode* TVF_NewChunkNode(uint32_t id);
// An alignment of 0 takes the writer's default (4); others must be powers of two.
void TVF_SetChunkData(TVFChunkNode* chunk, const void* data, uint32_t size, uint32_t alignment);
void TVF_AddChunk(TVFContainerNode* container, TVFChunkNode* chunk);
void TVF_AddContainer(TVFContainerNode* container, TVFContainerNode* child);
void TVF_RemoveChunkNode(TVFChunkNode* chunk);
void TVF_RemoveContainerNode(TVFContainerNode* container);
// Frees every node below the container and the container (not the data).
void TVF_DeleteContainerNode(TVFContainerNode* container);

void TVF_UpdateAlignment(TVFContainerNode* container);
void TVF_UpdateOffsets(TVFContainerNode* container, uint64_t position);
// Lays the tree out and returns the size of its image in bytes.
uint64_t TVF_GetImageSize(TVFContainerNode* root);
// Lays the tree out and writes its image of TVF_GetImageSize bytes into
// `buffer`; 1 when it fitted in `capacity` bytes (and within 4 GB), else 0 and
// nothing is promised of the buffer.
int32_t TVF_WriteToBuffer(TVFContainerNode* root, void* buffer, size_t capacity);
// Lays the tree out and writes the file; 1 when the file was created and every
// write and the close succeeded, else 0. A last chunk without data ends the
// file with its header, short of the declared size by its alignment padding.
int32_t TVF_Write(TVFContainerNode* root, const char* path);

// Builds a node tree whose chunk nodes point into the image. Null when the
// image does not begin with a container; a malformed image (TVF_CheckImage) or
// an error flag left set by earlier reading stops the program with
// "Error in TVF file.".
TVFContainerNode* TVF_Parse(const void* image, size_t size);

void TVF_Open();
void TVF_Close();
