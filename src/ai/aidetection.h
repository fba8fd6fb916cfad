// Visual detection engine.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// The argument of the detection line-of-sight filter: an object leaves its
// answer in the first byte, 1 when it blocks the sight, 0 when it does not.
struct AIDetectionLineOfSightFilter {
    uint8_t isBlocking;
    QTask* ptOwner;  // the object the detector belongs to
    QTask* ptLooker;
    QTask* ptTarget;
};

void AIDetection_Open();
void AIDetection_Close();
QTaskEvent AIDetection_GetLineOfSightQTaskEvent();

#include "foundation/real.h"

// What a detectable object tells the detection engine about itself.
struct AIDetectionInfo {
    uint32_t bTypeMask;
    Real64x3 vEye;
    Real64x3 vCentre;
    Real64x3 vFeet;
    int32_t eTeam;
    uint8_t isAlive;
    uint8_t isActive;
};
QTaskEvent AIDetection_GetGetDetectionInfoQTaskEvent();

struct QReference;

// STAND-IN: the engine's detection item (list links, the three sample points'
// flags, countdowns, first-seen tick, distance) replaces this pair.
struct AIDetectionListItem {
    QReference* ptTarget;  // weak
    uint8_t isFullVisible;
};

constexpr int32_t AIDETECTION_MAX_ITEMS = 192;

// STAND-IN: the engine's detector (flags, team, intervals, stagger slot, the
// two item lists over the item pool) replaces this list of sighted targets.
struct AIDetection {
    int32_t nItems;
    AIDetectionListItem atItem[AIDETECTION_MAX_ITEMS];
};

// Where a watcher looks from: its eye, its frame and one view cone.
struct AIDetectionEye {
    Real64x3 vPosition;
    Real32x9 mOrientation;
    double fAlpha;  // radians
    double fGamma;
    double fLength;  // world units
    uint8_t nFlags;
};

// The context of "AIDetection_eGetAIDetectionEvent": a watcher answers its
// detector and eye (left null by anything else).
struct AIDetectionRequest {
    AIDetection* ptDetection;
    AIDetectionEye* ptEye;
};
QTaskEvent AIDetection_GetGetAIDetectionEvent();

void AIDetection_InitDetection(AIDetection* detection, int32_t team, int32_t relations, uint32_t typeMask,
                               int32_t viewTicks, int32_t sightTicks);
void AIDetection_RunDetection(AIDetection* detection, AIDetectionEye* eye, QTask* owner, int32_t flag);
void AIDetection_ClearDetection(AIDetection* detection);
int32_t AIDetection_IsFullVisible(const AIDetectionListItem* item);
// STAND-IN: the detection pass fills the items; until it exists tests place
// them with this.
void AIDetection_StandInAddItem(AIDetection* detection, QTask* target, int32_t isFullVisible);
