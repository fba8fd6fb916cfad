#include "world/buildings/sectorobject.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SectorObject_Open() {}
void SectorObject_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskType SectorInteriorObject_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
int32_t SectorObject_RegisterInteriorDynCubeObj(World* /*world*/, QTask* /*object*/, const Real64x3* /*point*/) {
    return 0;
}
void SectorObject_MoveInteriorDynCubeObj(World* /*world*/, QTask* /*object*/, const Real64x3* /*point*/) {}
void SectorObject_RemoveInteriorDynCubeObj(QTask* /*object*/) {}
