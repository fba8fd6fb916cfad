// Directional light (the sun or the moon) and its time-of-day keyframes: the
// light interpolates its keyframes at the time of day of the camera being
// drawn and keeps a directional light of the render layer up to date.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/skydome.h"
#include "presentation/texture.h"
#include "world/dyncubeobj.h"

struct LightsourceDirlight;
struct QCamera;
struct World;

// Held on the world's manual list while its texture is loaded, so it begins
// with a world object's fields.
struct Dirlight {
    DynCubeObj tDynCubeObj;
    World* ptWorld;
    Real32x3 vDirection;  // unit vector toward the light, z up
    Real32x3 vFrontColour;
    Real32x3 vBackColour;
    LightsourceDirlight* ptLightsource;  // null while the render layer gives none
    SkyDomeLight tSun;  // the light as the sky dome shares it, while it has a record
    uint8_t isColored;
    uint8_t isAffectTerrain;
    uint8_t isAffectObjects;
    uint8_t isHardShadows;
    float fRadiosityIntensity;  // stored and saved; nothing reads it
    float fShadowIntensity;
    float fFirstKeyframeTime;  // hours
    float fLastKeyframeTime;
    float fCurrentTime;
    int32_t isRegistered;  // in the registry (a fourth Dirlight stays out)
    char zTextureName[32];
    Texture tTexture;
    int32_t isTextureLoaded;
    float fSunSize;  // screen units
};

struct DirlightKeyframe {
    QTask tQTask;
    float fBeta;   // elevation, radians
    float fGamma;  // azimuth, radians
    Real32x3 vDirection;  // from beta and gamma
    Real32x3 vFrontColour;
    Real32x3 vBackColour;
    float fTime;           // hours, as edited
    float fEffectiveTime;  // as of the last update; the only time the Dirlight reads
};

constexpr int32_t DIRLIGHT_MAX = 3;

void DirlightQTask_Open();
void DirlightQTask_Close();
QTaskType DirlightQTask_GetQTaskType();
QTaskType DirlightKeyframeQTask_GetQTaskType();

// Evaluates every registered Dirlight whose current time differs from t.
void DirlightQTask_SetTime(float t);
// Evaluates one Dirlight at its current time.
void DirlightQTask_Update(Dirlight* light);
// The viewport's call before it draws a camera: applies the camera's time of
// day and pushes every Dirlight to the render layer.
void DirlightQTask_DrawCallback(QCamera* camera);
int32_t DirlightQTask_GetNumDirlights();
// Null for an index out of range.
Dirlight* DirlightQTask_GetDirlight(int32_t index);
// The time of the keyframe updated last (null: none recorded).
const float* DirlightQTask_GetRequestedTime();

void* DirlightQTask_CreateHandler(QTask* task, void* context);
void* DirlightQTask_DeleteHandler(QTask* task);
void* DirlightQTask_UpdateInternalDataHandler(QTask* task, void* context);
void* DirlightQTask_EnterHandler(QTask* task, void* context);
void* DirlightQTask_GetParameterListHandler(QTask* task, void* context);
void* DirlightKeyframeQTask_CreateHandler(QTask* task, void* context);
void* DirlightKeyframeQTask_DeleteHandler(QTask* task);
void* DirlightKeyframeQTask_UpdateInternalDataHandler(QTask* task, void* context);
void* DirlightKeyframeQTask_GetParameterListHandler(QTask* task, void* context);
