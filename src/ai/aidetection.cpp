#include "ai/aidetection.h"

#include "foundation/qreference.h"

namespace {

QTaskEvent AIDetection_eGetAIDetectionEvent = QTASK_EVENT_NULL;

}  // namespace

// STAND-IN: the module's other registrations (target list, type masks, the
// line-of-sight and detection-info events) join this one.
void AIDetection_Open() {
    AIDetection_eGetAIDetectionEvent =
        QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "AIDetection_eGetAIDetectionEvent");
}
void AIDetection_Close() {
    if (AIDetection_eGetAIDetectionEvent != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(AIDetection_eGetAIDetectionEvent);
    AIDetection_eGetAIDetectionEvent = QTASK_EVENT_NULL;
}
// STAND-IN: the detection engine creates the "LineOfSight" filter event; until
// then there is none and nothing links a handler to it.
QTaskEvent AIDetection_GetLineOfSightQTaskEvent() { return QTASK_EVENT_NULL; }
// STAND-IN: the detection engine creates the "GetDetectionInfo" event; until
// then there is none and nothing asks it.
QTaskEvent AIDetection_GetGetDetectionInfoQTaskEvent() { return QTASK_EVENT_NULL; }

QTaskEvent AIDetection_GetGetAIDetectionEvent() { return AIDetection_eGetAIDetectionEvent; }

// STAND-IN: the engine also keeps the team, relations, mask and intervals.
void AIDetection_InitDetection(AIDetection* detection, int32_t, int32_t, uint32_t, int32_t, int32_t) {
    AIDetection_ClearDetection(detection);
}

// STAND-IN: the engine's detection pass replaces this empty one.
void AIDetection_RunDetection(AIDetection*, AIDetectionEye*, QTask*, int32_t) {}

void AIDetection_ClearDetection(AIDetection* detection) {
    if (!detection) return;
    for (int32_t i = 0; i < detection->nItems && i < AIDETECTION_MAX_ITEMS; ++i) {
        if (detection->atItem[i].ptTarget) QTask_DeleteQTaskRef(detection->atItem[i].ptTarget);
        detection->atItem[i] = AIDetectionListItem{};
    }
    detection->nItems = 0;
}

// STAND-IN: the engine answers from the item's three sample points.
int32_t AIDetection_IsFullVisible(const AIDetectionListItem* item) { return item && item->isFullVisible ? 1 : 0; }

// STAND-IN: see the header.
void AIDetection_StandInAddItem(AIDetection* detection, QTask* target, int32_t isFullVisible) {
    if (!detection || !target || detection->nItems >= AIDETECTION_MAX_ITEMS) return;
    detection->atItem[detection->nItems++] = AIDetectionListItem{QTask_NewQTaskRef(target), isFullVisible ? uint8_t(1) : uint8_t(0)};
}
