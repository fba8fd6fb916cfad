// What the swinging parts of a plane (gear legs, gear hatches, canopy) share:
// finding their plane, turning by their angle, reporting a swing's state and
// the life cycle of a part type with a parameter block.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct Plane;

// The part's owner as a plane, or null: a part on any other owner does nothing.
Plane* PlanePart_GetPlane(QTask* part);
QTask* PlanePart_GetOwner(QTask* part);

// The part's orientation = plane × attach orientation × own rotation.
void PlanePart_SetOrientation(QTask* part, const Real32x9* planeOrientation, const Real32x9* rotation);

// 1 (open or extended) near angle 0, 0 (closed or retracted) near the maximum,
// -1 between.
int8_t PlanePart_GetStatus(float angle, float maxAngle);

// Degrees into radians as every part's maximum angle is given.
float PlanePart_Radians(float degrees);

// The handlers a part type with a parameter block links, in order.
struct PlanePartHandlers {
    QTaskEventFn pfCreate;
    QTaskEventNoContextFn pfRun;
    QTaskEventNoContextFn pfDelete;
    QTaskEventFn pfParse;
    QTaskEventFn pfSize;
    QTaskEventFn pfUpdateTagItems;
};

// Registers the type under the magic-object type, links the six handlers,
// exports its "TASKTYPE_" constant and offers it to magic-object
// configurations.
QTaskType PlanePart_OpenType(const char* name, int32_t size, const char* constant, const PlanePartHandlers& handlers);
void PlanePart_CloseType(QTaskType* type, const char* constant);

// The create context's parameter block, after the magic-object creation.
void* PlanePart_Create(QTask* part, QTaskType type, void* context);
// Removes the part from its world.
void PlanePart_Delete(QTask* part);
// A block of one real: the maximum angle.
void PlanePart_ParseAngle(void* context);
void PlanePart_UpdateAngleTagItem(void* context, const char* tag, float value, float minimum, float maximum);
