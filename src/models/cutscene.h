// Cut-scenes: level objects that fly the game's camera along the camera keys
// placed under them, interpolating every camera quantity over neighbouring
// keys, and that publish their run, finished and tick values to level
// scripts and save games. An animation task may set their tick instead.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"

struct QCamera;

constexpr int32_t CUTSCENE_MAX_KEYS = 101;
constexpr float CUTSCENE_CAMERA_PRIORITY = 1000.0f;
constexpr float CUTSCENE_FILTER_DEPTH = 614.4f;
constexpr float CUTSCENE_WIDESCREEN_DEPTH = 409.6f;

// One entry of the key table built every tick.
struct CutSceneCamera {
    QTask* ptKey;
    float fStartTime;  // seconds
};

struct CutScene {
    QTask tQTask;  // the editor-object base adds no fields
    Real64x3 vPosition;  // editor placement only
    Real32x9 mOrientation;
    int8_t isRun;
    int8_t isFinished;
    uint8_t isSymbolsRegistered;
    uint8_t isKeysWarned;  // the key table overflowed once
    int32_t nTick;
    float fStartTime;
    float fTimeScale;
    float fViewportHeightFactor;
    float fFadeInTime;
    float fFadeOutTime;
    LevelExpression tRun;
    LevelExpression tReset;
    LevelExpression tTimeDelta;  // seconds per tick
    LevelExpression tStart;
    LevelExpression tStop;
    int32_t nCurrentKey;
    float fTimeOfDay;  // the keys' default
    Real64x3 vHeldLinkPosition;
    Real32x9 mHeldTargetOrientation;
    QReference* ptLineFilter;  // the filters, owned
    QReference* ptWideScreenFilter;
    QReference* ptBandFilter;
    QReference* ptHandiCamFilter;
    uint8_t isDrivenByAnimation;
    uint8_t wasRunning;
    int32_t nStopFrame;
    Real64x3 vLastCameraPosition;
    QCamera* ptCamera;  // the module's camera when the cut-scene was created
};

inline CutScene* CutScene_Get(QTask* task) { return reinterpret_cast<CutScene*>(task); }

void CutScene_Open();
void CutScene_Close();
QTaskType CutScene_GetQTaskType();

// Settings of the running game.
void CutScene_SetDefaultQCamera(QCamera* camera);
// Below 1 (or not a number) is refused with a warning.
void CutScene_SetFrequency(double ticksPerSecond);
void CutScene_SetDefaultQViewportQTask(QTask* viewport);
// Cleared by the flow at the start of every tick, raised by each cut-scene
// that runs in it.
void CutScene_SetRunning(int32_t flag);
int32_t CutScene_IsRunning();
QCamera* CutScene_GetQCamera(QTask* cutScene);

void* CutScene_CreateHandler(QTask* task, void* context);
void* CutScene_RunHandler(QTask* task);
void* CutScene_DeleteHandler(QTask* task);
void* CutScene_UpdateInternalDataHandler(QTask* task, void* context);
void* CutScene_GetParameterListHandler(QTask* task, void* context);
void* CutScene_GetSerializeParameterListHandler(QTask* task, void* context);
void* CutScene_RegisterScriptSymbolsHandler(QTask* task);
void* CutScene_RemoveScriptSymbolsHandler(QTask* task);
void* CutScene_RemoveHandler(QTask* task, void* context);
void* CutScene_UpdateAnimDataHandler(QTask* task, void* context);
void* CutScene_GetChannelDescriptionHandler(QTask* task, void* context);
void* CutScene_GetKeyframeSizeHandler(QTask* task, void* context);
void* CutScene_ReadChannelsHandler(QTask* task, void* context);
void* CutScene_SaveKeyframeHandler(QTask* task, void* context);
void* CutScene_RestoreKeyframeHandler(QTask* task, void* context);

// Positions the camera at the cut-scene's tick.
void CutScene_SetCamera(QTask* task);
// Appends the key and its sub-keys and later siblings, depth first, to the
// table; returns the running time after them. Keys past the table's capacity
// are left out.
float CutScene_RegisterCutSceneCamera(CutSceneCamera* table, int32_t* count, QTask* key, float runningTime,
                                      float timeScale);
// The entry at the index clamped into the table.
const CutSceneCamera* CutScene_GetCutSceneCamera(const CutSceneCamera* table, int32_t count, int32_t index);
// Rewrites the keys' angles so that consecutive keys differ by at most π.
void CutScene_AdjustAngles(const CutSceneCamera* table, int32_t count);
void CutScene_InterpolateCamera(QTask* task, const CutSceneCamera* k0, const CutSceneCamera* k1,
                                const CutSceneCamera* k2, const CutSceneCamera* k3, float time, float totalTime,
                                int32_t isKeyChanged);
// The Hermite segment from p1 at t1 to p2 at t2, its tangents from the
// neighbours p0 and p3 scaled by the durations of the segments they span.
double CutScene_InterpolateScalar(const double p[4], const double t[4], double time);
