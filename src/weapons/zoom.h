// Zoom and thermal sight: the fire type of scopes and binoculars. Its
// trigger toggles the owner's first-person view between normal and zoomed,
// and zoom requests step the magnification between two limits.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QReference;

struct Zoom {
    QTask tQTask;
    float fMinimumFOV;  // degrees
    float fMaximumFOV;  // degrees
    float fZoomStepFactor;
    int32_t eOverlayType;  // a task type; 512: none
    uint8_t isLoopSound;
    char zSound[32];
    float fStandBreathOffset;  // degrees
    float fCrouchBreathOffset;
    float fFlatBreathOffset;
    // Tangents of half the limits: the view's field-of-view values.
    float fMinimumTan;
    float fMaximumTan;
    int32_t eOverlayInUse;
    QReference* ptOverlayParameters;
};

void Zoom_Open();
void Zoom_Close();
QTaskType Zoom_GetQTaskType();
// The zoom's handlers, for the thermal sight built on it.
void* Zoom_FireHandler(QTask* task, void* context);
void* Zoom_CreateHandler(QTask* task, void* context);
void* Zoom_DeleteHandler(QTask* task);
