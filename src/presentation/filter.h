// Camera filters.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QSprite;

void Filter_Open();
void Filter_Close();

void HandiCamFilter_SetCounterFont(const char* fontName, float xFactor, float yFactor, float xOffset, float yOffset);
void HandiCamFilter_SetBatterySprite(const char* spriteName, float xFactor, float yFactor, float xOffset,
                                     float yOffset);
void BandFilter_SetCameraFont(const char* fontName, float xFactor, float yFactor, float xOffset, float yOffset);

// The values of the script constants "CAMERAFILTER_TYPE_*".
constexpr int32_t CAMERAFILTER_TYPE_NONE = 0;
constexpr int32_t CAMERAFILTER_TYPE_LINE = 1;
constexpr int32_t CAMERAFILTER_TYPE_BAND = 2;
constexpr int32_t CAMERAFILTER_TYPE_BAND_UPDATE = 3;
constexpr int32_t CAMERAFILTER_TYPE_HANDICAM = 4;

// Filter tasks under a viewport; the colours are red, green, blue.
QTask* LineFilter_New(QTask* viewport, float red, float green, float blue, float depth, int32_t mode);
void LineFilter_SetNoise(QTask* filter, float noise);
QTask* BandFilter_New(QTask* viewport, float depth, float red, float green, float blue, float bandSpeed,
                      float noiseInterval, float noise);
void BandFilter_SetColor(QTask* filter, float red, float green, float blue);
void BandFilter_UpdateCameraNr();
QTask* HandiCamFilter_New(QTask* viewport, float red, float green, float blue, float depth);
// Bars of the bar height at the top and the bottom of the rectangle.
QTask* WideScreenFilter_New(QTask* viewport, float red, float green, float blue, float depth, float left, float top,
                            float right, float bottom, float barHeight);

// STAND-IN: what the filter calls received, for tests; the camera filters
// replace it with their tasks.
enum FilterStandInCall : int32_t {
    FILTER_CALL_LINE_NEW,
    FILTER_CALL_LINE_SET_NOISE,
    FILTER_CALL_BAND_NEW,
    FILTER_CALL_BAND_SET_COLOR,
    FILTER_CALL_BAND_UPDATE_CAMERA_NR,
    FILTER_CALL_HANDICAM_NEW,
    FILTER_CALL_WIDESCREEN_NEW,
    FILTER_CALL_COUNT
};
constexpr int32_t FILTER_STANDIN_MAX_ARGUMENTS = 9;
struct FilterStandInLog {
    int32_t anCalls[FILTER_CALL_COUNT];
    QTask* aptTask[FILTER_CALL_COUNT];  // the viewport or filter of the last call
    float aafArgument[FILTER_CALL_COUNT][FILTER_STANDIN_MAX_ARGUMENTS];  // of the last call, in order
    int32_t isMakeTasks;  // New answers a bare child task of the viewport instead of null
};
extern FilterStandInLog Filter_tStandInLog;
