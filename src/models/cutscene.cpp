/*
 * Drives a scripted camera through a chain of EditCamera keys that are children of a cut-scene
 * task. Each run tick, the Run, Reset, Time delta, Start and Stop expressions are evaluated. The
 * tick count nTick then advances, and CutScene_SetCamera converts it to seconds.
 * CutScene_SetCamera gathers the keys depth first into a table of start times and unwraps their
 * angles. It then interpolates position, angles, field of view, time of day, shake and noise
 * between four neighbouring keys, sets the shared QCamera, and creates or deletes viewport filter
 * tasks. When an animation drives the tick, only the camera is set. All cut-scenes share the
 * module state in CutScene_t, which CutScene_Open fills and CutScene_Close resets.
 */
#include "models/cutscene.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "foundation/hermite.h"
#include "foundation/ldebug.h"
#include "foundation/random.h"
#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/animtask.h"
#include "models/editcamera.h"
#include "models/mtp.h"
#include "presentation/display.h"
#include "presentation/filter.h"
#include "presentation/screen.h"
#include "script/symbol.h"
#include "world/dyncubeobj.h"
#include "world/qcamera.h"

namespace {

// State shared by every cut-scene: one type, one camera, one viewport reference and one random
// stream.
struct CutSceneModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
    QCamera* ptCamera = nullptr;
    // Converts seconds to ticks. CutScene_SetFrequency refuses values below 1.
    double fFrequency = 30.0;  // ticks per second
    QReference* ptViewport = nullptr;
    Random tRandom = {};
    // Set to 1 by any cut-scene whose Run is true on a tick. Only CutScene_SetRunning and
    // CutScene_Close clear it.
    int32_t isRunning = 0;
};
CutSceneModule CutScene_t;

constexpr const char* kTypeConstant = "TASKTYPE_CUTSCENE";
// The orientation every new cut-scene starts with.
const Real32x9 kIdentity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
// Angle differences beyond this many turns are brought near by a remainder
// first; nearer ones are unwrapped turn by turn.
constexpr double kUnwrapTurns = 64.0;

// An expression's value as a flag: truncated to 16 bits, low byte kept.
int8_t ExpressionByte(LevelExpression* expression, QTask* owner) {
    // A non-finite result reads as 0, so NaN never becomes a random flag.
    double value = Level_RunLevelExpression(expression, owner);
    if (!std::isfinite(value)) value = 0.0;
    // Example: a value of 300 keeps its low byte, 44. A value of 256 gives 0, so it reads as
    // false; -1 gives 0xFF, which is nonzero.
    return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint16_t>(Level_TruncateToInt16(value)) & 0xFFu));
}

void RunIfDefined(LevelExpression* expression, QTask* owner) {
    // The result is discarded; an undefined expression does nothing.
    if (Level_LevelExpressionDefined(expression)) Level_RunLevelExpression(expression, owner);
}

// Wrapping tick arithmetic: scripts may write any tick.
int32_t TickPlus(int32_t tick, int32_t n) {
    // The sum is done unsigned so it wraps instead of overflowing signed arithmetic; INT32_MAX
    // plus 1 becomes INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(tick) + static_cast<uint32_t>(n));
}

void HoldFilter(QReference** reference, QTask* filter) {
    // The previous filter in this slot is deleted first, so each slot holds at most one filter.
    QTask_DeleteQTaskAndQTaskRefSafe(reference);
    *reference = QTask_NewQTaskRef(filter);
}

void DeleteFilters(CutScene* c) {
    // These are all four filter slots a cut-scene owns.
    for (QReference** r : {&c->ptWideScreenFilter, &c->ptLineFilter, &c->ptBandFilter, &c->ptHandiCamFilter})
        QTask_DeleteQTaskAndQTaskRefSafe(r);
}

EditCamera* KeyOf(const CutSceneCamera* entry) { return EditCamera_Get(entry->ptKey); }

// An angle within half a turn of the previous key's; a non-finite one counts as 0.
float Unwrap(float angle, float previous) {
    // Example: previous 0 and angle 7.0 rad gives d = 7 > π, so one turn is subtracted, leaving
    // about 0.717.
    if (!std::isfinite(angle)) angle = 0.0f;
    const double before = static_cast<double>(previous);
    const double d = static_cast<double>(angle) - before;
    // For huge differences, the IEEE remainder brings d into [-π, π] in one step, so the loops
    // below need at most a turn or so.
    if (std::fabs(d) > kUnwrapTurns * REAL64_2PI)
        angle = static_cast<float>(before + std::remainder(d, REAL64_2PI));
    // Where the reals are too coarse for a turn to change them, the bound ends the walk.
    for (int32_t n = 0; n < 2 * kUnwrapTurns && static_cast<double>(angle) - before > REAL64_PI; ++n)
        angle -= REAL32_2PI;
    for (int32_t n = 0; n < 2 * kUnwrapTurns && static_cast<double>(angle) - before < -REAL64_PI; ++n)
        angle += REAL32_2PI;
    return angle;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

}  // namespace

// ---- Handlers ----

void* CutScene_CreateHandler(QTask* task, void*) {
    // Every field is reset here, because the handlers and the camera path read them before any
    // editor value is applied.
    CutScene* c = CutScene_Get(task);
    c->vPosition = Real64x3{0.0, 0.0, 0.0};
    c->mOrientation = kIdentity;
    c->isRun = c->isFinished = 0;
    c->isSymbolsRegistered = 0;
    c->isKeysWarned = 0;
    c->nTick = 0;
    c->fStartTime = 0.0f;
    c->fTimeScale = 1.0f;
    c->fViewportHeightFactor = 1.0f;
    c->fFadeInTime = c->fFadeOutTime = 0.0f;
    for (LevelExpression* e : {&c->tRun, &c->tReset, &c->tTimeDelta, &c->tStart, &c->tStop})
        Level_InitLevelExpression(e);
    // -1 means no key yet. CutScene_SetCamera compares the current key against this value to
    // detect key changes.
    c->nCurrentKey = -1;
    c->fTimeOfDay = 0.0f;
    c->vHeldLinkPosition = Real64x3{0.0, 0.0, 0.0};
    c->mHeldTargetOrientation = Real32x9{};
    c->ptLineFilter = c->ptWideScreenFilter = c->ptBandFilter = c->ptHandiCamFilter = nullptr;
    c->isDrivenByAnimation = 0;
    // Starting at 1 means that a cut-scene whose Run is false on its first tick runs its Stop
    // expression and records a stop frame. One whose Run is true on its first tick runs no Start.
    c->wasRunning = 1;
    c->nStopFrame = -1;
    c->vLastCameraPosition = Real64x3{0.0, 0.0, 0.0};
    // Copies the module camera at creation; CutScene_GetQCamera returns this copy, while camera
    // updates use the module pointer.
    c->ptCamera = CutScene_t.ptCamera;
    return nullptr;
}

void* CutScene_RunHandler(QTask* task) {
    // Child tasks run before this cut-scene's own expressions.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    CutScene* c = CutScene_Get(task);
    // With no Run expression, the cut-scene always runs.
    c->isRun = Level_LevelExpressionDefined(&c->tRun) ? ExpressionByte(&c->tRun, task) : 1;
    if (c->isRun) CutScene_t.isRunning = 1;
    // A nonzero Reset rewinds to tick 0 and clears isFinished, even while not running.
    if (Level_LevelExpressionDefined(&c->tReset) && ExpressionByte(&c->tReset, task) != 0) {
        c->nTick = 0;
        c->isFinished = 0;
    }
    // Records the frame on which Run turned off; filters are kept through that frame.
    if (c->wasRunning && !c->isRun) c->nStopFrame = Screen_GetFrameNumber();
    if (c->isRun) {
        c->isDrivenByAnimation = 0;
        // The camera is placed for the current tick before the tick advances.
        CutScene_SetCamera(task);
        if (Level_LevelExpressionDefined(&c->tTimeDelta)) {
            // Example: a delta of 0.5 seconds at 30 ticks per second adds 15 ticks.
            const double delta = Level_RunLevelExpression(&c->tTimeDelta, task) * CutScene_t.fFrequency;
            c->nTick = TickPlus(c->nTick, Level_TruncateToInt32(std::isfinite(delta) ? delta : 0.0));
            // Negative deltas may rewind, but never below tick 0.
            if (c->nTick < 0) c->nTick = 0;
        } else {
            c->nTick = TickPlus(c->nTick, 1);
        }
    }
    // On every non-running frame except the stop frame, all filters are deleted.
    if (!c->isRun && Screen_GetFrameNumber() != c->nStopFrame) DeleteFilters(c);
    // Start fires on the off-to-on edge and Stop on the on-to-off edge, each at most once per
    // edge.
    if (!c->wasRunning && c->isRun) RunIfDefined(&c->tStart, task);
    else if (c->wasRunning && !c->isRun) RunIfDefined(&c->tStop, task);
    c->wasRunning = c->isRun ? 1 : 0;
    return nullptr;
}

void* CutScene_DeleteHandler(QTask* task) {
    // Only tasks with a level ID of 0 or more ask the level to remove their script symbols.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    CutScene* c = CutScene_Get(task);
    for (LevelExpression* e : {&c->tRun, &c->tReset, &c->tTimeDelta, &c->tStart, &c->tStop})
        Level_DeinitLevelExpression(e);
    DeleteFilters(c);
    return nullptr;
}

void* CutScene_UpdateInternalDataHandler(QTask* task, void* context) {
    CutScene* c = CutScene_Get(task);
    // Negative fade times become 0, which turns that fade off in CutScene_InterpolateCamera.
    if (c->fFadeInTime < 0.0f) c->fFadeInTime = 0.0f;
    if (c->fFadeOutTime < 0.0f) c->fFadeOutTime = 0.0f;
    // Example: a start time of 2.5 seconds at 30 ticks per second gives tick 75. A non-finite
    // product gives tick 0.
    const double start = CutScene_t.fFrequency * static_cast<double>(c->fStartTime);
    c->nTick = Level_TruncateToInt32(std::isfinite(start) ? start : 0.0);
    // The context points to an int32 loading flag; a null context counts as not loading.
    const bool isLoading = context && *static_cast<const int32_t*>(context) != 0;
    if (!isLoading) QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    // The expressions are recompiled after every parameter update, so edits to them take effect.
    for (LevelExpression* e : {&c->tRun, &c->tReset, &c->tTimeDelta, &c->tStart, &c->tStop})
        Level_CompileLevelExpression(e, task);
    return nullptr;
}

void* CutScene_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = CutScene_t.ptParameterList;
    return nullptr;
}

void* CutScene_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = CutScene_t.ptSerializeList;
    return nullptr;
}

void* CutScene_RegisterScriptSymbolsHandler(QTask* task) {
    CutScene* c = CutScene_Get(task);
    // The guard keeps the three variables from being registered twice.
    if (c->isSymbolsRegistered) return nullptr;
    const bool run = Level_RegisterLevelScriptVariable(task, "isRun", LEVEL_VARIABLE_INT8, &c->isRun);
    const bool finished = Level_RegisterLevelScriptVariable(task, "isFinished", LEVEL_VARIABLE_INT8, &c->isFinished);
    const bool tick = Level_RegisterLevelScriptVariable(task, "nTick", LEVEL_VARIABLE_INT32, &c->nTick);
    // The symbols count as registered if any one registration succeeded; removal then removes all
    // three.
    c->isSymbolsRegistered = run || finished || tick;
    return nullptr;
}

void* CutScene_RemoveScriptSymbolsHandler(QTask* task) {
    CutScene* c = CutScene_Get(task);
    if (!c->isSymbolsRegistered) return nullptr;
    c->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isRun", &c->isRun);
    Level_RemoveLevelScriptVariable(task, "isFinished", &c->isFinished);
    Level_RemoveLevelScriptVariable(task, "nTick", &c->nTick);
    return nullptr;
}

// Deletes the filters and clears isRun, but leaves wasRunning unchanged.
void* CutScene_RemoveHandler(QTask* task, void*) {
    CutScene* c = CutScene_Get(task);
    DeleteFilters(c);
    c->isRun = 0;
    return nullptr;
}

void* CutScene_UpdateAnimDataHandler(QTask* task, void* context) {
    CutScene* c = CutScene_Get(task);
    // The animation sets the tick directly. isDrivenByAnimation then makes
    // CutScene_InterpolateCamera stop after setting the camera, leaving filters alone, until the
    // next running tick clears it.
    c->nTick = static_cast<const AnimDataUpdate*>(context)->nTick;
    c->isDrivenByAnimation = 1;
    CutScene_SetCamera(task);
    return nullptr;
}

void* CutScene_GetChannelDescriptionHandler(QTask*, void* context) {
    // A cut-scene offers no animation channels: no description, zero-size keyframes, and no-op
    // read, save and restore.
    static_cast<AnimChannelQuery*>(context)->ptDescription = nullptr;
    return nullptr;
}

void* CutScene_GetKeyframeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = 0;
    return nullptr;
}

void* CutScene_ReadChannelsHandler(QTask*, void*) { return nullptr; }
void* CutScene_SaveKeyframeHandler(QTask*, void*) { return nullptr; }
void* CutScene_RestoreKeyframeHandler(QTask*, void*) { return nullptr; }

// ---- The camera path ----

float CutScene_RegisterCutSceneCamera(CutSceneCamera* table, int32_t* count, QTask* key, float runningTime,
                                      float timeScale) {
    const QTaskType type = EditCamera_GetQTaskType();
    // A null key, or one that is not an EditCamera, adds nothing and returns runningTime
    // unchanged.
    if (!key || key->nType != type) return runningTime;
    // Depth first below the first key's parent: a key, its sub-keys, then
    // its later siblings.
    const QTask* const top = key->ptParent;
    // Example: key A (2 s) has sub-key B (1 s) and a later sibling C (3 s), with timeScale 1. The
    // table gets A at 0, B at 2 and C at 3, and the function returns 6. Walking stops at
    // CUTSCENE_MAX_KEYS.
    for (QTask* at = key; at && *count < CUTSCENE_MAX_KEYS;) {
        table[(*count)++] = CutSceneCamera{at, runningTime};
        runningTime += EditCamera_Get(at)->fDuration * timeScale;
        QTask* next = QTask_GetFirstChildOfType(at, type);
        for (QTask* up = at; !next && up && up != top; up = up->ptParent) next = QTask_GetNextSiblingOfType(up, type);
        at = next;
    }
    return runningTime;
}

const CutSceneCamera* CutScene_GetCutSceneCamera(const CutSceneCamera* table, int32_t count, int32_t index) {
    // Clamps the index, so -1 gives entry 0 and count gives count-1; count must be at least 1.
    return &table[index < 0 ? 0 : index >= count ? count - 1 : index];
}

// Writes the adjusted angles back into the key tasks themselves, each key against the already
// adjusted one before it. Splines then never swing the long way round.
void CutScene_AdjustAngles(const CutSceneCamera* table, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        EditCamera* key = KeyOf(&table[i]);
        float* angles[3] = {&key->fAlpha, &key->fBeta, &key->fGamma};
        if (i == 0) {
            for (float* a : angles)
                if (!std::isfinite(*a)) *a = 0.0f;
            continue;
        }
        const EditCamera* before = KeyOf(&table[i - 1]);
        const float previous[3] = {before->fAlpha, before->fBeta, before->fGamma};
        for (int32_t n = 0; n < 3; ++n) *angles[n] = Unwrap(*angles[n], previous[n]);
    }
}

double CutScene_InterpolateScalar(const double p[4], const double t[4], double time) {
    // The tangent is m1 = (p2−p0)·(t1−t0)/(t2−t0). Equal times give a zero tangent instead of a
    // division by zero.
    const double m1 = t[2] == t[0] ? 0.0 : (p[2] - p[0]) * 0.5 * (2.0 * (t[1] - t[0]) / (t[2] - t[0]));
    const double m2 = t[3] == t[1] ? 0.0 : (p[3] - p[1]) * 0.5 * (2.0 * (t[2] - t[1]) / (t[3] - t[1]));
    // s is the fraction of the way from t1 to t2. Example: times 1 and 3 with time 1.5 give s =
    // 0.25; a zero-length segment gives s = 0.
    const double s = t[2] == t[1] ? 0.0 : (time - t[1]) / (t[2] - t[1]);
    Hermite64 h;
    Hermite64_Init(&h, p[1], p[2], m1, m2);
    return Hermite64_Evaluate(&h, s);
}

// k1 to k2 is the segment being played; k0 and k3 only shape the tangents.
void CutScene_InterpolateCamera(QTask* task, const CutSceneCamera* k0, const CutSceneCamera* k1,
                                const CutSceneCamera* k2, const CutSceneCamera* k3, float time, float totalTime,
                                int32_t isKeyChanged) {
    CutScene* c = CutScene_Get(task);
    const CutSceneCamera* entry[4] = {k0, k1, k2, k3};
    const EditCamera* key[4];
    double times[4];
    for (int32_t j = 0; j < 4; ++j) {
        key[j] = KeyOf(entry[j]);
        times[j] = static_cast<double>(entry[j]->fStartTime);
    }
    const double t = static_cast<double>(time);
    auto scalar = [&](auto value) {
        const double p[4] = {value(key[0]), value(key[1]), value(key[2]), value(key[3])};
        return CutScene_InterpolateScalar(p, times, t);
    };
    auto real = [&](auto value) { return static_cast<float>(scalar(value)); };
    // A key with a negative time of day uses the cut-scene's own Time of day value instead.
    const double defaultTime = static_cast<double>(c->fTimeOfDay);

    Real64x3 position = {scalar([](const EditCamera* k) { return k->vPosition.x; }),
                         scalar([](const EditCamera* k) { return k->vPosition.y; }),
                         scalar([](const EditCamera* k) { return k->vPosition.z; })};
    const float alpha = real([](const EditCamera* k) { return static_cast<double>(k->fAlpha); });
    const float beta = real([](const EditCamera* k) { return static_cast<double>(k->fBeta); });
    const float gamma = real([](const EditCamera* k) { return static_cast<double>(k->fGamma); });
    const float fov = real([](const EditCamera* k) { return static_cast<double>(k->fFOV); });
    const float timeOfDay = real([defaultTime](const EditCamera* k) {
        return k->fTimeOfDay < 0.0f ? defaultTime : static_cast<double>(k->fTimeOfDay);
    });
    const float shake = real([](const EditCamera* k) { return static_cast<double>(k->fShake); });
    const float noise = real([](const EditCamera* k) { return static_cast<double>(k->fNoise); });

    // The filter colour runs linearly over the segment; under a noiseless
    // band filter it arrives half a second early.
    const EditCamera* from = key[1];
    Real32x3 colour = from->vFilterColour;
    const float span = k2->fStartTime - k1->fStartTime;
    // With a zero-length segment, the colour stays key 1's colour.
    if (span != 0.0f) {
        float w = (time - k1->fStartTime) / span;
        if (QReference_GetQTask(c->ptBandFilter) && noise == 0.0f)
            w = Clamp01(span > 0.5f ? (time - k1->fStartTime) / (span - 0.5f) : 1.0f);
        const Real32x3& to = key[2]->vFilterColour;
        colour = {from->vFilterColour.x + (to.x - from->vFilterColour.x) * w,
                  from->vFilterColour.y + (to.y - from->vFilterColour.y) * w,
                  from->vFilterColour.z + (to.z - from->vFilterColour.z) * w};
    }

    Real32x9 orientation;
    Real32x9_Create(&orientation, alpha, beta, gamma);
    // On a key change, or when the key asks for updates, the position is placed relative to the
    // linked object and held. On other ticks, the held position replaces the spline position.
    if (from->nLinkID >= 0) {
        if (isKeyChanged || from->isUpdateLink) {
            EditCamera_TransformRelativeToLinkQTask(&position, &orientation, &from->vLinkPosition,
                                                    &from->mLinkOrientation, from->nLinkID);
            c->vHeldLinkPosition = position;
        } else {
            position = c->vHeldLinkPosition;
        }
    }
    // On a key change, or when the key asks for updates, the target is followed and the
    // orientation held. Otherwise the held orientation replaces the spline orientation.
    if (from->nTargetID >= 0) {
        if (isKeyChanged || from->isUpdateTarget) {
            EditCamera_FollowTarget(&position, &orientation, from->nTargetID);
            c->mHeldTargetOrientation = orientation;
        } else {
            orientation = c->mHeldTargetOrientation;
        }
    }

    float fadeIn = 1.0f;
    float fadeOut = 1.0f;
    // Example: a 2-second fade-in at time 0.5 gives 0.25. A 2-second fade-out with total 10 at
    // time 9 gives 0.5. The smaller of the two wins.
    if (c->fFadeInTime != 0.0f && c->fFadeInTime > time) fadeIn = time / c->fFadeInTime;
    if (c->fFadeOutTime != 0.0f && c->fFadeOutTime > totalTime - time)
        fadeOut = (totalTime - time) / c->fFadeOutTime;
    const float fade = Clamp01(fadeIn < fadeOut ? fadeIn : fadeOut);

    // Shake draws its six numbers every tick, shaken or not.
    Random* random = &CutScene_t.tRandom;
    for (double* axis : {&position.x, &position.y, &position.z})
        *axis += static_cast<double>((0.5f - Random_GetRandomNumberReal32(random)) * shake * 4096.0f);
    const float r4 = Random_GetRandomNumberReal32(random);
    const float r5 = Random_GetRandomNumberReal32(random);
    const float r6 = Random_GetRandomNumberReal32(random);
    constexpr float kTurn = 0.17f;
    Real32x9 turn;
    Real32x9_Create(&turn, (0.5f - r6) * shake * REAL32_PI * kTurn, (0.5f - r5) * shake * REAL32_PI * kTurn,
                    (0.5f - r4) * shake * REAL32_PI * kTurn);
    // The shake turn is applied after the link and target handling, so it also shakes held views.
    Real32x9_Multiply(&orientation, &orientation, &turn);

    // The height blends from 1 at fade 0 to the full factor at fade 1. Example: factor 0.75 at
    // fade 0.5 gives 0.875.
    const float height = c->fViewportHeightFactor * fade + (1.0f - fade);

    Real32x3 velocity = {0.0f, 0.0f, 0.0f};
    // On tick 0 the velocity is zero; otherwise it is the change in position since the last call.
    if (c->nTick != 0)
        velocity = {static_cast<float>(position.x - c->vLastCameraPosition.x),
                    static_cast<float>(position.y - c->vLastCameraPosition.y),
                    static_cast<float>(position.z - c->vLastCameraPosition.z)};
    c->vLastCameraPosition = position;

    if (CutScene_t.ptCamera)
        QCamera_Set(CutScene_t.ptCamera, &position, &velocity, &orientation, fov, 1.0f, CUTSCENE_CAMERA_PRIORITY,
                    nullptr, timeOfDay, 0);
    // When an animation drives the cut-scene, the viewport filters are left as they are.
    if (c->isDrivenByAnimation) return;

    QTask* viewport = QReference_GetQTask(CutScene_t.ptViewport);
    // Filters are rebuilt only on a key change with a viewport. The line, band and handicam
    // filters are each deleted, then recreated if the new key's filter type calls for them.
    if (viewport && isKeyChanged) {
        const int32_t filter = from->nFilter;
        const Real32x3& own = from->vFilterColour;
        QTask_DeleteQTaskAndQTaskRefSafe(&c->ptLineFilter);
        if (filter == CAMERAFILTER_TYPE_LINE)
            HoldFilter(&c->ptLineFilter, LineFilter_New(viewport, own.x, own.y, own.z, CUTSCENE_FILTER_DEPTH, 1));
        if (filter == CAMERAFILTER_TYPE_BAND_UPDATE) BandFilter_UpdateCameraNr();
        QTask_DeleteQTaskAndQTaskRefSafe(&c->ptBandFilter);
        if (filter == CAMERAFILTER_TYPE_BAND || filter == CAMERAFILTER_TYPE_BAND_UPDATE)
            HoldFilter(&c->ptBandFilter,
                       BandFilter_New(viewport, CUTSCENE_FILTER_DEPTH, own.x, own.y, own.z, 60.0f, 90.0f, noise));
        QTask_DeleteQTaskAndQTaskRefSafe(&c->ptHandiCamFilter);
        if (filter == CAMERAFILTER_TYPE_HANDICAM)
            HoldFilter(&c->ptHandiCamFilter, HandiCamFilter_New(viewport, own.x, own.y, own.z, CUTSCENE_FILTER_DEPTH));
    }
    // While they exist, the band colour and line noise follow the interpolated values on every
    // tick.
    if (QTask* band = QReference_GetQTask(c->ptBandFilter)) BandFilter_SetColor(band, colour.x, colour.y, colour.z);
    if (QTask* line = QReference_GetQTask(c->ptLineFilter)) LineFilter_SetNoise(line, noise);
    // The widescreen filter exists while the height differs from 1. It is sized once, at creation,
    // so later height changes do not resize it.
    if (viewport && height != 1.0f) {
        if (!QReference_GetQTask(c->ptWideScreenFilter)) {
            const DisplayMode* mode = Display_GetActiveMode();
            const float width = static_cast<float>(mode->nWidth) + 1.0f;
            const float tall = static_cast<float>(mode->nHeight) + 1.0f;
            HoldFilter(&c->ptWideScreenFilter,
                       WideScreenFilter_New(viewport, 0.0f, 0.0f, 0.0f, CUTSCENE_WIDESCREEN_DEPTH, 0.0f, 0.0f, width,
                                            tall, (1.0f - height) * tall / 2.0f + 1.0f));
        }
    } else {
        QTask_DeleteQTaskAndQTaskRefSafe(&c->ptWideScreenFilter);
    }
}

void CutScene_SetCamera(QTask* task) {
    CutScene* c = CutScene_Get(task);
    // Example: 75 ticks at 30 ticks per second gives 2.5 seconds.
    const float time = static_cast<float>(static_cast<double>(c->nTick) / CutScene_t.fFrequency);
    QTask* first = QTask_GetFirstChildOfType(task, EditCamera_GetQTaskType());
    if (!first) return;
    // The table is rebuilt on every call, so added or moved keys take effect on the next tick.
    CutSceneCamera table[CUTSCENE_MAX_KEYS];
    int32_t count = 0;
    const float total = CutScene_RegisterCutSceneCamera(table, &count, first, 0.0f, c->fTimeScale);
    if (count == 0) return;
    // Warns once per cut-scene, and only when the table filled up before reaching the last key.
    if (count == CUTSCENE_MAX_KEYS && !c->isKeysWarned && EditCamera_GetLastQTask(first, 0) != table[count - 1].ptKey) {
        c->isKeysWarned = 1;
        char name[LEVEL_UNIQUE_NAME_SIZE];
        LDebug_Warning("Cut-scene %s has more than %d camera keys; the later ones are left out.",
                       Level_GetUniqueQTaskNameFromTask(name, task), CUTSCENE_MAX_KEYS);
    }
    CutScene_AdjustAngles(table, count);

    int32_t current = -1;
    // The current key is the last one starting at or before time; a time before the first key
    // leaves it at -1.
    for (int32_t i = 0; i < count && table[i].fStartTime <= time; ++i) current = i;
    // Past the end, isFinished is set and the tick is pinned to the end time. Because nCurrentKey
    // is reset here, each such call reports a key change.
    if (time > total) {
        c->isFinished = 1;
        const double end = CutScene_t.fFrequency * static_cast<double>(total);
        c->nTick = Level_TruncateToInt32(std::isfinite(end) ? end : 0.0);
        c->nCurrentKey = -1;
    }
    int32_t isKeyChanged = 0;
    if (current != c->nCurrentKey) {
        c->nCurrentKey = current;
        isKeyChanged = 1;
    }
    // At the ends the neighbours repeat: with current 0, both k0 and k1 are key 0.
    const CutSceneCamera* k0 = CutScene_GetCutSceneCamera(table, count, current - 1);
    const CutSceneCamera* k1 = CutScene_GetCutSceneCamera(table, count, current);
    const CutSceneCamera* k2 = CutScene_GetCutSceneCamera(table, count, current + 1);
    const CutSceneCamera* k3 = CutScene_GetCutSceneCamera(table, count, current + 2);
    // Without "Smooth to next" a key holds its view and cuts to the next.
    if (!KeyOf(k0)->isSmoothToNext) k0 = k1;
    if (!KeyOf(k1)->isSmoothToNext) k2 = k1;
    if (!KeyOf(k2)->isSmoothToNext) k3 = k2;
    CutScene_InterpolateCamera(task, k0, k1, k2, k3, time, total, isKeyChanged);
}

// ---- Module ----

void CutScene_SetDefaultQCamera(QCamera* camera) { CutScene_t.ptCamera = camera; }

void CutScene_SetFrequency(double ticksPerSecond) {
    // The frequency must be finite and at least 1 tick per second; NaN fails the first test.
    if (!(ticksPerSecond >= 1.0) || !std::isfinite(ticksPerSecond)) {
        LDebug_Warning("CutScene_SetFrequency: %g ticks per second refused.", ticksPerSecond);
        return;
    }
    CutScene_t.fFrequency = ticksPerSecond;
}

void CutScene_SetDefaultQViewportQTask(QTask* viewport) {
    // Replaces the held reference to the module viewport.
    if (CutScene_t.ptViewport) QTask_DeleteQTaskRef(CutScene_t.ptViewport);
    CutScene_t.ptViewport = QTask_NewQTaskRef(viewport);
}

void CutScene_SetRunning(int32_t flag) { CutScene_t.isRunning = flag; }
int32_t CutScene_IsRunning() { return CutScene_t.isRunning; }
QCamera* CutScene_GetQCamera(QTask* cutScene) { return CutScene_Get(cutScene)->ptCamera; }
QTaskType CutScene_GetQTaskType() { return CutScene_t.eQTaskType; }

void CutScene_Open() {
    CutSceneModule& m = CutScene_t;
    MTP_GetLODVirModel("1721_01_1");  // the editor's model of a cut-scene
    const QTaskType type = m.eQTaskType =
        QTask_NewQTaskType("CutScene", sizeof(CutScene), EditorRigidObj_GetQTaskType(), 0);
    // Cut-scene tasks are saved with the level.
    Level_SetQTaskTypeSaved(type);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, CutScene_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, CutScene_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, CutScene_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(),
                                  CutScene_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  CutScene_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           CutScene_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           CutScene_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetUpdateAnimDataQTaskEvent(), CutScene_UpdateAnimDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetChannelDescriptionQTaskEvent(),
                                  CutScene_GetChannelDescriptionHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetKeyframeSizeQTaskEvent(), CutScene_GetKeyframeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetReadChannelsQTaskEvent(), CutScene_ReadChannelsHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetRestoreKeyframeQTaskEvent(), CutScene_RestoreKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetSaveKeyframeQTaskEvent(), CutScene_SaveKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRemoveQTaskEvent(), CutScene_RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetGetSerializeParameterList(),
                                  CutScene_GetSerializeParameterListHandler);

    const int32_t real = Level_GetParameterTypeReal32();
    const int32_t text = Level_GetParameterTypeVarString();
    // Each AddParameter call may return a new list, so every result is reassigned; the editor list
    // ends with 13 entries.
    ParameterList* list = ParameterList_New(13);
    list = ParameterList_AddParameter(list, offsetof(CutScene, vPosition), Level_GetParameterTypeObjectPos(),
                                      "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(CutScene, mOrientation), Level_GetParameterTypeReal32x9(),
                                      "Orientation", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(CutScene, tRun), text, "Run", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(CutScene, tReset), text, "Reset", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(CutScene, tTimeDelta), text, "Time delta (seconds)", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(CutScene, fStartTime), real, "Start time (seconds)", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(CutScene, fTimeScale), real, "Time scale", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(CutScene, fViewportHeightFactor), real,
                                      "Viewport height factor", 7, nullptr);
    // The editor limits fade times to 0 to 20 seconds; CutScene_UpdateInternalDataHandler also
    // clamps negatives.
    list = ParameterList_AddParameterMinMax(list, offsetof(CutScene, fFadeInTime), real,
                                            "Viewport height factor fade in time", 7, 0.0, 20.0);
    list = ParameterList_AddParameterMinMax(list, offsetof(CutScene, fFadeOutTime), real,
                                            "Viewport height factor fade out time", 7, 0.0, 20.0);
    list = ParameterList_AddParameterMinMax(list, offsetof(CutScene, fTimeOfDay), real, "Time of day", 7, 0.0, 20.0);
    list = ParameterList_AddParameter(list, offsetof(CutScene, tStart), text, "Start expression", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(CutScene, tStop), text, "Stop expression", 7, nullptr);

    ParameterList* save = ParameterList_New(3);
    save = ParameterList_AddParameter(save, offsetof(CutScene, isRun), Level_GetParameterTypebool8(), "isRun", 7,
                                      nullptr);
    save = ParameterList_AddParameter(save, offsetof(CutScene, isFinished), Level_GetParameterTypebool8(),
                                      "isFinished", 7, nullptr);
    m.ptSerializeList =
        ParameterList_AddParameter(save, offsetof(CutScene, nTick), Level_GetParameterTypeint32(), "nTick", 7, nullptr);
    Script_RegisterConst(kTypeConstant, type);
    // One random state serves all cut-scenes, for camera shake.
    Random_InitState(&m.tRandom);
}

void CutScene_Close() {
    CutSceneModule& m = CutScene_t;
    Symbol* symbol = nullptr;
    // The script constant is removed only if it is still found.
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    ParameterList_Delete(m.ptParameterList);
    ParameterList_Delete(m.ptSerializeList);
    if (m.ptViewport) QTask_DeleteQTaskRef(m.ptViewport);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    // Resets every module field to its default, including the 30-tick frequency and a null camera.
    m = CutSceneModule{};
}
