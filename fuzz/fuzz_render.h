// Set-up shared by the targets that load render-layer files: the modules the
// loaders reach, opened in start-up order, with a small buffer attached so
// that the back end copies every pixel a loader names.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/file.h"
#include "foundation/resource.h"
#include "presentation/display.h"
#include "presentation/palette.h"
#include "presentation/pc_offscreenbuffer.h"
#include "presentation/primitive.h"
#include "presentation/rendermode.h"
#include "presentation/texture.h"

namespace fuzzsupport {

// The first byte picks the kind; the rest is the file.
inline std::vector<uint8_t> Tagged(int32_t kind, const std::vector<uint8_t>& file) {
    std::vector<uint8_t> out{static_cast<uint8_t>(kind)};
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

inline void OpenRenderFiles() {
    static OffscreenBuffer buffer{};
    RenderMode_Open();
    Primitive_Open();
    Display_Open();
    Palette_Open();
    Texture_Open();
    File_Open();
    Resource_Open();
    OffscreenBuffer_Alloc(&buffer, 4, 4);
    OffscreenBuffer_SetActiveOffscreenBuffer(&buffer);
}

}  // namespace fuzzsupport
