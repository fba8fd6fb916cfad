// Bit streams over byte buffers and the registry of compression algorithms.
// A compressed block starts with 8 bits naming its algorithm; bits run most
// significant first and the last byte is completed with zero bits.
#pragma once
#include <cstddef>
#include <cstdint>

// Reading or writing past the end of the buffer sets isOverrun; reads then
// give 0 bits and writes are dropped.
struct BitStream {
    uint8_t* ptByte;  // current byte (input streams never write through it)
    uint32_t nMask;   // next bit of the current byte, from 0x80 down
    uint32_t nPending;  // bits collected for the current output byte
    const uint8_t* ptEnd;
    int32_t isOverrun;
};

struct CompressAlgorithm {
    void* (*pfBeginEncode)(int32_t size, const uint8_t* input);
    void (*pfEndEncode)(void* state);
    // 1 when the input was encoded.
    int32_t (*pfEncode)(void* state, int32_t size, BitStream* input, BitStream* output);
    void* (*pfBeginDecode)(const uint8_t* input);
    void (*pfEndDecode)(void* state);
    // 1 when a whole, sound block was decoded.
    int32_t (*pfDecode)(void* state, BitStream* input, BitStream* output);
};

constexpr int32_t COMPRESS_MAX_ALGORITHMS = 1;

void Compress_OpenOutputBitStream(BitStream* stream, uint8_t* buffer, size_t size);
void Compress_CloseOutputBitStream(BitStream* stream);
void Compress_OpenInputBitStream(BitStream* stream, const uint8_t* buffer, size_t size);
void Compress_CloseInputBitStream(BitStream* stream);
void Compress_OutputBit(BitStream* stream, uint32_t bit);
// The low `count` bits of the value (count 0..32), highest first.
void Compress_OutputBits(BitStream* stream, uint32_t value, int32_t count);
uint32_t Compress_InputBit(BitStream* stream);
uint32_t Compress_InputBits(BitStream* stream, int32_t count);

void Compress_RegisterAlgorithm(int32_t index, const CompressAlgorithm* algorithm);
// Both return the number of bytes written, or -1 when the output does not fit,
// the algorithm is unknown or (decoding) the block is broken.
int32_t Compress_Encode(int32_t index, int32_t size, const uint8_t* input, uint8_t* output, int32_t outputSize);
int32_t Compress_Decode(const uint8_t* input, int32_t inputSize, uint8_t* output, int32_t outputSize);

void Compress_Open();
void Compress_Close();
