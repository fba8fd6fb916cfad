// Time-of-day global light: a GlobalLight with GlobalLightKeyframe children,
// each giving for one time the ambient and fog of five object categories
// (terrain and object categories 1 to 4) and the sky and water colours. The
// light blends the two keyframes around the requested time and hands the
// result to the renderer before each viewport is drawn.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/texture.h"

struct QCamera;
struct World;

constexpr int32_t GLOBALLIGHT_CATEGORIES = 5;
// Fog densities as edited, scaled for the renderer.
constexpr float GLOBALLIGHT_FOG_DENSITY_SCALE = 0.0005f;

// The light values of a category: ambient colour, fog colour, fog density.
struct GlobalLightValues {
    Real32x3 vAmbient;
    Real32x3 vFogColour;
    float fFogDensity;
};

struct GlobalLightCategory {
    GlobalLightValues tLight;
    float aafColourMatrix[3][3];  // carried, read by nothing
};

struct GlobalLightKeyframeCategory {
    GlobalLightValues tLight;
    float aafColourScale[3][3];  // carried, read by nothing
    int32_t nLink;  // 0..4: take that category's light values; else none
};

// The sky colour, the water ambient and the water colour.
struct GlobalLightSkyWater {
    Real32x3 vSky;
    Real32x3 vWaterAmbient;
    Real32x3 vWater;
};

struct GlobalLight {
    QTask tQTask;
    World* ptWorld;  // whose terrain lighting is refreshed; may be null
    GlobalLightSkyWater tSkyWater;  // current blend
    float fRadiosityIntensity;
    float fRadiosityGamma;
    float fRadiosityFadeout;
    float fRadiositySoftness;
    GlobalLightCategory atCategory[GLOBALLIGHT_CATEGORIES];  // current blend
    float fEarliestTime;
    float fLatestTime;
    float fCurrentTime;  // of the present blend
    TextureFilterContext tTextureFilter;  // applied when textures are (re)loaded
    uint8_t isTerrainShadows;
    uint8_t isResetTextureFilter;  // push buttons
    uint8_t isUpdateTextures;
};

struct GlobalLightKeyframe {
    QTask tQTask;
    GlobalLightSkyWater tSkyWater;
    float fTime;
    float fTimeCopy;  // made at each update; the only time the light reads
    GlobalLightKeyframeCategory atCategory[GLOBALLIGHT_CATEGORIES];
    uint8_t isLinkAll;  // push button
};

void GlobalLightQTask_Open();
void GlobalLightQTask_Close();
QTaskType GlobalLightQTask_GetQTaskType();
QTaskType GlobalLightKeyframeQTask_GetQTaskType();

// The last GlobalLight created, or null (deleting any clears it).
GlobalLight* GlobalLightQTask_GetGlobalLight();
// Re-blends the current light when the time differs from its current time.
void GlobalLightQTask_SetTime(float t);
// Re-blends the light at its current time.
void GlobalLightQTask_Update(GlobalLight* light);
// The requested time: 0, as nothing requests one (a keyframe's update does not).
float GlobalLightQTask_GetRequestedTime();
// The viewport's call before it draws a camera.
void GlobalLightQTask_DrawCallback(QCamera* camera);

void* GlobalLightQTask_CreateHandler(QTask* task, void* context);
void* GlobalLightQTask_UpdateInternalDataHandler(QTask* task, void* context);
void* GlobalLightKeyframeQTask_CreateHandler(QTask* task, void* context);
void* GlobalLightKeyframeQTask_UpdateInternalDataHandler(QTask* task, void* context);
