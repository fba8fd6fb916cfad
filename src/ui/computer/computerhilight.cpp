#include "ui/computer/computerhilight.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerHilight_Open() {}
void ComputerHilight_Close() {}

// STAND-IN: the highlight markers of the map computer replace this answer of
// no targets.
int32_t ComputerHilight_GetEnumObjectivePos(Real64x3* /*first*/, Real64x3* /*further*/, int32_t /*objective*/) {
    return 0;
}

// STAND-IN: the marker type of the map computer replaces this undefined type,
// so no marker is made yet.
QTaskType ComputerHilight_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
// STAND-IN: the marker's sprite replaces this empty body.
void ComputerHilight_SetSprite(QTask* /*marker*/, const char* /*sprite*/) {}
// STAND-IN: the map highlight replaces this empty body.
void ComputerHilight_SetObjectivePos(QTask* /*highlight*/, const Real64x3* /*position*/) {}
