#include "presentation/shadowvolume.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ShadowVolume_Open() {}
void ShadowVolume_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
float ShadowVolume_CalcExtrudeLength(World* /*world*/, const Real64x3* /*position*/, float length) {
    return length < 12288.0f ? 12288.0f : (length > 81920.0f ? 81920.0f : length);
}
void ShadowVolume_InitProtectMesh(ShadowVolumeProtect* protect, LODVirModel* /*model*/, const Real64x3* /*position*/,
                                  const Real32x9* /*orientation*/) {
    protect->pData = nullptr;
}
void ShadowVolume_DeInitProtectMesh(ShadowVolumeProtect* protect) { protect->pData = nullptr; }
void ShadowVolume_ProtectModel(QTask* /*object*/) {}
QTaskEvent ShadowVolume_GetGetShadowInfoQTaskEvent() { return QTASK_EVENT_NULL; }

// STAND-IN: the shadow volumes' batch end replaces this; no volume is queued yet.
void ShadowVolume_Flush() {}

namespace {
struct ShadowVolumeSwitch {
    int32_t isEnabled = 0;
    float fIntensity = 0.0f;
};
ShadowVolumeSwitch ShadowVolume_tSwitch;
}  // namespace

// STAND-IN: the shadow volumes' own state replaces this switch.
int32_t ShadowVolume_IsSupported() { return 0; }
// STAND-IN: see ShadowVolume_IsSupported.
void ShadowVolume_EnableShadowVolumes(int32_t on, float intensity) {
    if (ShadowVolume_IsSupported()) ShadowVolume_tSwitch.isEnabled = on;
    ShadowVolume_tSwitch.fIntensity = intensity;
}
// STAND-IN: see ShadowVolume_IsSupported.
int32_t ShadowVolume_IsEnabled() { return ShadowVolume_tSwitch.isEnabled; }
// STAND-IN: see ShadowVolume_IsSupported.
float ShadowVolume_GetIntensity() { return ShadowVolume_tSwitch.fIntensity; }
