// Big-endian IFF chunk files: a chunk tree read from a memory buffer or built
// in memory and written to a file, and the bitmaps of ILBM and PBM pictures.
//
// Buffers come from files, so every size is checked against the data it
// claims: a chunk running past its container, a FORM too short for its type,
// or nesting deeper than IFF_MAX_DEPTH makes the whole buffer unreadable.
#pragma once
#include <cstdint>

#include "foundation/file.h"
#include "foundation/ilbm.h"

constexpr uint32_t IFF_MakeID(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}
constexpr uint32_t IFF_ID_FORM = IFF_MakeID('F', 'O', 'R', 'M');
constexpr uint32_t IFF_ID_ILBM = IFF_MakeID('I', 'L', 'B', 'M');
constexpr uint32_t IFF_ID_PBM = IFF_MakeID('P', 'B', 'M', ' ');
constexpr uint32_t IFF_ID_BMHD = IFF_MakeID('B', 'M', 'H', 'D');
constexpr uint32_t IFF_ID_BODY = IFF_MakeID('B', 'O', 'D', 'Y');
constexpr uint32_t IFF_ID_CMAP = IFF_MakeID('C', 'M', 'A', 'P');

constexpr int32_t IFF_MAX_DEPTH = 64;
// Largest picture unpacked, in pixels.
constexpr int64_t IFF_MAX_PIXELS = int64_t{1} << 26;
// Bytes of a "BMHD" chunk that are read (width up to compression).
constexpr int32_t IFF_BMHD_SIZE = 11;

struct IFFChunk {
    IFFChunk* ptNext;
    IFFChunk* ptParent;  // the FORM that holds it
    IFFChunk* ptChild;
    int32_t isOwnData;
    uint32_t nID;
    uint32_t nType;  // FORM type
    int32_t nSize;
    const uint8_t* pData;
};

// Reading from memory; nodes point into the buffer, which must outlive them.
IFFChunk* IFFBuffer_CreateIFFChunk(const uint8_t* buffer, int32_t length);
// Sibling nodes for the chunks in the data, FORMs with their children; null
// when there are none or the data are broken.
IFFChunk* IFFBuffer_CreateChunkTree(const uint8_t* data, int32_t length, IFFChunk* parent);

// Building and writing.
IFFChunk* IFFChunk_New(uint32_t id, uint32_t formType);
void IFFChunk_Delete(IFFChunk* node);  // with its children and following siblings
void IFFChunk_AddToChunk(IFFChunk* node, IFFChunk* form);
void IFFChunk_AddAfterChunk(IFFChunk* node, IFFChunk* sibling);
int32_t IFFChunk_CalcSize(IFFChunk* form);
// 1 when every byte was written.
int32_t IFFChunk_Write(const IFFChunk* node, File* file);

// Searching.
IFFChunk* IFFChunk_FindType(IFFChunk* node, uint32_t type);
IFFChunk* IFFChunk_FindNextType(IFFChunk* node, uint32_t type);
IFFChunk* IFFChunk_FindID(IFFChunk* form, uint32_t id);
IFFChunk* IFFChunk_FindNextID(IFFChunk* node, uint32_t id);

IFFChunk* IFFChunk_Copy(const IFFChunk* node);
const uint8_t* IFFChunk_GetData(const IFFChunk* node);
int32_t IFFChunk_GetDataSize(const IFFChunk* node);
void IFFChunk_SetData(IFFChunk* node, const uint8_t* data, int32_t size);

// Big-endian numbers, the 16-bit read included: the picture header fields it
// serves are big-endian like every number of the format.
uint32_t IFFBuffer_GetLong(const uint8_t* buffer);
void IFFBuffer_PutLong(uint8_t* buffer, uint32_t value);
void IFFBuffer_PutWord(uint8_t* buffer, uint16_t value);
uint16_t IFFBuffer_GetWord(const uint8_t* buffer);

// Pictures. The bitmap header pointers address at least IFF_BMHD_SIZE bytes.
const uint8_t* IFFBuffer_GetBitMapHeader(const uint8_t* buffer, int32_t length);
const uint8_t* IFFChunk_GetBitMapHeader(IFFChunk* tree);
void IFF_ReadBitMapHeader(const uint8_t* data, IFFBitMapHeader* header);
int32_t IFFBuffer_GetImageWidth(const uint8_t* buffer, int32_t length);
int32_t IFFBuffer_GetImageHeight(const uint8_t* buffer, int32_t length);
// Size of the "CMAP" chunk and its data (pointing into the buffer), or 0 and null.
int32_t IFFBuffer_GetColourMap(const uint8_t* buffer, int32_t length, const uint8_t** map);
// One byte per pixel in a new tracked block (Mem_DeAllocFn), width x height
// bytes plus ILBM_SPARE_BYTES; returns width x height, or 0 and null.
int32_t IFFBuffer_GetUnpackedBitmap(const uint8_t* buffer, int32_t length, uint8_t** bitmap);
int32_t IFFChunk_GetUnpackedBitmap(IFFChunk* tree, uint8_t** bitmap);

void IFF_Open();
void IFF_Close();
