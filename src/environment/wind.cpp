/*
 * Models one current wind and a shared clock. Wind_ComputeWind mixes a constant, a main
 * oscillation and a clamped gust into two channel strengths at a phase; Wind_Init samples both
 * channels at the two ends of a strip along the wind direction; Wind_GetWindVector interpolates
 * linearly between those ends. The update handler must run before Wind_Init, since it sets the
 * direction's cosine and sine, the propagation speed and the second frequencies, and Wind_Init
 * must run before Wind_GetWindVector. Wind_Open registers the task type, its handlers and its
 * parameter list; Wind_Close releases them.
 */
#include "environment/wind.h"

#include <cmath>
#include <cstddef>

#include "level/level.h"
#include "level/parameterlist.h"
#include "world/dyncubeobj.h"

Wind* Wind_ptWindTask = nullptr;
float Wind_vTime = 0.0f;
Random Wind_tRandomState{};
float Wind_vX1 = 0.0f;
float Wind_avNearPoint[2] = {};
float Wind_avFarPoint[2] = {};

namespace {

// Each run event advances the wind clock by one thirtieth of a second.
constexpr float kTick = 1.0f / 30.0f;
// Propagation speed is an amplitude multiplied by this.
constexpr float kUnitsPer20Metres = 81920.0f;
// A fixed seed, so the drawn second frequencies repeat from run to run when draws happen in the
// same order.
constexpr int32_t kRandomSeed = 197145;
// Must match the number of entries in Wind_Open.
constexpr int32_t kParameters = 10;

struct WindModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};

// Module state holding the registered type and the parameter list; Wind_Open and Wind_Close reset
// it.
WindModule Wind_t;

Wind* AsWind(QTask* task) { return reinterpret_cast<Wind*>(task); }

float Sine(float angle) { return static_cast<float>(std::sin(static_cast<double>(angle))); }

// Both channels' strengths at the along-wind coordinate of the current wind.
void StrengthsAt(float along, float* out) {
    // The phase is the along-wind position divided by the propagation speed, plus the clock.
    // Example: speed 122880 and along 122880 read the wind one second ahead of the clock.
    Wind_ComputeWind(along / Wind_ptWindTask->fPropagationSpeed + Wind_vTime, out);
}

}  // namespace

// Without a current wind, both channels are 0. The gust is the mean of two sines scaled by the
// gust amplitude and clamped; channel 1 adds the plain main oscillation, and channel 0 adds one
// shifted by the phase. At phase 0, channel 1 is the constant plus a gust of 0 clamped into its
// limits.
void Wind_ComputeWind(float t, float* out) {
    const Wind* w = Wind_ptWindTask;
    if (!w) {
        out[0] = out[1] = 0.0f;
        return;
    }
    float gust = 0.5f * w->fGustAmplitude *
                 (Sine(REAL32_2PI * w->fGustFrequency * t) + Sine(REAL32_2PI * w->fGustFrequency2 * t));
    if (gust < w->fGustLowerClamp)
        gust = w->fGustLowerClamp;
    else if (gust > w->fGustUpperClamp)
        gust = w->fGustUpperClamp;
    const float main1 =
        w->fConstant + 0.5f * w->fMainAmplitude *
                           (Sine(REAL32_2PI * w->fMainFrequency * t) + Sine(REAL32_2PI * w->fMainFrequency2 * t));
    const float main0 = w->fConstant + 0.5f * w->fMainAmplitude *
                                           (Sine(REAL32_2PI * w->fMainFrequency * t + w->fPhaseShift) +
                                            Sine(REAL32_2PI * w->fMainFrequency * w->fMainFrequency2 * t));
    out[0] = gust + main0;
    out[1] = gust + main1;
}

// Projects (x, y) onto the wind direction and samples both channels at that coordinate minus and
// plus halfLength. The gradient is the difference over the full length: ends of 1.0 and 2.0 with
// half length 10 give 0.05 per unit.
void Wind_Init(const Real32x2* position, float halfLength) {
    Wind* w = Wind_ptWindTask;
    if (!w) return;
    const float s = position->x * w->fCos + position->y * w->fSin;
    const float nearEnd = s - halfLength, farEnd = s + halfLength;
    Wind_vX1 = nearEnd;
    StrengthsAt(nearEnd, Wind_avNearPoint);
    StrengthsAt(farEnd, Wind_avFarPoint);
    // A strip without length has no slope.
    for (int32_t c = 0; c < 2; ++c)
        w->afGradient[c] = halfLength > 0.0f ? (Wind_avFarPoint[c] - Wind_avNearPoint[c]) * 0.5f / halfLength : 0.0f;
}

void Wind_GetWindVector(const Real32x2* position, Real32x3* out, int32_t channel) {
    const Wind* w = Wind_ptWindTask;
    if (!w) {
        *out = Real32x3{0.0f, 0.0f, 0.0f};
        return;
    }
    // Any channel other than 1 reads channel 0.
    const int32_t c = channel == 1 ? 1 : 0;
    // Linear along the strip: at the near end, v equals the near strength, and positions beyond
    // either end extrapolate.
    const float v = (position->x * w->fCos + position->y * w->fSin - Wind_vX1) * w->afGradient[c] + Wind_avNearPoint[c];
    *out = Real32x3{v * w->fCos, v * w->fSin, 0.0f};
}

// ---- Handlers ----

void* Wind_CreateHandler(QTask* task, void*) {
    // Only the first wind becomes current and gets these defaults; a later one returns at once
    // with its fields untouched. fCos and fSin start at 0, so Wind_GetWindVector yields zero
    // vectors until the update handler runs.
    if (Wind_ptWindTask) return nullptr;
    Wind* w = AsWind(task);
    Wind_ptWindTask = w;
    w->isPreview = 0;
    w->fConstant = 0.0f;
    w->fMainAmplitude = 0.2f;
    w->fMainFrequency = 0.3f;
    w->fGustAmplitude = 1.5f;
    w->fGustFrequency = 0.1f;
    w->fGustLowerClamp = 0.0f;
    w->fGustUpperClamp = 1.0f;
    w->fPhaseShift = 0.2f;
    w->fPropagationSpeed = 1.0f;
    w->fDirection = 1.0f;
    w->fMainFrequency2 = w->fGustFrequency2 = 0.0f;
    w->afGradient[0] = w->afGradient[1] = 0.0f;
    w->fCos = w->fSin = 0.0f;
    return nullptr;
}

// Registration is handled the same way as creation.
void* Wind_RegisterHandler(QTask* task, void* context) { return Wind_CreateHandler(task, context); }

// Clears the current wind, whichever wind is deleted.
void* Wind_DeleteHandler(QTask*) {
    Wind_ptWindTask = nullptr;
    return nullptr;
}

void* Wind_RemoveHandler(QTask* task, void*) { return Wind_DeleteHandler(task); }

// Every wind task advances the shared clock, so two running winds add two ticks per step.
void* Wind_RunHandler(QTask*) {
    Wind_vTime += kTick;
    return nullptr;
}

// Propagation speed follows the gust amplitude, or else the main amplitude; with both at 0 the old
// speed stays, and a speed of 0 becomes 1 so StrengthsAt never divides by zero. Example: gust
// amplitude 1.5 gives 122880.
void* Wind_UpdateInternalDataHandler(QTask* task, void*) {
    Wind* w = AsWind(task);
    if (w->fGustAmplitude != 0.0f)
        w->fPropagationSpeed = w->fGustAmplitude * kUnitsPer20Metres;
    else if (w->fMainAmplitude != 0.0f)
        w->fPropagationSpeed = w->fMainAmplitude * kUnitsPer20Metres;
    if (w->fPropagationSpeed == 0.0f) w->fPropagationSpeed = 1.0f;
    // A zero second frequency is drawn as 0.4 to 0.8 times the first when the random value lies in
    // 0 to 1, and is kept afterwards because it is no longer 0.
    if (w->fMainFrequency2 == 0.0f)
        w->fMainFrequency2 = (0.4f + 0.4f * Random_GetRandomNumberReal32(&Wind_tRandomState)) * w->fMainFrequency;
    if (w->fGustFrequency2 == 0.0f)
        w->fGustFrequency2 = (0.4f + 0.4f * Random_GetRandomNumberReal32(&Wind_tRandomState)) * w->fGustFrequency;
    w->fCos = static_cast<float>(std::cos(static_cast<double>(w->fDirection)));
    w->fSin = Sine(w->fDirection);
    return nullptr;
}

// Writes the shared list through context, which must point at a ParameterList pointer.
void* Wind_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Wind_t.ptParameterList;
    return nullptr;
}

// ---- Module ----

QTaskType Wind_GetQTaskType() { return Wind_t.eType; }

// Registers the type and its handlers; parameter editing and saving are linked only when the
// parameter-list event exists. The random state is seeded last, before any update handler draws
// from it.
void Wind_Open() {
    WindModule& m = Wind_t;
    m = WindModule{};
    m.eType = QTask_NewQTaskType("Wind", sizeof(Wind), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Wind_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, Wind_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, Wind_RunHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, DynCubeObj_GetRegisterQTaskEvent(), Wind_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, DynCubeObj_GetRemoveQTaskEvent(), Wind_RemoveHandler);
    if (ParameterList_GetGetParameterListQTaskEvent() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                      Wind_UpdateInternalDataHandler);
        QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetGetParameterListQTaskEvent(),
                                      Wind_GetParameterListHandler);
        const int32_t r32 = Level_GetParameterTypeReal32();
        const struct {
            size_t nOffset;
            int32_t nType;
            const char* zLabel;
        } entries[kParameters] = {
            {offsetof(Wind, fMainFrequency), r32, "Main Frequency"},
            {offsetof(Wind, fGustFrequency), r32, "Gust Frequency"},
            {offsetof(Wind, fMainAmplitude), r32, "Main Amplitude"},
            {offsetof(Wind, fGustAmplitude), r32, "Gust Amplitude"},
            {offsetof(Wind, fConstant), r32, "Constant Strength"},
            {offsetof(Wind, fGustLowerClamp), r32, "Gust Lower Clamp"},
            {offsetof(Wind, fGustUpperClamp), r32, "Gust Upper Clamp"},
            {offsetof(Wind, fPhaseShift), r32, "Phase shift between morph channels"},
            {offsetof(Wind, fDirection), Level_GetParameterTypeAngle(), "Wind direction"},
            {offsetof(Wind, isPreview), Level_GetParameterTypebool8(), "Preview"},
        };
        ParameterList* list = ParameterList_New(kParameters);
        for (const auto& e : entries)
            list = ParameterList_AddParameter(list, static_cast<int32_t>(e.nOffset), e.nType, e.zLabel, 7, nullptr);
        m.ptParameterList = list;
        Level_SetQTaskTypeSaved(m.eType);
    }
    Random_InitState(&Wind_tRandomState);
    Random_RandomizeState(&Wind_tRandomState, kRandomSeed);
}

// Frees what Wind_Open made and forgets the current wind; the wind clock is not reset.
void Wind_Close() {
    WindModule& m = Wind_t;
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = WindModule{};
    Wind_ptWindTask = nullptr;
}
