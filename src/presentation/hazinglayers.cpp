#include "presentation/hazinglayers.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Hazinglayers_Open() {}
void Hazinglayers_Close() {}

// STAND-IN: the haze layers of the draw traversal replace these; until then
// no fog layer exists, and an owner keeps none.
QTask* Hazinglayers_New(const Real64x3* /*boxMin*/, const Real64x3* /*boxMax*/, const Real32x3* /*colour*/,
                        float /*settings*/, double /*bottom*/, double /*top*/) {
    return nullptr;
}
void Hazinglayers_Update(QTask* /*layer*/, const Real64x3* /*boxMin*/, const Real64x3* /*boxMax*/,
                         const Real32x3* /*colour*/, float /*settings*/, double /*bottom*/, double /*top*/) {}
void Hazinglayers_Delete(QTask* /*layer*/) {}
