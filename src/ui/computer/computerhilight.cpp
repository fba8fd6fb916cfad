#include "ui/computer/computerhilight.h"

namespace {

// STAND-IN: the highlight markers of the map computer replace this answer of
// no targets.
int32_t GetEnumObjectivePos(Real64x3* /*first*/, Real64x3* /*further*/, int32_t /*objective*/) { return 0; }

// STAND-IN: the marker type of the map computer replaces this undefined type,
// so no marker is made yet.
QTaskType GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
// STAND-IN: the marker's sprite replaces this empty body.
void SetSprite(QTask* /*marker*/, const char* /*sprite*/) {}
// STAND-IN: the map highlight replaces this empty body.
void SetObjectivePos(QTask* /*highlight*/, const Real64x3* /*position*/) {}

constexpr ComputerHilightTable ComputerHilight_tTable = {GetEnumObjectivePos, GetQTaskType, SetSprite,
                                                         SetObjectivePos};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the module.
void ComputerHilight_Open() { ComputerHilight_SetTable(&ComputerHilight_tTable); }
void ComputerHilight_Close() { ComputerHilight_SetTable(nullptr); }
