// The software back end drawing into a 640 x 480 buffer: blended 32 x 32 colour
// fills, 32 x 32 texel copies of the 16-bit, 32-bit and paletted formats, and
// a full clear. Strips are drawn at once, as a client's immediate 2D calls are;
// the tracked heap must not grow while they draw.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/memory.h"
#include "presentation/display.h"
#include "presentation/palette.h"
#include "presentation/pc_offscreenbuffer.h"
#include "presentation/primitive.h"
#include "presentation/qvertex.h"
#include "presentation/rendermode.h"
#include "presentation/texture.h"

namespace {

// Draw keeps each rectangle inside these bounds by taking positions modulo kWidth - kSize and
// kHeight - kSize.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
// This is the side of every fill and copy rectangle and of every texture, so each texture holds
// kSize * kSize = 1024 texels.
constexpr int32_t kSize = 32;

// The textures' pPixels point into an16, an32 and an8, so these vectors must outlive atTexture and
// must not grow once Make has run.
struct Scene {
    OffscreenBuffer tBuffer{};
    std::vector<uint16_t> an16;
    std::vector<uint32_t> an32;
    std::vector<uint8_t> an8;
    // The order here is the order BM_Copy's "kind" argument indexes.
    Texture atTexture[3]{};  // 16-bit, 32-bit, paletted
    // The palette is filled in at the end of the constructor by the active render mode's palette
    // allocation.
    Palette tPalette{-1, 0, nullptr};

    // The modules are opened before the buffer exists, and the buffer is made active so that later
    // RenderMode_CallActive calls draw into tBuffer.
    Scene() {
        RenderMode_Open();
        Primitive_Open();
        Display_Open();
        Palette_Open();
        Texture_Open();
        QVertex_Open();
        OffscreenBuffer_Alloc(&tBuffer, kWidth, kHeight);
        OffscreenBuffer_SetActiveOffscreenBuffer(&tBuffer);
        // Mixed texels: some transparent, some half, most opaque.
        for (int32_t i = 0; i < kSize * kSize; ++i) {
            // The product wraps modulo 2^32, which spreads the bits that the three formats take
            // their colours from.
            const auto v = static_cast<uint32_t>(i * 2654435761u);
            // Every seventh texel (i = 0, 7, 14, ...) has its top bit clear, and the rest have it
            // set.
            an16.push_back(static_cast<uint16_t>((i % 7 == 0 ? 0 : 0x8000) | (v & 0x7FFF)));
            // The multiple-of-7 test comes first, so i = 35 gets top byte 0, i = 5 gets 0x80 and i
            // = 1 gets 0xFF.
            an32.push_back((i % 7 == 0 ? 0u : i % 5 == 0 ? 0x80000000u : 0xFF000000u) | (v & 0xFFFFFF));
            an8.push_back(static_cast<uint8_t>(v >> 8));
        }
        // Bytes per texel are 2, 4 and 1, so rows are 64, 128 and 32 bytes wide.
        atTexture[0] = Make(TEXTURE_FORMAT_ARGB1555, 2, an16.data());
        atTexture[1] = Make(TEXTURE_FORMAT_ARGB8888, 4, an32.data());
        atTexture[2] = Make(TEXTURE_FORMAT_INDEXED8, 1, an8.data());
        // 1024 bytes covers the 256 colours the request names, four per colour, with values i * 7
        // wrapping modulo 256.
        std::vector<uint8_t> colours(1024);
        for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint8_t>(i * 7);
        PaletteRequest request{&tPalette, 256, colours.data()};
        RenderMode_CallActive(Palette_GetAllocPaletteMethod(), &request);
    }
    // Make fills in a texture header only: the texels stay in the caller's memory.
    static Texture Make(int32_t format, int32_t bytes, void* pixels) {
        Texture t{};
        t.nWidth = t.nHeight = kSize;
        t.nBytesPerRow = static_cast<uint16_t>(kSize * bytes);
        t.nFormat = static_cast<uint16_t>(format);
        t.pPixels = pixels;
        return t;
    }
};

// A function-local static is built on the first call, so all benchmarks share one buffer and the
// modules stay open until exit.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

// Positions spread over the buffer, all whole rectangles inside it.
void Draw(benchmark::State& state, float red, float green, float blue, int32_t flags) {
    // The method handle is looked up once, outside the timed loop.
    const int32_t method = QVertex_GetRegisterStripMethod();
    const int32_t before = Mem_GetCurrentAllocations();
    uint32_t n = 0;
    for (auto _ : state) {
        // With n = 20, x = 740 % 608 = 132 and y = 1060 % 448 = 164, so the rectangle spans
        // 132..164 by 164..196.
        const auto x = static_cast<float>((n * 37) % (kWidth - kSize));
        const auto y = static_cast<float>((n * 53) % (kHeight - kSize));
        ++n;
        // The second vertex lies kSize further along both axes, which gives the opposite corner of
        // the rectangle.
        const QVertex v[2] = {{x, y, 0, 0, 0, 0.5f, red, green, blue}, {x + kSize, y + kSize, 0, 1, 1, 1, 1, 1, 1}};
        QVertexStrip strip{0, flags, -1, 2, v};
        RenderMode_CallActive(method, &strip);
    }
    // Reading a pixel after the loop keeps the drawing observable.
    benchmark::DoNotOptimize(TheScene().tBuffer.pnPixels[0]);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    // Heap blocks gained while drawing are reported as a counter and should be 0. Unlike the other
    // checks, this one does not skip the run.
    state.counters["allocations"] = Mem_GetCurrentAllocations() - before;
}

void BM_BlendedFill(benchmark::State& state) {
    TheScene();
    // The active texture and palette are globals shared with BM_Copy, so they are cleared here to
    // make this a plain colour fill.
    QVertex_ptActiveTexture = nullptr;
    QVertex_ptActivePalette = nullptr;
    Draw(state, 0.8f, 0.3f, 0.1f, QVERTEX_FLAG_ALPHA);
}
BENCHMARK(BM_BlendedFill);

// Argument: 0 16-bit, 1 32-bit, 2 paletted; 1 in the second argument tints.
void BM_Copy(benchmark::State& state) {
    Scene& scene = TheScene();
    const auto kind = static_cast<size_t>(state.range(0));
    QVertex_ptActiveTexture = &scene.atTexture[kind];
    // Only the paletted texture gets a palette.
    QVertex_ptActivePalette = kind == 2 ? &scene.tPalette : nullptr;
    // A tint lowers red and blue to 0.75 and leaves green at 1.
    const float tint = state.range(1) ? 0.75f : 1.0f;
    Draw(state, tint, 1.0f, tint, 0);
    // The globals are reset so that any benchmark run afterwards starts untextured.
    QVertex_ptActiveTexture = nullptr;
    QVertex_ptActivePalette = nullptr;
}
// The product gives six runs: three formats, each with and without a tint.
BENCHMARK(BM_Copy)->ArgNames({"kind", "tint"})->ArgsProduct({{0, 1, 2}, {0, 1}});

void BM_Clear(benchmark::State& state) {
    Scene& scene = TheScene();
    const int32_t method = Display_GetClearMethod();
    for (auto _ : state) {
        RenderMode_CallActive(method, nullptr);
        // Reading the last pixel keeps each clear observable.
        benchmark::DoNotOptimize(scene.tBuffer.pnPixels[kWidth * kHeight - 1]);
    }
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMicrosecond);

}  // namespace
