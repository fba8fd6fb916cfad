// Positioned-object base types QObj and DynCubeObj.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

// The context of the system event "GetCameraTarget": what a camera should look
// at when it follows the object.
struct CameraTargetInfo {
    Real64x3 vPosition;
    int32_t anWord[3];
    Real32x9 mOrientation;
    float fSize;
    char* zName;  // buffer for the target's name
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
// "GetCameraTarget" at their fixed numbers.
void QObj_Open();
void QObj_Close();
