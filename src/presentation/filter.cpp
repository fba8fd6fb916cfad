/*
 * Camera-look overlays: line, wide-screen, band and camcorder filter tasks, each made by a _New
 * function and driven by run, draw and delete handlers. A draw handler makes a primitive of the
 * filter's type. Drawing that primitive calls the matching render-mode method of the active mode.
 * In mode 0 those methods are the _D3DDraw functions, which rebuild one shared set of line
 * vertices, batch counts and band rows, readable through Filter_GetDevicePrepared. Run handlers
 * advance per-filter timers such as the band burst and the camcorder blink. Fonts, offsets and the
 * camera number are globals, read when a filter is made or drawn.
 */
#include "presentation/filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/timer.h"
#include "presentation/fontmanager.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"
#include "presentation/screen.h"
#include "script/symbol.h"

namespace {

// The device draws, set in the software mode's slots.
constexpr const char* Filter_azMethodName[] = {"DrawLineFilter", "DrawBandFilter", "DrawHandiCamFilter",
                                               "DrawComputerFilter"};
// Indices into aeMethod; their order must match Filter_azMethodName and the device array in
// Filter_Open.
enum : int32_t { METHOD_LINE, METHOD_BAND, METHOD_HANDICAM, METHOD_COMPUTER, METHOD_COUNT };
constexpr const char* Filter_azPrimName[] = {"LineFilter", "WideScreenFilter", "BandFilter", "HandiCamFilter",
                                             "ComputerFilter"};
// Indices into aePrim; their order must match Filter_azPrimName and the draw array in Filter_Open.
// The computer primitive has no task type of its own.
enum : int32_t { PRIM_LINE, PRIM_WIDESCREEN, PRIM_BAND, PRIM_HANDICAM, PRIM_COMPUTER, PRIM_COUNT };
constexpr int32_t DEVICE_MODE = 0;

constexpr int32_t LINE_BATCH = 200;
constexpr int32_t HANDICAM_BATCH = 196;
// Scan lines come in pairs one unit apart, repeating every four units down the clip.
constexpr int32_t SCAN_LINE_SPACING = 4;
constexpr float STREAK_LENGTH = 50.0f;
constexpr float BRACKET_ARM = 50.0f;
constexpr uint32_t HANDICAM_SCAN_ALPHA = 0x4C;

struct FilterConstant {
    const char* zName;
    int32_t nValue;
};
// Registered as script constants on open and removed on close.
constexpr FilterConstant Filter_atConstant[] = {
    {"CAMERAFILTER_TYPE_NONE", CAMERAFILTER_TYPE_NONE},
    {"CAMERAFILTER_TYPE_LINE", CAMERAFILTER_TYPE_LINE},
    {"CAMERAFILTER_TYPE_BAND", CAMERAFILTER_TYPE_BAND},
    {"CAMERAFILTER_TYPE_BAND_UPDATE", CAMERAFILTER_TYPE_BAND_UPDATE},
    {"CAMERAFILTER_TYPE_HANDICAM", CAMERAFILTER_TYPE_HANDICAM},
};

struct FilterModule {
    QTaskType eLine = QTASK_TYPE_UNDEFINED;
    QTaskType eWideScreen = QTASK_TYPE_UNDEFINED;
    QTaskType eBand = QTASK_TYPE_UNDEFINED;
    QTaskType eHandiCam = QTASK_TYPE_UNDEFINED;
    // -1 marks a slot not yet created; RenderMode_NewMethods fills them in.
    int32_t aeMethod[METHOD_COUNT] = {-1, -1, -1, -1};
    int32_t aePrim[PRIM_COUNT] = {-1, -1, -1, -1, -1};
    // Optional clock; when it is null, Now falls back to Timer_Read.
    Filter_ClockFn pfClock = nullptr;
    // Every device draw overwrites this, so it holds only the most recent filter's lists.
    FilterDevicePrepared tPrepared{};
    int32_t nBatchSize = LINE_BATCH;
};
FilterModule Filter_t;

int32_t Now() { return Filter_t.pfClock ? Filter_t.pfClock() : Timer_Read(); }
float Random01() { return Random_GetRandomNumberReal32(&Filter_tRandomState); }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Scales, truncates toward zero, then keeps the low byte: 0.5 at scale 255 gives 127, 1.0 gives
// 255, and 1.2 wraps from 306 to 50.
uint32_t Channel(float v, float scale) { return static_cast<uint32_t>(static_cast<int32_t>(v * scale)) & 0xFFu; }
uint32_t Argb(uint32_t alpha, float red, float green, float blue) {
    return alpha << 24 | Channel(red, 255.0f) << 16 | Channel(green, 255.0f) << 8 | Channel(blue, 255.0f);
}

void CopyName(char* out, const char* name) {
    // A null name becomes empty; longer names are cut to FILTER_NAME_SIZE - 1 characters and
    // terminated.
    std::snprintf(out, FILTER_NAME_SIZE, "%s", name ? name : "");
}

// The rectangle of whatever render context is active at the call, so filters follow the viewport
// being drawn.
RenderRect ActiveClip() {
    const RenderContext& c = RenderContext_tActiveRenderContext;
    return RenderRect{c.fClipX, c.fClipY, c.fClipWidth, c.fClipHeight};
}

// ---- The prepared vertex lists ----

void BeginPrepared(int32_t batchSize, float depth) {
    FilterDevicePrepared& p = Filter_t.tPrepared;
    p.nVertices = p.nBatches = p.nDropped = p.nBandRows = 0;
    // Depths below 1 count as 1: depth 4 gives a factor of 0.25, and depth 0.5 gives 1.
    p.fDepthFactor = 1.0f / std::max(depth, 1.0f);
    Filter_t.nBatchSize = batchSize;
}
void Vertex(float x, float y, uint32_t colour) {
    FilterDevicePrepared& p = Filter_t.tPrepared;
    // Past capacity, vertices are counted rather than stored, so batch counts still reflect
    // everything requested.
    if (p.nVertices >= FILTER_MAX_LINE_VERTICES) {
        ++p.nDropped;
        return;
    }
    p.atVertex[p.nVertices++] = FilterLineVertex{x, y, colour};
}
void Line(float x0, float y0, uint32_t c0, float x1, float y1, uint32_t c1) {
    Vertex(x0, y0, c0);
    Vertex(x1, y1, c1);
}
// The batches a device would be sent; both sizes are even, so no line is split.
void EndPrepared() {
    FilterDevicePrepared& p = Filter_t.tPrepared;
    // Ceiling division over stored plus dropped vertices: 450 vertices with a batch of 200 give 3
    // batches.
    p.nBatches = (p.nVertices + p.nDropped + Filter_t.nBatchSize - 1) / Filter_t.nBatchSize;
}

QTask* FilterOf(void* primitive) { return static_cast<FilterPrimitive*>(primitive)->ptFilter; }

// Calls the device draw of the slot when the active mode has one.
void* DeviceDraw(void* primitive, int32_t method) {
    if (!primitive) return nullptr;
    const int32_t id = Filter_t.aeMethod[method];
    // A mode without this method set draws nothing; the method receives the filter task, not the
    // primitive.
    if (id >= 0 && RenderMode_IsActiveMethodSet(id)) RenderMode_CallActive(id, FilterOf(primitive));
    return nullptr;
}

FilterPrimitive* NewPrimitive(QTask* task, int32_t prim) {
    // When no primitive is free, the filter is skipped for this draw.
    auto* p = static_cast<FilterPrimitive*>(Primitive_GetNextFreePrimitive(sizeof(FilterPrimitive)));
    if (p) *p = FilterPrimitive{{nullptr, Filter_t.aePrim[prim], 0}, task};
    return p;
}
void DrawAtOnce(QTask* task, int32_t prim) {
    // Drawn at once rather than filed in a bucket list.
    if (FilterPrimitive* p = NewPrimitive(task, prim)) Primitive_Draw(&p->tHeader);
}

// The font and the filter's text on it; neither when the font is missing
// (which then keeps no reference).
void LoadFontText(const char* name, QSprite** font, Text** text) {
    *font = Font_Load(name);
    if (!*font) FontManager_DeleteFontByName(name);
    *text = *font ? Text_New(*font, 0.0f, 0.0f, "") : nullptr;
}
void FreeFontText(QSprite** font, Text** text) {
    // Both pointers are nulled, so a second call does nothing.
    if (*text) Text_Delete(*text);
    *text = nullptr;
    if (*font) Font_Delete(*font);
    *font = nullptr;
}

// The caption or time code, kept by its filter; no font, no text.
void DrawText(Text* text, const char* string, float x, float y, float depth) {
    if (!text) return;
    Text_SetString(text, string);
    // Positions are truncated to whole units, and each colour channel is a fixed 100.
    text->fX = std::trunc(x);
    text->fY = std::trunc(y);
    text->fR = text->fG = text->fB = 100.0f;
    text->fZ = depth;
    text->nFlags = FILTER_TEXT_FLAGS;
    Text_Register(text);
}

LineFilter* AsLine(QTask* t) { return reinterpret_cast<LineFilter*>(t); }
WideScreenFilter* AsWideScreen(QTask* t) { return reinterpret_cast<WideScreenFilter*>(t); }
BandFilter* AsBand(QTask* t) { return reinterpret_cast<BandFilter*>(t); }
HandiCamFilter* AsHandiCam(QTask* t) { return reinterpret_cast<HandiCamFilter*>(t); }

}  // namespace

Random Filter_tRandomState{};
uint32_t BandFilter_anBandTexture[BANDFILTER_TEXTURE_SIZE * BANDFILTER_TEXTURE_SIZE] = {};
int32_t BandFilter_nCameraNumber = 1;
char BandFilter_zCameraFont[FILTER_NAME_SIZE] = {};
float BandFilter_vXFactor = 0.0f, BandFilter_vYFactor = 0.0f, BandFilter_vXOffset = 0.0f, BandFilter_vYOffset = 0.0f;
char HandiCamFilter_zCounterFont[FILTER_NAME_SIZE] = {};
int32_t HandiCamFilter_nCounterXOffset = 0, HandiCamFilter_nCounterYOffset = 0;
char HandiCamFilter_zBatterySprite[FILTER_NAME_SIZE] = {};
int32_t HandiCamFilter_nBatteryXOffset = 0, HandiCamFilter_nBatteryYOffset = 0;
float HandiCamFilter_vCounterFrames = 0.0f;

const FilterDevicePrepared* Filter_GetDevicePrepared() { return &Filter_t.tPrepared; }
void Filter_SetClockFn(Filter_ClockFn fn) { Filter_t.pfClock = fn; }

// ---- Line filter ----

QTask* LineFilter_New(QTask* parent, float red, float green, float blue, float depth, int32_t mode) {
    QTask* task = QTask_NewFn(parent, Filter_t.eLine, nullptr);
    LineFilter* f = AsLine(task);
    f->fRed = red;
    f->fGreen = green;
    f->fBlue = blue;
    f->fDepth = depth;
    f->fNoise = 0.0f;
    f->nMode = mode;
    return task;
}
void LineFilter_SetNoise(QTask* filter, float noise) { AsLine(filter)->fNoise = noise; }
void* LineFilter_RunHandler(QTask* /*task*/) { return nullptr; }
void* LineFilter_DeleteHandler(QTask* /*task*/) { return nullptr; }
void* LineFilter_DrawHandler(QTask* task) {
    DrawAtOnce(task, PRIM_LINE);
    return nullptr;
}
void* LineFilter_DrawPrim(void* primitive) { return DeviceDraw(primitive, METHOD_LINE); }
void LineFilter_GlideDraw(QTask* /*filter*/) {}

// Scan lines fading in from the left, then grey streaks of noise.
void* LineFilter_D3DDraw(void* filter) {
    const LineFilter* f = AsLine(static_cast<QTask*>(filter));
    const RenderRect clip = ActiveClip();
    BeginPrepared(LINE_BATCH, f->fDepth);
    // Each scan line fades across in the filter's colour, from alpha 25 at the left edge to 127 at
    // the right.
    const uint32_t left = Argb(25, f->fRed, f->fGreen, f->fBlue);
    const uint32_t right = Argb(127, f->fRed, f->fGreen, f->fBlue);
    const float x0 = clip.fX;
    const float x1 = clip.fX + clip.fWidth;
    const float bottom = clip.fY + clip.fHeight;
    // Two lines per row, at y and y + 1: a 480-high clip gives 120 rows and 480 vertices.
    for (float y = clip.fY; y < bottom; y += SCAN_LINE_SPACING) {
        Line(x0, y, left, x1, y, right);
        Line(x0, y + 1.0f, left, x1, y + 1.0f, right);
    }
    const float n = f->fNoise;
    if (n > 0.0f) {
        // Noise sets the streak density m = 10n. Below 1, one streak is drawn every round(1/m)
        // rows, so n 0.03 gives every third row. From 1 up, m streaks are drawn each row, so n
        // 0.25 gives 2.
        const float m = 10.0f * n;
        const int32_t every = m < 1.0f ? std::max(1, static_cast<int32_t>(std::lround(1.0f / m))) : 1;
        const int32_t perRow = m < 1.0f ? 1 : static_cast<int32_t>(m);
        // Streak opacity follows the noise, capped at full.
        const uint32_t alpha = static_cast<uint32_t>(std::min(n, 1.0f) * 255.0f);
        int32_t row = 0;
        for (float y = clip.fY; y < bottom; y += SCAN_LINE_SPACING, ++row) {
            if (row % every != 0) continue;
            for (int32_t s = 0; s < perRow; ++s) {
                const float sx = x0 + Random01() * clip.fWidth;
                // Each streak starts anywhere across the row and runs up to 50 units, cut at the
                // right edge.
                const float ex = std::min(sx + Random01() * STREAK_LENGTH, x1);
                const uint32_t grey = static_cast<uint32_t>(Random01() * 255.0f);
                const uint32_t c = alpha << 24 | grey << 16 | grey << 8 | grey;
                Line(sx, y, c, ex, y, c);
            }
        }
    }
    EndPrepared();
    return nullptr;
}

// ---- Wide-screen filter ----

QTask* WideScreenFilter_New(QTask* parent, float red, float green, float blue, float depth, float x, float y,
                            float width, float height, float barHeight) {
    QTask* task = QTask_NewFn(parent, Filter_t.eWideScreen, nullptr);
    WideScreenFilter* f = AsWideScreen(task);
    f->fRed = red;
    f->fGreen = green;
    f->fBlue = blue;
    f->fDepth = depth;
    f->fX = x;
    f->fY = y;
    f->fWidth = width;
    f->fHeight = height;
    f->fBarHeight = barHeight;
    return task;
}
void WideScreenFilter_SetBorderSize(QTask* filter, float barHeight) { AsWideScreen(filter)->fBarHeight = barHeight; }
void* WideScreenFilter_RunHandler(QTask* /*task*/) { return nullptr; }

// Filed with a clip window of its rectangle behind it in the same bucket, so
// the window is set just before the bars are drawn.
void* WideScreenFilter_DrawHandler(QTask* task) {
    // With no free primitive, neither the bars nor the clip window are queued.
    FilterPrimitive* p = NewPrimitive(task, PRIM_WIDESCREEN);
    if (!p) return nullptr;
    Primitive_AddToList(0, &p->tHeader);
    const WideScreenFilter* f = AsWideScreen(task);
    const ClipWindowPrimitive clip{{nullptr, -1, 0}, f->fX,         f->fY, f->fWidth, f->fHeight,
                                   f->fWidth * 0.5f, f->fHeight * 0.5f};
    RenderContext_RegisterClippingWindow(&clip, 0);
    return nullptr;
}

void* WideScreenFilter_DrawPrim(void* primitive) {
    if (!primitive) return nullptr;
    const WideScreenFilter* f = AsWideScreen(FilterOf(primitive));
    const RenderRect rect{f->fX, f->fY, f->fWidth, f->fHeight};
    // The active clip is narrowed to the filter rectangle before the bars are drawn.
    RenderContext_SetClippingRect(&RenderContext_tActiveRenderContext, &rect);
    const float bar = f->fBarHeight;
    // One bar ends at the rectangle's far y edge and one starts at its y; a bar height over half
    // the rectangle makes them overlap.
    QSprite_RegisterBlankZ(f->fX, f->fY + f->fHeight - bar, f->fWidth, bar, f->fRed, f->fGreen, f->fBlue, 0, -1, 1.0f);
    QSprite_RegisterBlankZ(f->fX, f->fY, f->fWidth, bar, f->fRed, f->fGreen, f->fBlue, 0, -1, 1.0f);
    return nullptr;
}

// ---- Band filter ----

QTask* BandFilter_New(QTask* parent, float depth, float red, float green, float blue, float period,
                      float burstPeriod, float noise) {
    QTask* task = QTask_NewFn(parent, Filter_t.eBand, nullptr);
    BandFilter* f = AsBand(task);
    f->fDepth = depth;
    f->fBurst = 0.0f;
    f->fNoise = noise;
    // Row pitch is SIZE * 4 bytes, one 32-bit ARGB texel each.
    Texture_Alloc(&f->tBandTexture, nullptr, BANDFILTER_TEXTURE_SIZE * 4, BANDFILTER_TEXTURE_SIZE,
                  BANDFILTER_TEXTURE_SIZE, TEXTURE_FORMAT_ARGB8888, 0, 1);
    f->nPhase = 0;
    // The period and burst period are truncated to whole ticks.
    f->nPeriod = static_cast<int32_t>(period);
    f->nBurstPeriod = static_cast<int32_t>(burstPeriod);
    f->nBurstCounter = f->nBurstPeriod;  // a burst on the first tick
    // Copied at creation, so later UpdateCameraNr calls do not change this filter's caption.
    f->nCameraNumber = BandFilter_nCameraNumber;
    BandFilter_SetColor(task, red, green, blue);
    // Reads the global font name, so SetCameraFont must come before New to take effect.
    LoadFontText(BandFilter_zCameraFont, &f->ptFont, &f->ptCaption);
    return task;
}

void BandFilter_SetColor(QTask* filter, float red, float green, float blue) {
    BandFilter* f = AsBand(filter);
    // Clamped to 0..1 so the colour scales in Channel stay within a byte.
    f->fRed = Clamp01(red);
    f->fGreen = Clamp01(green);
    f->fBlue = Clamp01(blue);
}

// Cycles 1 to 9: 8 becomes 9, and 9 becomes 1.
void BandFilter_UpdateCameraNr() { BandFilter_nCameraNumber = BandFilter_nCameraNumber > 8 ? 1 : BandFilter_nCameraNumber + 1; }

void BandFilter_SetCameraFont(const char* fontName, float xFactor, float yFactor, float xOffset, float yOffset) {
    CopyName(BandFilter_zCameraFont, fontName);
    BandFilter_vXFactor = xFactor;
    BandFilter_vYFactor = yFactor;
    BandFilter_vXOffset = xOffset;
    BandFilter_vYOffset = yOffset;
}

void* BandFilter_RunHandler(QTask* task) {
    BandFilter* f = AsBand(task);
    // The burst decays by 4 / period each tick: with period 100, a burst of 1 fades out in 25
    // ticks. A period of 0 or less leaves it undecayed.
    if (f->nPeriod > 0) f->fBurst = std::max(f->fBurst - 4.0f / static_cast<float>(f->nPeriod), 0.0f);
    // Phase runs from 0 to the period inclusive, then wraps; D3DDraw shifts the bands while it is
    // above 45.
    if (++f->nPhase > f->nPeriod) f->nPhase = 0;
    if (++f->nBurstCounter >= f->nBurstPeriod) {
        // The counter restarts below 0.7 * burstPeriod, so the next burst comes 0.3 to 1.0 burst
        // periods later: with 100, a restart at 40 fires after 60 ticks.
        f->nBurstCounter = static_cast<int32_t>(Random01() * 0.7f * static_cast<float>(f->nBurstPeriod));
        // Burst strength is random, up to the noise level.
        f->fBurst = Random01() * f->fNoise;
    }
    return nullptr;
}

void* BandFilter_DeleteHandler(QTask* task) {
    BandFilter* f = AsBand(task);
    FreeFontText(&f->ptFont, &f->ptCaption);
    Texture_Free(&f->tBandTexture);
    return nullptr;
}

void* BandFilter_DrawHandler(QTask* task) {
    DrawAtOnce(task, PRIM_BAND);
    BandFilter* f = AsBand(task);
    const RenderRect clip = ActiveClip();
    // With noise, only the caption is drawn here and the band look is left to the device draw;
    // without noise, a flat tinted rectangle is drawn instead.
    if (f->fNoise != 0.0f) {
        std::snprintf(f->zCaption, sizeof f->zCaption, "CAMERA %d", f->nCameraNumber);
        // Placed at a fraction of the clip plus an offset: factor 0.1 on a 640-wide clip at x 0
        // with offset 8 gives x 72.
        DrawText(f->ptCaption, f->zCaption, BandFilter_vXFactor * clip.fWidth + clip.fX + BandFilter_vXOffset,
                 BandFilter_vYFactor * clip.fHeight + clip.fY + BandFilter_vYOffset, f->fDepth);
    } else {
        // Colour is scaled to 0..128 per channel, and the depth is at least 1.
        QSprite_RegisterBlankZ(clip.fX, clip.fY, clip.fWidth, clip.fHeight, f->fRed * 128.0f, f->fGreen * 128.0f,
                               f->fBlue * 128.0f, BANDFILTER_BLANK_FLAGS, 0, std::max(f->fDepth, 1.0f));
    }
    return nullptr;
}

void* BandFilter_DrawPrim(void* primitive) { return DeviceDraw(primitive, METHOD_BAND); }

// Rebuilds the band texture with the burst's noise and lists the band rows.
void* BandFilter_D3DDraw(void* filter) {
    BandFilter* f = AsBand(static_cast<QTask*>(filter));
    // Returns before BeginPrepared, so the shared lists keep the previous draw's contents.
    if (f->fNoise == 0.0f) return nullptr;
    const RenderRect clip = ActiveClip();
    BeginPrepared(LINE_BATCH, f->fDepth);
    FilterDevicePrepared& p = Filter_t.tPrepared;
    // Twenty bands down the rectangle, half a band lower late in the phase.
    const float spacing = clip.fHeight / static_cast<float>(BANDFILTER_ROWS);
    const float top = clip.fY + (f->nPhase > 45 ? spacing * 0.5f : 0.0f);
    // A clip of zero height lists no rows.
    for (int32_t i = 0; spacing > 0.0f && i < BANDFILTER_ROWS; ++i)
        p.afBandRowY[p.nBandRows++] = top + static_cast<float>(i) * spacing;

    // Half-intensity and full-intensity versions of the colour, with the alpha byte left at zero.
    const uint32_t a = Channel(f->fRed, 128.0f) << 16 | Channel(f->fGreen, 128.0f) << 8 | Channel(f->fBlue, 128.0f);
    const uint32_t b = Channel(f->fRed, 255.0f) << 16 | Channel(f->fGreen, 255.0f) << 8 | Channel(f->fBlue, 255.0f);
    for (int32_t i = 0; i < BANDFILTER_TEXTURE_SIZE * BANDFILTER_TEXTURE_SIZE; ++i)
        BandFilter_anBandTexture[i] = (i % 64) < 32 ? a : b;
    // The speck count scales with the burst: a burst of 0.5 gives 128 specks.
    const int32_t specks = static_cast<int32_t>(f->fBurst * 256.0f);
    for (int32_t s = 0; s < specks; ++s) {
        // Each speck picks one of the first 256 texels, possibly the same one twice, and scales
        // all four bytes by a random factor: 0xFF at 0.5 gives 0x7F.
        uint32_t& pixel = BandFilter_anBandTexture[Random_GetRandomNumberBelowLimit(&Filter_tRandomState, 256)];
        const float factor = Random01();
        uint32_t out = 0;
        for (int32_t shift = 0; shift < 32; shift += 8)
            out |= (static_cast<uint32_t>(static_cast<float>(pixel >> shift & 0xFFu) * factor) & 0xFFu) << shift;
        pixel = out;
    }
    // While noise is on, the rebuilt texels are uploaded on every draw.
    Texture_Download(&f->tBandTexture, nullptr, BANDFILTER_TEXTURE_SIZE * 4, BANDFILTER_TEXTURE_SIZE,
                     BANDFILTER_TEXTURE_SIZE, TEXTURE_FORMAT_ARGB8888, BandFilter_anBandTexture);
    EndPrepared();
    return nullptr;
}

// ---- Camcorder filter ----

QTask* HandiCamFilter_New(QTask* parent, float red, float green, float blue, float depth) {
    QTask* task = QTask_NewFn(parent, Filter_t.eHandiCam, nullptr);
    HandiCamFilter* f = AsHandiCam(task);
    f->fRed = red;
    f->fGreen = green;
    f->fBlue = blue;
    f->fDepth = depth;
    f->fBlink = 0.0f;
    // Starts from now, so the first run counts only the time since creation.
    f->nLastTime = Now();
    LoadFontText(HandiCamFilter_zCounterFont, &f->ptFont, &f->ptTimeCode);
    f->tBattery = QSprite{};
    // The battery is shown only when its name is non-empty and the sprite loads.
    f->isBattery = HandiCamFilter_zBatterySprite[0] && QSprite_Load(&f->tBattery, HandiCamFilter_zBatterySprite);
    return task;
}

void HandiCamFilter_SetCounterFont(const char* fontName, int32_t xOffset, int32_t yOffset) {
    CopyName(HandiCamFilter_zCounterFont, fontName);
    HandiCamFilter_nCounterXOffset = xOffset;
    HandiCamFilter_nCounterYOffset = yOffset;
}
void HandiCamFilter_SetBatterySprite(const char* spriteName, int32_t xOffset, int32_t yOffset) {
    CopyName(HandiCamFilter_zBatterySprite, spriteName);
    HandiCamFilter_nBatteryXOffset = xOffset;
    HandiCamFilter_nBatteryYOffset = yOffset;
}

// Counts at 24 frames a second into minutes, seconds and frames, with hours always 00: 3000 frames
// gives 00 : 02 : 05 : 00.
void HandiCamFilter_FormatTimeCode(char* out, int32_t size, float frames) {
    const int32_t n = static_cast<int32_t>(frames);
    std::snprintf(out, static_cast<size_t>(size), "%2.2d : %2.2d : %2.2d : %2.2d", 0, (n / 1440) % 60, (n / 24) % 60,
                  n % 24);
}

float HandiCamFilter_GetBatteryAlpha(const HandiCamFilter* filter) {
    // Hidden during the first half of each blink period and shown during the second.
    return filter->fBlink < HANDICAMFILTER_BLINK_PERIOD * 0.5f ? 0.0f : 1.0f;
}

void* HandiCamFilter_RunHandler(QTask* task) {
    HandiCamFilter* f = AsHandiCam(task);
    const int32_t now = Now();
    const float elapsed = static_cast<float>(now - f->nLastTime);
    // The counter is global, so every running camcorder filter adds its own elapsed time to it.
    HandiCamFilter_vCounterFrames += elapsed * HANDICAMFILTER_FRAMES_PER_MS;
    // Elapsed time is scaled by 0.001 into the blink timer, which resets to 0 once it passes the
    // period.
    f->fBlink += elapsed * 0.001f;
    if (f->fBlink > HANDICAMFILTER_BLINK_PERIOD) f->fBlink = 0.0f;
    f->nLastTime = now;
    return nullptr;
}

void* HandiCamFilter_DeleteHandler(QTask* task) {
    HandiCamFilter* f = AsHandiCam(task);
    FreeFontText(&f->ptFont, &f->ptTimeCode);
    if (f->isBattery) QSprite_DeAlloc(&f->tBattery);
    f->isBattery = 0;
    return nullptr;
}

void* HandiCamFilter_DrawHandler(QTask* task) {
    DrawAtOnce(task, PRIM_HANDICAM);
    HandiCamFilter* f = AsHandiCam(task);
    const RenderRect clip = ActiveClip();
    // The time code reads the shared counter, so all camcorder filters show the same time.
    HandiCamFilter_FormatTimeCode(f->zTimeCode, sizeof f->zTimeCode, HandiCamFilter_vCounterFrames);
    DrawText(f->ptTimeCode, f->zTimeCode,
             clip.fWidth * 0.9f + clip.fX - static_cast<float>(HandiCamFilter_nCounterXOffset),
             clip.fHeight * 0.8f + clip.fY - static_cast<float>(HandiCamFilter_nCounterYOffset), f->fDepth);
    const int32_t spriteWidth = f->isBattery ? QSprite_GetWidth(&f->tBattery) : 0;
    // No battery sprite, or one of zero width, ends the draw after the time code.
    if (spriteWidth <= 0) return nullptr;
    const float w = clip.fWidth * 0.07f;
    // Width is 7% of the clip and height keeps the sprite's proportions: a 640 clip and a 32 by 16
    // sprite give 44.8 by 22.4.
    const float h = w * static_cast<float>(QSprite_GetHeight(&f->tBattery)) / static_cast<float>(spriteWidth);
    const float x = clip.fWidth * 0.1f + clip.fX + static_cast<float>(HandiCamFilter_nBatteryXOffset);
    const float y = clip.fHeight * 0.2f + clip.fY + static_cast<float>(HandiCamFilter_nBatteryYOffset);
    const QSpriteCorners corners{x, y + h, x + w, y + h, x, y, x + w, y};
    QSprite_Register4AZ(&f->tBattery, corners, 128.0f, 128.0f, 128.0f, HandiCamFilter_GetBatteryAlpha(f), f->fDepth,
                        0, HANDICAMFILTER_BATTERY_FLAGS, 0);
    return nullptr;
}

void* HandiCamFilter_DrawPrim(void* primitive) { return DeviceDraw(primitive, METHOD_HANDICAM); }

// Scan lines in the filter's colour, then four white corner brackets.
void* HandiCamFilter_D3DDraw(void* filter) {
    const HandiCamFilter* f = AsHandiCam(static_cast<QTask*>(filter));
    const RenderRect clip = ActiveClip();
    // Uses a batch of 196 vertices rather than the line filter's 200; both are even.
    BeginPrepared(HANDICAM_BATCH, f->fDepth);
    const uint32_t colour = Argb(HANDICAM_SCAN_ALPHA, f->fRed, f->fGreen, f->fBlue);
    const float x0 = clip.fX;
    const float x1 = clip.fX + clip.fWidth;
    for (float y = clip.fY; y < clip.fY + clip.fHeight; y += SCAN_LINE_SPACING) {
        Line(x0, y, colour, x1, y, colour);
        Line(x0, y + 1.0f, colour, x1, y + 1.0f, colour);
    }
    constexpr uint32_t white = 0xFFFFFFFFu;
    // A bracket sits at each of four points, 10% and 90% across by 20% and 80% down, with 50-unit
    // arms pointing toward the centre.
    for (const float fx : {0.1f, 0.9f}) {
        for (const float fy : {0.2f, 0.8f}) {
            const float cx = clip.fX + clip.fWidth * fx;
            const float cy = clip.fY + clip.fHeight * fy;
            const float dx = fx < 0.5f ? BRACKET_ARM : -BRACKET_ARM;
            const float dy = fy < 0.5f ? BRACKET_ARM : -BRACKET_ARM;
            // Each arm is drawn twice, one unit apart, for two-unit thickness; the four brackets
            // add 32 vertices.
            for (const float o : {0.0f, 1.0f}) {
                Line(cx, cy + o, white, cx + dx, cy + o, white);
                Line(cx + o, cy, white, cx + o, cy + dy, white);
            }
        }
    }
    EndPrepared();
    return nullptr;
}

void* ComputerFilter_DrawPrim(void* primitive) {
    if (!primitive) return nullptr;
    const int32_t id = Filter_t.aeMethod[METHOD_COMPUTER];
    // Passes no filter task; mode 0's device method for this slot does nothing.
    if (id >= 0 && RenderMode_IsActiveMethodSet(id)) RenderMode_CallActive(id, nullptr);
    return nullptr;
}
void* ComputerFilter_D3DDraw(void* /*filter*/) { return nullptr; }

// ---- Module ----

int32_t Filter_GetDrawComputerFilterMethod() { return Filter_t.aeMethod[METHOD_COMPUTER]; }

void Filter_Open() {
    for (const FilterConstant& c : Filter_atConstant) Script_RegisterConst(c.zName, c.nValue);
    const QTaskType base = QTask_GetBaseQTaskType();
    Filter_t.eLine = QTask_NewQTaskType("LineFilter", sizeof(LineFilter), base, 0);
    Filter_t.eWideScreen = QTask_NewQTaskType("WideScreenFilter", sizeof(WideScreenFilter), base, 0);
    Filter_t.eBand = QTask_NewQTaskType("BandFilter", sizeof(BandFilter), base, 0);
    Filter_t.eHandiCam = QTask_NewQTaskType("HandiCamFilter", sizeof(HandiCamFilter), base, 0);
    struct Links {
        QTaskType eType;
        QTaskEventNoContextFn pfDraw, pfRun, pfDelete;
    };
    const Links links[] = {
        {Filter_t.eLine, LineFilter_DrawHandler, LineFilter_RunHandler, LineFilter_DeleteHandler},
        {Filter_t.eWideScreen, WideScreenFilter_DrawHandler, WideScreenFilter_RunHandler, nullptr},
        {Filter_t.eBand, BandFilter_DrawHandler, BandFilter_RunHandler, BandFilter_DeleteHandler},
        {Filter_t.eHandiCam, HandiCamFilter_DrawHandler, HandiCamFilter_RunHandler, HandiCamFilter_DeleteHandler},
    };
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    for (const Links& l : links) {
        // Without a screen draw event, filters run but never draw.
        if (draw != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerNoContextFn(l.eType, draw, l.pfDraw);
        QTask_LinkQTaskEventHandlerNoContextFn(l.eType, QTASK_EVENT_RUN, l.pfRun);
        // The wide-screen filter has no delete handler.
        if (l.pfDelete) QTask_LinkQTaskEventHandlerNoContextFn(l.eType, QTASK_EVENT_DELETE, l.pfDelete);
    }
    // Fills aeMethod with the ids of the named methods, in name order.
    RenderMode_NewMethods(Filter_azMethodName, Filter_t.aeMethod);
    const RenderModeMethodFn device[METHOD_COUNT] = {LineFilter_D3DDraw, BandFilter_D3DDraw, HandiCamFilter_D3DDraw,
                                                     ComputerFilter_D3DDraw};
    // Only mode 0 gets the device draws here; DeviceDraw skips any mode whose slot is not set.
    for (int32_t i = 0; i < METHOD_COUNT; ++i) RenderMode_SetMethod(DEVICE_MODE, Filter_t.aeMethod[i], device[i]);
    const RenderModeMethodFn prims[PRIM_COUNT] = {LineFilter_DrawPrim, WideScreenFilter_DrawPrim, BandFilter_DrawPrim,
                                                  HandiCamFilter_DrawPrim, ComputerFilter_DrawPrim};
    for (int32_t i = 0; i < PRIM_COUNT; ++i) {
        // Each primitive type draws with the _DrawPrim at the same index.
        Filter_t.aePrim[i] = Primitive_NewPrimType(Filter_azPrimName[i]);
        Primitive_SetGeneralPrimitiveDraw(Filter_t.aePrim[i], prims[i]);
    }
    Random_InitState(&Filter_tRandomState);
    // The camcorder counter starts at a random whole frame count below 21600, which is within the
    // first 15 minutes at 24 frames a second.
    HandiCamFilter_vCounterFrames = static_cast<float>(static_cast<int32_t>(Random01() * 21600.0f));
}

void Filter_Close() {
    // Primitive types are removed in reverse order of creation, then the methods, then the task
    // types.
    for (int32_t i = PRIM_COUNT - 1; i >= 0; --i) {
        if (Filter_t.aePrim[i] >= 0) Primitive_DeletePrimType(Filter_t.aePrim[i]);
        Filter_t.aePrim[i] = -1;
    }
    RenderMode_DeleteMethods(Filter_t.aeMethod);
    for (QTaskType* type : {&Filter_t.eLine, &Filter_t.eWideScreen, &Filter_t.eBand, &Filter_t.eHandiCam}) {
        if (*type != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(*type);
        *type = QTASK_TYPE_UNDEFINED;
    }
    for (const FilterConstant& c : Filter_atConstant) {
        Symbol* symbol = nullptr;
        // A symbol is removed only when the script still knows it.
        if (Symbol_Find(c.zName, &symbol)) Script_RemoveSymbol(c.zName);
    }
}
