// Camera filters: tasks under a viewport that overlay its picture with a
// camera look (scan lines, letter-box bars, tinted bands with a caption, a
// camcorder's time code and battery). The device draws are told by what they
// prepare; no device receives it here.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/random.h"
#include "presentation/primitive.h"
#include "presentation/qsprite.h"
#include "presentation/statictilemap.h"
#include "presentation/texture.h"

// The values of the script constants "CAMERAFILTER_TYPE_*".
constexpr int32_t CAMERAFILTER_TYPE_NONE = 0;
constexpr int32_t CAMERAFILTER_TYPE_LINE = 1;
constexpr int32_t CAMERAFILTER_TYPE_BAND = 2;
constexpr int32_t CAMERAFILTER_TYPE_BAND_UPDATE = 3;
constexpr int32_t CAMERAFILTER_TYPE_HANDICAM = 4;

constexpr int32_t FILTER_NAME_SIZE = 260;
constexpr int32_t FILTER_TEXT_SIZE = 32;
constexpr int32_t BANDFILTER_TEXTURE_SIZE = 16;  // pixels a side
constexpr uint32_t FILTER_TEXT_FLAGS = 0x40000;
constexpr uint32_t BANDFILTER_BLANK_FLAGS = 0x80000000u;
constexpr uint32_t HANDICAMFILTER_BATTERY_FLAGS = 0x10C0000;
constexpr float HANDICAMFILTER_FRAMES_PER_MS = 0.024f;
constexpr float HANDICAMFILTER_BLINK_PERIOD = 1.5f;  // seconds; hidden the first half

struct LineFilter {
    QTask tQTask;
    float fRed, fGreen, fBlue;  // 0..1
    float fDepth;
    float fNoise;
    int32_t nMode;  // kept, not read
};

struct WideScreenFilter {
    QTask tQTask;
    float fRed, fGreen, fBlue;  // handed to the bars unchanged (128 full intensity)
    float fDepth;
    float fWidth, fHeight, fX, fY;  // pixels
    float fBarHeight;
};

struct BandFilter {
    QTask tQTask;
    float fDepth;
    float fBurst;  // noise intensity of the current burst
    float fNoise;  // 0: a plain tint without caption or bands
    Texture tBandTexture;
    int32_t nPhase;  // 0..period
    int32_t nPeriod;
    int32_t nBurstCounter;
    int32_t nBurstPeriod;
    int32_t nCameraNumber;
    float fRed, fGreen, fBlue;  // 0..1
    QSprite* ptFont;  // null: no caption
    Text* ptCaption;
    char zCaption[FILTER_TEXT_SIZE];
};

struct HandiCamFilter {
    QTask tQTask;
    float fRed, fGreen, fBlue;
    float fDepth;
    QSprite* ptFont;  // null: no time code
    QSprite tBattery;
    int32_t isBattery;  // whether the battery set loaded
    float fBlink;  // seconds
    int32_t nLastTime;  // milliseconds
    Text* ptTimeCode;
    char zTimeCode[FILTER_TEXT_SIZE];
};

// The filters' primitive: its type and the filter task.
struct FilterPrimitive {
    Primitive tHeader;
    QTask* ptFilter;
};

// What the last device draw prepared: line vertices (0xAARRGGBB), the vertex
// batches a device would get, and the band rows.
struct FilterLineVertex {
    float fX, fY;
    uint32_t nColour;
};
constexpr int32_t FILTER_MAX_LINE_VERTICES = 16384;
constexpr int32_t BANDFILTER_ROWS = 20;
constexpr int32_t FILTER_MAX_BAND_ROWS = BANDFILTER_ROWS;
struct FilterDevicePrepared {
    int32_t nVertices;
    int32_t nBatches;
    int32_t nDropped;  // vertices past the buffer
    float fDepthFactor;
    int32_t nBandRows;
    float afBandRowY[FILTER_MAX_BAND_ROWS];
    FilterLineVertex atVertex[FILTER_MAX_LINE_VERTICES];
};
const FilterDevicePrepared* Filter_GetDevicePrepared();

extern Random Filter_tRandomState;
extern uint32_t BandFilter_anBandTexture[BANDFILTER_TEXTURE_SIZE * BANDFILTER_TEXTURE_SIZE];
extern int32_t BandFilter_nCameraNumber;
extern char BandFilter_zCameraFont[FILTER_NAME_SIZE];
extern float BandFilter_vXFactor, BandFilter_vYFactor, BandFilter_vXOffset, BandFilter_vYOffset;
extern char HandiCamFilter_zCounterFont[FILTER_NAME_SIZE];
extern int32_t HandiCamFilter_nCounterXOffset, HandiCamFilter_nCounterYOffset;
extern char HandiCamFilter_zBatterySprite[FILTER_NAME_SIZE];
extern int32_t HandiCamFilter_nBatteryXOffset, HandiCamFilter_nBatteryYOffset;
extern float HandiCamFilter_vCounterFrames;

void Filter_Open();
void Filter_Close();
// The millisecond clock the camcorder filters read (null: Timer_Read).
using Filter_ClockFn = int32_t (*)();
void Filter_SetClockFn(Filter_ClockFn fn);
// The render-mode method "DrawComputerFilter" (the map computer's screen
// filter; its argument points to the broken-screen flag); -1 before open.
int32_t Filter_GetDrawComputerFilterMethod();

QTask* LineFilter_New(QTask* parent, float red, float green, float blue, float depth, int32_t mode);
void LineFilter_SetNoise(QTask* filter, float noise);
// The rectangle in pixels, bars of the bar height at its top and bottom.
QTask* WideScreenFilter_New(QTask* parent, float red, float green, float blue, float depth, float x, float y,
                            float width, float height, float barHeight);
void WideScreenFilter_SetBorderSize(QTask* filter, float barHeight);
QTask* BandFilter_New(QTask* parent, float depth, float red, float green, float blue, float period,
                      float burstPeriod, float noise);
void BandFilter_SetColor(QTask* filter, float red, float green, float blue);
// The next band filter's camera number: 1..9, then 1 again.
void BandFilter_UpdateCameraNr();
void BandFilter_SetCameraFont(const char* fontName, float xFactor, float yFactor, float xOffset, float yOffset);
QTask* HandiCamFilter_New(QTask* parent, float red, float green, float blue, float depth);
void HandiCamFilter_SetCounterFont(const char* fontName, int32_t xOffset, int32_t yOffset);
void HandiCamFilter_SetBatterySprite(const char* spriteName, int32_t xOffset, int32_t yOffset);
// "00 : mm : ss : ff" of a time code in frames at 24 a second; the hour
// field is always 0.
void HandiCamFilter_FormatTimeCode(char* out, int32_t size, float frames);
// The battery's alpha at a blink time: 0 for the first half of each period.
float HandiCamFilter_GetBatteryAlpha(const HandiCamFilter* filter);

// Handlers and slots, linked at open.
void* LineFilter_RunHandler(QTask* task);
void* LineFilter_DeleteHandler(QTask* task);
void* LineFilter_DrawHandler(QTask* task);
void* WideScreenFilter_RunHandler(QTask* task);
void* WideScreenFilter_DrawHandler(QTask* task);
void* BandFilter_RunHandler(QTask* task);
void* BandFilter_DeleteHandler(QTask* task);
void* BandFilter_DrawHandler(QTask* task);
void* HandiCamFilter_RunHandler(QTask* task);
void* HandiCamFilter_DeleteHandler(QTask* task);
void* HandiCamFilter_DrawHandler(QTask* task);
void* LineFilter_DrawPrim(void* primitive);
void* WideScreenFilter_DrawPrim(void* primitive);
void* BandFilter_DrawPrim(void* primitive);
void* HandiCamFilter_DrawPrim(void* primitive);
void* ComputerFilter_DrawPrim(void* primitive);
void* LineFilter_D3DDraw(void* filter);
void* BandFilter_D3DDraw(void* filter);
void* HandiCamFilter_D3DDraw(void* filter);
void* ComputerFilter_D3DDraw(void* filter);
// No caller.
void LineFilter_GlideDraw(QTask* filter);
