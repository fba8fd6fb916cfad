// Visual detection engine: registered targets, and detectors that watch them
// through two view cones with staggered line-of-sight tests.
#pragma once
#include <cstdint>

#include "foundation/node.h"
#include "foundation/qtask.h"
#include "foundation/real.h"

struct QReference;
struct QTaskList;

constexpr int32_t AIDETECTION_MAX_TARGETS = 192;
constexpr int32_t AIDETECTION_MAX_ITEMS = 192;
constexpr int32_t AIDETECTION_MASK_SLOTS = 32;
constexpr int32_t AIDETECTION_SAMPLE_POINTS = 3;
// Transparency left along a blocked line from which a point still counts as seen.
constexpr float AIDETECTION_MIN_TRANSPARENCY = 0.5f;

// Detector flags.
constexpr uint32_t AIDETECTION_FLAG_IGNORE_VISIBILITY = 1u << 0;  // the targets' visibility factor is not applied
constexpr uint32_t AIDETECTION_FLAG_EVERY_PASS = 1u << 1;  // cones and sight tested on every pass

// Relation flags: which targets a detector accepts.
constexpr int32_t AIDETECTION_RELATION_SAME_ACTIVE = 1 << 0;
constexpr int32_t AIDETECTION_RELATION_SAME_INACTIVE = 1 << 1;
constexpr int32_t AIDETECTION_RELATION_OTHER_ACTIVE = 1 << 2;
constexpr int32_t AIDETECTION_RELATION_OTHER_INACTIVE = 1 << 3;

// The argument of the detection line-of-sight filter: an object leaves its
// answer in the first byte, 1 when it blocks the sight, 0 when it does not.
struct AIDetectionLineOfSightFilter {
    uint8_t isBlocking;
    QTask* ptOwner;  // the object the detector belongs to
    QTask* ptLooker;
    QTask* ptTarget;
};

// What a detectable object tells the detection engine about itself. The three
// sample points follow each other, in the order the pass tests them.
struct AIDetectionInfo {
    uint32_t bTypeMask;
    Real64x3 vEye;
    Real64x3 vCentre;
    Real64x3 vFeet;
    int32_t eTeam;
    uint8_t isAlive;  // active: humans are while alive
    uint8_t isActive;  // detectable at all
};

// An empty answer, field by field: a block clear of the whole record is
// slower than the few stores, and the answer is asked for per target.
inline void AIDetectionInfo_Clear(AIDetectionInfo* info) {
    info->bTypeMask = 0;
    info->vEye = info->vCentre = info->vFeet = Real64x3{};
    info->eTeam = 0;
    info->isAlive = info->isActive = 0;
}

// Where a watcher looks from: its eye, its frame (columns x, y forward, z up)
// and two view cones; the second counts only with flag bit 0.
struct AIDetectionView {
    Real64x3 vPosition;
    Real32x9 mOrientation;
    double fAlpha;  // cone 1: vertical half-angle, radians
    double fGamma;  // horizontal half-angle
    double fLength;  // world units
    double fAlpha2;  // cone 2
    double fGamma2;
    double fLength2;
    uint8_t nFlags;  // bit 0: cone 2 enabled
};
using AIDetectionEye = AIDetectionView;
constexpr uint8_t AIDETECTION_VIEW_CONE2 = 1u << 0;

// One watched target of a detector.
struct AIDetectionListItem {
    Node tNode;  // in the other-team or the same-team list, or free
    QReference* ptTarget;  // weak
    int32_t nViewCountdown;  // passes until the next view-cone test
    int32_t nSightCountdown;  // passes until the next line-of-sight test
    int32_t nCreatedTick;  // level ticks
    int32_t nFirstSeenTick;
    int32_t nSampleIndex;  // the point of the next line-of-sight test
    double fDistance;  // eye to sample point 0
    uint8_t aisInView[AIDETECTION_SAMPLE_POINTS];
    uint8_t aisVisible[AIDETECTION_SAMPLE_POINTS];
    uint8_t isSeen;
    uint8_t isInUse;
    uint8_t isReported;  // known by a report rather than seen
    uint8_t isPending;  // seen but not yet identified
    uint8_t isKeep;  // survives its target becoming unacceptable
    Real64x3 vLastSeenPosition;
    QTask* aptBlocker[AIDETECTION_SAMPLE_POINTS];  // what partly hid each point
};

struct AIDetection {
    uint32_t bFlags;
    int32_t eTeam;
    int32_t nViewInterval;  // passes
    int32_t nSightInterval;
    int32_t nStaggerSlot;  // 0..3
    int32_t bRelationFlags;
    uint32_t bTypeMask;
    List tOtherTeamList;
    List tSameTeamList;
    AIDetectionListItem atItem[AIDETECTION_MAX_ITEMS];
};

// The context of "AIDetection_eGetAIDetectionEvent": a watcher answers its
// detector and view (left null by anything else).
struct AIDetectionRequest {
    AIDetection* ptDetection;
    AIDetectionView* ptEye;
};

void AIDetection_Open();
void AIDetection_Close();
QTaskEvent AIDetection_GetLineOfSightQTaskEvent();
QTaskEvent AIDetection_GetGetDetectionInfoQTaskEvent();
QTaskEvent AIDetection_GetGetAIDetectionEvent();

// The target list. A full list takes no more (with a warning); a closed
// module has none.
void AIDetection_AddQTaskToDetectionList(QTask* task);
void AIDetection_RemoveQTaskFromDetectionList(QTask* task);
int32_t AIDetection_IsQTaskInDetectionList(QTask* task);
const QTaskList* AIDetection_GetDetectionList();

// Type-mask bits: 0 when all are taken.
uint32_t AIDetection_AllocateQTaskMask(QTaskType type);
void AIDetection_FreeQTaskMask(QTaskType type);
uint32_t AIDetection_GetQTaskMask(QTaskType type);

void AIDetection_InitDetection(AIDetection* detection, int32_t team, int32_t relations, uint32_t typeMask,
                               int32_t viewTicks, int32_t sightTicks);
// One call per tick; the pass itself runs on the detector's stagger tick.
void AIDetection_RunDetection(AIDetection* detection, AIDetectionView* view, QTask* self, int32_t team);
void AIDetection_ClearDetection(AIDetection* detection);

// Items in list order, other-team list first: null after the last.
AIDetectionListItem* AIDetection_GetFirstListItem(AIDetection* detection);
AIDetectionListItem* AIDetection_GetNextListItem(AIDetection* detection, AIDetectionListItem* item);
AIDetectionListItem* AIDetection_FindMatchingListItem(AIDetection* detection, QTask* task);
AIDetectionListItem* AIDetection_GetListItemFromQTask(AIDetection* detection, QTask* task);
// The target's item in the list, else a new one appended; null (with a
// warning) when the pool is used up.
AIDetectionListItem* AIDetection_NewListItem(AIDetection* detection, List* list, QTask* task);
void AIDetection_DeleteListItem(AIDetectionListItem* item);

int32_t AIDetection_IsFullVisible(const AIDetectionListItem* item);
int32_t AIDetection_IsConeVisible(const AIDetectionListItem* item);
int32_t AIDetection_IsPositionInsideView(const AIDetectionView* view, const Real64x3* position);
