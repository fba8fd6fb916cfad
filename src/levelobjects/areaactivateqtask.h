// Area triggers: invisible, editor-placed oriented boxes that count every tick
// how many objects of the kinds named by their criteria are inside them. The
// kinds (criteria) are registered by other modules, each as one bit with a
// script constant and a test function that does the counting.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

constexpr int32_t AREAACTIVATE_MAX_CRITERIA = 31;
constexpr int32_t AREAACTIVATE_CRITERIA_NAME_SIZE = 64;

struct AreaActivate {
    QTask tQTask;  // the editor-object base adds no fields
    Real64x3 vBoxMin;  // world-axis-aligned bounds of the eight corners
    Real64x3 vBoxMax;
    Real64x3 vPosition;
    Real32x9 tOrientation;
    Real32x3 vHalfExtents;
    Real32x3 vDimensions;  // edge lengths, world units
    int32_t nActive;
    int32_t nCriteria;  // mask of the criteria bits to count
    char* zCriteria;  // integer expression over the criteria constants
    uint8_t isSymbolsRegistered;
    uint8_t isDetectionDisabled;
    int32_t nClientID;  // the network client last reported by a criterion that counted
};

// Context of a criterion's test function.
struct AreaCriteriaCount {
    QTask* ptArea;
    int32_t nCount;  // out, 0 on entry
    int32_t nClientID;  // out, 0 on entry
};
using AreaActivateCriteriaFn = void (*)(AreaCriteriaCount* count);

// The first free slot: its bit, also exported as a script constant of the
// name. All 31 in use stops the program.
int32_t AreaActivateQTask_RegisterCriteria(const char* name, AreaActivateCriteriaFn test);
void AreaActivateQTask_RemoveCriteria(int32_t bit);

// Each of these answers 0 or does nothing for a task that is not an area: the
// network code passes tasks named in messages.
int32_t AreaActivate_GetCriteria(QTask* area);
int32_t AreaActivateQTask_GetNumberOfActive(QTask* area);
void AreaActivateQTask_SetNumberOfActive(QTask* area, int32_t count, int32_t clientID);
void AreaActivateQTask_DisableDetection(QTask* area, int32_t isDisabled);
int32_t AreaActivateQTask_IsInsideArea(QTask* area, const Real64x3* point);
int32_t AreaActivateQTask_IsArea(const QTask* task);

QTaskType AreaActivateQTask_GetQTaskType();
QTaskEvent AreaActivateQTask_GetQTaskEvent();

void AreaActivateQTask_Open();
void AreaActivateQTask_Close();
