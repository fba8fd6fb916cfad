// Container and pack readers on arbitrary bytes. Broken input must be refused
// by the checks without exiting; input that passes must walk, parse, rewrite
// and register without a read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/file.h"
#include "foundation/resource.h"
#include "foundation/tvf.h"
#include "fuzz_support.h"

namespace {

// Largest rewritten image the round trip builds (declared alignments can ask for a lot).
constexpr uint64_t kMaxRewrite = 1u << 20;

// Visits every chunk of a checked image through the readers.
void Walk(const void* container) {
    for (TVFChunk* c = TVF_GetFirstChunk(container); c; c = TVF_GetNextChunk(c)) {
        if (TVF_IsContainer(c)) {
            Walk(c);
            continue;
        }
        uint32_t size = 0;
        TVF_GetChunkAttributes(&size, nullptr, c);
        if (const auto* data = static_cast<const volatile uint8_t*>(TVF_GetChunkData(c, container)))
            if (size) (void)data[size - 1];
    }
}

void RoundTrip(const uint8_t* data, size_t size) {
    TVFContainerNode* parsed = TVF_Parse(data, size);
    if (!parsed) __builtin_trap();
    uint64_t imageSize = TVF_GetImageSize(parsed);
    if (imageSize <= kMaxRewrite) {
        std::vector<uint8_t> first(imageSize), second(imageSize);
        if (!TVF_WriteToBuffer(parsed, first.data(), first.size())) __builtin_trap();
        // What the writer makes is sound, and parsing and writing it again changes nothing.
        if (TVF_CheckImage(first.data(), first.size()) != TVF_IMAGE_OK) __builtin_trap();
        TVFContainerNode* again = TVF_Parse(first.data(), first.size());
        if (TVF_GetImageSize(again) != imageSize) __builtin_trap();
        if (!TVF_WriteToBuffer(again, second.data(), second.size()) || first != second) __builtin_trap();
        TVF_DeleteContainerNode(again);
    }
    TVF_DeleteContainerNode(parsed);
}

void ListNames(ResourceInfo* info, void*) {
    if (info->nType == RESOURCE_TYPE_PATH) Resource_DirList(info->zName, nullptr, nullptr);
    if (info->nSize > 0) (void)static_cast<const volatile uint8_t*>(info->ptData)[info->nSize - 1];
}

// Registers the bytes as a file loaded by the file layer would be.
void Register(const uint8_t* data, size_t size) {
    fuzzsupport::RegisterAsLoadedFile("LOCAL:fuzz.res", data, size);
    Resource_EnumerateLoadedResources(ListNames, nullptr);
    Resource_Clean();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool isOpen = [] {
        File_Open();
        Resource_Open();
        return true;
    }();
    (void)isOpen;
    if (size > (1u << 24)) return 0;
    TVF_ResetError();

    if (TVF_CheckImage(data, size) == TVF_IMAGE_OK) {
        Walk(data);
        TVF_FindContainerType(TVF_GetFirstChunk(data), nullptr, TVF_MakeId("DBUG"));
        TVF_FindChunk(TVF_GetFirstChunk(data), TVF_MakeId("NAME"));
        if (TVF_GetLastError()) __builtin_trap();  // a checked image never trips the readers
        RoundTrip(data, size);
    }
    if (!Resource_CheckPack(data, static_cast<int32_t>(size))) Register(data, size);
    return 0;
}
