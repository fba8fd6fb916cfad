// Positioned-object base type QObj: everything with a place in the world.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

// The record of a QObj task: the task header, then the place of the object.
struct QObj {
    QTask tQTask;
    Real64x3 vPosition;  // world units
    int32_t anSpare[3];  // free for derived types; cleared when prepared for the world
    float fRadius;  // bounding radius; the box of every world walk is position ± radius
    int32_t nData;
};

inline QObj* QObj_Get(QTask* task) { return reinterpret_cast<QObj*>(task); }
inline const QObj* QObj_Get(const QTask* task) { return reinterpret_cast<const QObj*>(task); }

// The context of the system event "GetCameraTarget": where a camera following
// the object should be.
struct CameraTargetInfo {
    Real64x3 vPosition;
    Real32x3 vVelocity;
    Real32x9 mOrientation;
    float fDistance;  // viewing distance, world units
    char* zName;  // receives the object's display name when given
};

// The context of "GetObjectBoundingSphere".
struct QObjBoundingSphere {
    Real64x3 vCentre;
    float fRadius;
};

// A system event of the positioned-object layer, created with context at its
// fixed number. The world and the cube modules create theirs the same way.
struct QObjSystemEvent {
    QTaskEvent nEvent;
    const char* zName;
};

void QObj_NewSystemEvents(const QObjSystemEvent* events, int32_t count);
void QObj_DeleteSystemEvents(const QObjSystemEvent* events, int32_t count);

template <int32_t N>
void QObj_NewSystemEvents(const QObjSystemEvent (&events)[N]) {
    QObj_NewSystemEvents(events, N);
}
template <int32_t N>
void QObj_DeleteSystemEvents(const QObjSystemEvent (&events)[N]) {
    QObj_DeleteSystemEvents(events, N);
}

// Creates the system events "Enter", "Leave", "SetPosition" and
// "GetCameraTarget" at their fixed numbers, the event
// "GetObjectBoundingSphere" and the type "QObj".
void QObj_Open();
void QObj_Close();

QTaskType QObj_GetQTaskType();
QTaskEvent QObj_GetGetObjectBoundingSphereQTaskEvent();
void QObj_SetData(QTask* object, int32_t data);
int32_t QObj_GetData(const QTask* object);
