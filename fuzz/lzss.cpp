// Decodes the input as a compressed block, then checks that the coder
// round-trips the input itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/compress.h"
#include "foundation/lz77.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The compression modules are opened only once, on the first input.
    static bool opened = false;
    if (!opened) {
        Compress_Open();
        LZ77_Open();
        opened = true;
    }
    if (size > 1 << 16) return 0;
    const auto n = static_cast<int32_t>(size);

    // A 256 KiB buffer kept across inputs. Decoding arbitrary bytes may fail, and its result is
    // ignored.
    static std::vector<uint8_t> output(1 << 18);
    Compress_Decode(data, n, output.data(), static_cast<int32_t>(output.size()));

    // The packed buffer is sized by the coder's worst-case bound for n bytes.
    std::vector<uint8_t> packed(static_cast<size_t>(LZ77_GetMaxEncodedSize(n)));
    const int32_t packedSize = Compress_Encode(0, n, data, packed.data(), static_cast<int32_t>(packed.size()));
    // Round trip: encoding must not fail, and decoding must give back exactly n bytes equal to the
    // input. Any miss aborts, so the fuzzer reports it.
    if (packedSize < 0) std::abort();
    std::vector<uint8_t> back(size);
    if (Compress_Decode(packed.data(), packedSize, back.data(), n) != n) std::abort();
    // The comparison is skipped for empty input.
    if (size > 0 && std::memcmp(back.data(), data, size) != 0) std::abort();
    return 0;
}
