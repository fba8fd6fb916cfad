#include "presentation/filter.h"

#include <initializer_list>

#include "presentation/rendermode.h"
#include "script/symbol.h"

namespace {

// The four device draws, then the five primitive types.
constexpr const char* Filter_azMethodName[] = {
    "DrawLineFilter", "DrawBandFilter",   "DrawHandiCamFilter", "DrawComputerFilter", "LineFilter",
    "WideScreenFilter", "BandFilter", "HandiCamFilter", "ComputerFilter"};
int32_t Filter_aeMethod[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

struct FilterConstant {
    const char* zName;
    int32_t nValue;
};
constexpr FilterConstant Filter_atConstant[] = {
    {"CAMERAFILTER_TYPE_NONE", CAMERAFILTER_TYPE_NONE},
    {"CAMERAFILTER_TYPE_LINE", CAMERAFILTER_TYPE_LINE},
    {"CAMERAFILTER_TYPE_BAND", CAMERAFILTER_TYPE_BAND},
    {"CAMERAFILTER_TYPE_BAND_UPDATE", CAMERAFILTER_TYPE_BAND_UPDATE},
    {"CAMERAFILTER_TYPE_HANDICAM", CAMERAFILTER_TYPE_HANDICAM},
};

// STAND-IN: records a call with its task and arguments; a New call answers a
// bare child task only when a test asks for one.
QTask* Record(FilterStandInCall call, QTask* task, std::initializer_list<float> arguments, bool isNew) {
    FilterStandInLog& log = Filter_tStandInLog;
    ++log.anCalls[call];
    log.aptTask[call] = task;
    int32_t i = 0;
    for (float a : arguments)
        if (i < FILTER_STANDIN_MAX_ARGUMENTS) log.aafArgument[call][i++] = a;
    if (!isNew || !log.isMakeTasks || !task) return nullptr;
    return QTask_NewFn(task, QTask_GetBaseQTaskType(), nullptr);
}

}  // namespace

// STAND-IN: the camera filters replace this log with their tasks.
FilterStandInLog Filter_tStandInLog = {};

// Creates the filters' method ids and primitive types and the filter
// constants. STAND-IN: the camera filters add their task types, handlers and
// draw slots here.
void Filter_Open() {
    RenderMode_NewMethods(Filter_azMethodName, Filter_aeMethod);
    for (const FilterConstant& c : Filter_atConstant) Script_RegisterConst(c.zName, c.nValue);
}
// STAND-IN: the camera filters add the rest of their shut-down here.
void Filter_Close() {
    for (const FilterConstant& c : Filter_atConstant) {
        Symbol* symbol = nullptr;
        if (Symbol_Find(c.zName, &symbol)) Script_RemoveSymbol(c.zName);
    }
    RenderMode_DeleteMethods(Filter_aeMethod);
}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void HandiCamFilter_SetCounterFont(const char* /*fontName*/, float /*xFactor*/, float /*yFactor*/, float /*xOffset*/,
                                   float /*yOffset*/) {}
void HandiCamFilter_SetBatterySprite(const char* /*spriteName*/, float /*xFactor*/, float /*yFactor*/,
                                     float /*xOffset*/, float /*yOffset*/) {}
void BandFilter_SetCameraFont(const char* /*fontName*/, float /*xFactor*/, float /*yFactor*/, float /*xOffset*/,
                              float /*yOffset*/) {}

// STAND-IN: the filter tasks replace these recorders.
QTask* LineFilter_New(QTask* viewport, float red, float green, float blue, float depth, int32_t mode) {
    return Record(FILTER_CALL_LINE_NEW, viewport, {red, green, blue, depth, static_cast<float>(mode)}, true);
}
void LineFilter_SetNoise(QTask* filter, float noise) { Record(FILTER_CALL_LINE_SET_NOISE, filter, {noise}, false); }
QTask* BandFilter_New(QTask* viewport, float depth, float red, float green, float blue, float bandSpeed,
                      float noiseInterval, float noise) {
    return Record(FILTER_CALL_BAND_NEW, viewport, {depth, red, green, blue, bandSpeed, noiseInterval, noise}, true);
}
void BandFilter_SetColor(QTask* filter, float red, float green, float blue) {
    Record(FILTER_CALL_BAND_SET_COLOR, filter, {red, green, blue}, false);
}
void BandFilter_UpdateCameraNr() { Record(FILTER_CALL_BAND_UPDATE_CAMERA_NR, nullptr, {}, false); }
QTask* HandiCamFilter_New(QTask* viewport, float red, float green, float blue, float depth) {
    return Record(FILTER_CALL_HANDICAM_NEW, viewport, {red, green, blue, depth}, true);
}
QTask* WideScreenFilter_New(QTask* viewport, float red, float green, float blue, float depth, float left, float top,
                            float right, float bottom, float barHeight) {
    return Record(FILTER_CALL_WIDESCREEN_NEW, viewport,
                  {red, green, blue, depth, left, top, right, bottom, barHeight}, true);
}
