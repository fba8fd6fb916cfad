// Shared set-up of the fuzz targets of the model loaders.
#pragma once
#include <cstdint>
#include <cstring>

#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "models/hierarchy.h"
#include "models/mtp.h"
#include "presentation/rendermode.h"

namespace fuzzsupport {

// The file layer, the resource registry and the model modules, once.
inline void OpenModelModules() {
    static bool isOpen = [] {
        File_Open();
        Resource_Open();
        RenderMode_Open();
        Hierarchy_Open();
        MTP_Open();
        MTP_SetOpenedLODVirModels();
        return true;
    }();
    (void)isOpen;
}

// The input in a tracked block aligned as the file layer aligns file data.
inline uint8_t* AlignedCopy(const uint8_t* data, size_t size) {
    auto* image = static_cast<uint8_t*>(Mem_AllocFn(size ? size : 1, MEM_DEFAULT_ALIGNMENT));
    if (size) std::memcpy(image, data, size);
    return image;
}

}  // namespace fuzzsupport
