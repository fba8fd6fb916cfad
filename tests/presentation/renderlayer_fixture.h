// The render layer opened on its own, in the start-up order, with a recording
// render mode: every slot set by Record<N> appends what it was called with.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/resource.h"
#include "presentation/display.h"
#include "presentation/palette.h"
#include "presentation/primitive.h"
#include "presentation/qvertex.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"
#include "presentation/sortrender.h"
#include "presentation/texture.h"
#include "presentation/transcontext.h"

namespace rendertest {

// What the recording slots saw: "<N>:<tag>" with the primitive's spare word as
// tag, "<N>:null" for the end of a run.
inline std::vector<std::string> gCalls;

// Clip windows record their x: "clip:<x>".
inline void* RecordClip(void* argument) {
    const auto* p = static_cast<const ClipWindowPrimitive*>(argument);
    gCalls.push_back(p ? "clip:" + std::to_string(static_cast<int>(p->fX)) : std::string("clip:null"));
    return nullptr;
}

template <int N>
void* Record(void* argument) {
    const auto* p = static_cast<const Primitive*>(argument);
    gCalls.push_back(std::to_string(N) + ":" + (p ? std::to_string(p->nSpare) : std::string("null")));
    return nullptr;
}

class RenderLayer : public testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        RenderMode_Open();
        Primitive_Open();
        Display_Open();
        RenderContext_Open();
        TransContext_Open();
        SortRender_Open();
    }
    void TearDown() override {
        SortRender_Close();
        TransContext_Close();
        RenderContext_Close();
        Display_Close();
        Primitive_Close();
        RenderMode_Close();
        Display_ResetForTest();
        Display_SetActiveModeForTest(nullptr);
    }
    // A primitive of the buffer with the type and tag.
    static Primitive* NewPrimitive(int32_t type, int32_t tag) {
        auto* p = static_cast<Primitive*>(Primitive_GetNextFreePrimitive(sizeof(Primitive)));
        *p = Primitive{nullptr, type, tag};
        return p;
    }
    static RenderRect Rect(float x, float y, float w, float h) { return RenderRect{x, y, w, h}; }
};

// The render layer with textures, strips and resource files, working in a
// fresh directory.
class FileRenderLayer : public RenderLayer {
protected:
    void SetUp() override {
        RenderLayer::SetUp();
        Palette_Open();
        Texture_Open();
        QVertex_Open();
        File_Open();
        Resource_Open();
    }
    void TearDown() override {
        Resource_Close();
        File_Close();
        QVertex_Close();
        Texture_Close();
        Palette_Close();
        RenderLayer::TearDown();
    }
    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};
};

}  // namespace rendertest
