/*
 * Reads and writes bit streams over fixed byte buffers, most significant bit first, and records
 * overruns in a flag instead of failing at once. It also dispatches whole blocks to registered
 * algorithms. Encoding writes the algorithm's slot number as the first byte, then runs its
 * optional begin, its encode and its optional end; decoding reads that byte back to pick the
 * algorithm. Both check the overrun flags afterwards and return the number of bytes written or -1.
 */
#include "foundation/compress.h"

#include "foundation/ldebug.h"

namespace {

const CompressAlgorithm* Compress_aptAlgorithm[COMPRESS_MAX_ALGORITHMS] = {};

void OpenStream(BitStream* stream, uint8_t* buffer, size_t size) {
    stream->ptByte = buffer;
    stream->nMask = 0x80;
    stream->nPending = 0;
    stream->ptEnd = buffer + size;
    stream->isOverrun = 0;
}

void PutByte(BitStream* stream, uint32_t byte) {
    // Past the end the byte is dropped and the overrun is recorded for the caller to check.
    if (stream->ptByte < stream->ptEnd) *stream->ptByte++ = static_cast<uint8_t>(byte);
    else stream->isOverrun = 1;
}

const CompressAlgorithm* Algorithm(int32_t index) {
    // An index outside the table, such as an unknown header byte while decoding, yields no
    // algorithm instead of a read past the table.
    return (index >= 0 && index < COMPRESS_MAX_ALGORITHMS) ? Compress_aptAlgorithm[index] : nullptr;
}

}  // namespace

void Compress_OpenOutputBitStream(BitStream* stream, uint8_t* buffer, size_t size) { OpenStream(stream, buffer, size); }

void Compress_CloseOutputBitStream(BitStream* stream) {
    // Flushes a partly filled byte whose unwritten low bits stay zero, so the bits 1, 0, 1 become
    // 0xA0.
    if (stream->nMask != 0x80) {
        PutByte(stream, stream->nPending);
        stream->nPending = 0;
        stream->nMask = 0x80;
    }
}

void Compress_OpenInputBitStream(BitStream* stream, const uint8_t* buffer, size_t size) {
    OpenStream(stream, const_cast<uint8_t*>(buffer), size);
}

void Compress_CloseInputBitStream(BitStream*) {}

void Compress_OutputBit(BitStream* stream, uint32_t bit) {
    if (bit) stream->nPending |= stream->nMask;
    stream->nMask >>= 1;
    if (stream->nMask == 0) {
        PutByte(stream, stream->nPending);
        stream->nPending = 0;
        stream->nMask = 0x80;
    }
}

void Compress_OutputBits(BitStream* stream, uint32_t value, int32_t count) {
    // A whole byte on a byte boundary is stored directly. Any other count goes bit by bit, highest
    // first, so value 5 with count 3 writes 1, 0, 1.
    if (count == 8 && stream->nMask == 0x80) {
        PutByte(stream, value & 0xFF);
        return;
    }
    for (int32_t i = count - 1; i >= 0; --i) Compress_OutputBit(stream, (value >> i) & 1);
}

uint32_t Compress_InputBit(BitStream* stream) {
    // Past the end the position stays put, and each read gives 0 and sets the overrun.
    if (stream->ptByte >= stream->ptEnd) {
        stream->isOverrun = 1;
        return 0;
    }
    const uint32_t bit = (*stream->ptByte & stream->nMask) != 0;
    stream->nMask >>= 1;
    if (stream->nMask == 0) {
        stream->nMask = 0x80;
        ++stream->ptByte;
    }
    return bit;
}

uint32_t Compress_InputBits(BitStream* stream, int32_t count) {
    // The shortcut needs a byte left, so an exhausted stream still goes through InputBit and sets
    // the overrun.
    if (count == 8 && stream->nMask == 0x80 && stream->ptByte < stream->ptEnd) return *stream->ptByte++;
    uint32_t value = 0;
    for (int32_t i = 0; i < count; ++i) value = (value << 1) | Compress_InputBit(stream);
    return value;
}

void Compress_RegisterAlgorithm(int32_t index, const CompressAlgorithm* algorithm) {
    if (index < 0 || index >= COMPRESS_MAX_ALGORITHMS)
        LDebug_Fatal("Compress_RegisterAlgorithm: no slot %d for a compression algorithm.", index);
    Compress_aptAlgorithm[index] = algorithm;
}

int32_t Compress_Encode(int32_t index, int32_t size, const uint8_t* input, uint8_t* output, int32_t outputSize) {
    const CompressAlgorithm* algorithm = Algorithm(index);
    if (!algorithm || !algorithm->pfEncode || size < 0 || outputSize < 0) return -1;
    if ((size > 0 && !input) || (outputSize > 0 && !output)) return -1;
    BitStream in, out;
    Compress_OpenInputBitStream(&in, input, static_cast<size_t>(size));
    Compress_OpenOutputBitStream(&out, output, static_cast<size_t>(outputSize));
    Compress_OutputBits(&out, static_cast<uint32_t>(index), 8);
    void* state = algorithm->pfBeginEncode ? algorithm->pfBeginEncode(size, input) : nullptr;
    const int32_t encoded = algorithm->pfEncode(state, size, &in, &out);
    // The end hook runs whether or not encoding succeeded, and it gets back the state that begin
    // returned.
    if (algorithm->pfEndEncode) algorithm->pfEndEncode(state);
    Compress_CloseOutputBitStream(&out);
    Compress_CloseInputBitStream(&in);
    if (!encoded || out.isOverrun || in.isOverrun) return -1;
    // The length includes the header byte and the flushed last byte: 20 algorithm bits after the
    // header make 28 bits, which is 4 bytes.
    return static_cast<int32_t>(out.ptByte - output);
}

int32_t Compress_Decode(const uint8_t* input, int32_t inputSize, uint8_t* output, int32_t outputSize) {
    if (inputSize < 0 || outputSize < 0 || (inputSize > 0 && !input) || (outputSize > 0 && !output)) return -1;
    BitStream in, out;
    Compress_OpenInputBitStream(&in, input, static_cast<size_t>(inputSize));
    Compress_OpenOutputBitStream(&out, output, static_cast<size_t>(outputSize));
    const uint32_t index = Compress_InputBits(&in, 8);
    const CompressAlgorithm* algorithm = Algorithm(static_cast<int32_t>(index));
    // An empty input overruns on the header read and fails here.
    if (in.isOverrun || !algorithm || !algorithm->pfDecode) return -1;
    void* state = algorithm->pfBeginDecode ? algorithm->pfBeginDecode(input) : nullptr;
    const int32_t decoded = algorithm->pfDecode(state, &in, &out);
    if (algorithm->pfEndDecode) algorithm->pfEndDecode(state);
    Compress_CloseInputBitStream(&in);
    if (!decoded || out.isOverrun || in.isOverrun) return -1;
    return static_cast<int32_t>(out.ptByte - output);
}

void Compress_Open() {}
void Compress_Close() {}
