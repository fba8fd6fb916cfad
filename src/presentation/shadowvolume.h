// Shadow volumes.
#pragma once
#include "foundation/qtask.h"
#include "foundation/real.h"

struct World;

// The request of "GetShadowInfo".
struct ShadowInfo {
    float vNearLength;
    float vExtrudeLength;  // written by the answer when isRecompute is set
    int32_t isRecompute;
    int32_t isCast;
    QTask* ptOwner;  // written by the answer
};

void ShadowVolume_Open();
void ShadowVolume_Close();
// Ends the batch of shadow volumes queued since the last flush.
void ShadowVolume_Flush();

// The request clamped to 12288..81920; no obstacle is found without a world.
float ShadowVolume_CalcExtrudeLength(World* world, const Real64x3* position, float length);
// What protects a building's model from its own shadow volumes.
struct ShadowVolumeProtect {
    void* pData;
};
struct LODVirModel;
void ShadowVolume_InitProtectMesh(ShadowVolumeProtect* protect, LODVirModel* model, const Real64x3* position,
                                  const Real32x9* orientation);
void ShadowVolume_DeInitProtectMesh(ShadowVolumeProtect* protect);
void ShadowVolume_ProtectModel(QTask* object);
QTaskEvent ShadowVolume_GetGetShadowInfoQTaskEvent();

// Shadow volumes are not supported here: 0. Switching them on then does
// nothing; the intensity is kept.
int32_t ShadowVolume_IsSupported();
void ShadowVolume_EnableShadowVolumes(int32_t on, float intensity);
int32_t ShadowVolume_IsEnabled();
float ShadowVolume_GetIntensity();
