// LZSS coder, registered as compression algorithm 0: a 2048-byte window, copies
// of 3 to 130 bytes, and a binary search tree to find the longest match.
// Items: 1 + 8 bits literal; 0 + 11 bits position + 7 bits (length - 3) copy;
// 0 + 11 zero bits end of block.
#pragma once
#include <cstdint>

#include "foundation/compress.h"

constexpr int32_t LZ77_INDEX_BITS = 11;
constexpr int32_t LZ77_LENGTH_BITS = 7;
constexpr int32_t LZ77_WINDOW_SIZE = 1 << LZ77_INDEX_BITS;
constexpr int32_t LZ77_BREAK_EVEN = 2;
constexpr int32_t LZ77_LOOK_AHEAD = (1 << LZ77_LENGTH_BITS) + LZ77_BREAK_EVEN;  // 130: longest copy

extern const CompressAlgorithm LZ77_tAlgorithm;

int32_t LZ77_Encode(void* state, int32_t size, BitStream* input, BitStream* output);
int32_t LZ77_Decode(void* state, BitStream* input, BitStream* output);

// The largest block Compress_Encode can make of `size` bytes with this coder.
int32_t LZ77_GetMaxEncodedSize(int32_t size);

void LZ77_InitEncode();
void LZ77_DeInitEncode();
void LZ77_InitDecode();
void LZ77_DeInitDecode();

void LZ77_Open();
void LZ77_Close();
