// Reads the input as an IFF file: the chunk tree, its searches and the picture.
#include <cstddef>
#include <cstdint>

#include "foundation/iff.h"
#include "foundation/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs over 1 MiB are skipped, which also keeps the size within int32_t for the cast below.
    if (size > 1 << 20) return 0;
    const auto length = static_cast<int32_t>(size);

    if (IFFChunk* tree = IFFBuffer_CreateIFFChunk(data, length)) {
        // Walks the BODY chunks found from the tree root; each one is copied and the copy is
        // deleted at once, so only copying and freeing run.
        for (IFFChunk* c = IFFChunk_FindID(tree, IFF_ID_BODY); c; c = IFFChunk_FindNextID(c, IFF_ID_BODY)) {
            IFFChunk* copy = IFFChunk_Copy(c);
            IFFChunk_Delete(copy);
        }
        // The loop body is empty: only the ILBM type search runs.
        for (IFFChunk* f = IFFChunk_FindType(tree, IFF_ID_ILBM); f; f = IFFChunk_FindNextType(f, IFF_ID_ILBM)) {
        }
        uint8_t* bitmap = nullptr;
        // The bitmap is freed only when the call returns a positive value.
        if (IFFChunk_GetUnpackedBitmap(tree, &bitmap) > 0) Mem_DeAllocFn(bitmap);
        IFFChunk_Delete(tree);
    }
    // Builds a second tree through another entry point and deletes it at once.
    IFFChunk_Delete(IFFBuffer_CreateChunkTree(data, length, nullptr));
    const uint8_t* map = nullptr;
    IFFBuffer_GetColourMap(data, length, &map);
    IFFBuffer_GetImageWidth(data, length);
    return 0;
}
