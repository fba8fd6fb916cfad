#include "weapons/grenade.h"

#include "foundation/calltrace.h"

namespace {
int32_t Grenade_nNextID = 0;
}  // namespace

// STAND-IN: the module's registrations replace these bodies.
void Grenade_Open() { Grenade_nNextID = 0; }
void Grenade_Close() {}

// STAND-IN: the grenades' own numbering replaces this running count.
int32_t Grenade_GetNextTaskID() {
    const int32_t id = Grenade_nNextID;
    Grenade_nNextID = (Grenade_nNextID + 1) % 255;
    return id;
}

// STAND-IN: the grenade's network state replaces this report of the call.
void Grenade_HandleUpdatePacket(const uint8_t* /*message*/) { CallTrace_Add("Grenade_HandleUpdatePacket"); }

// STAND-IN: the grenade module creates the smoke-area and held-time events;
// until then there are none and nothing sends them.
QTaskEvent Grenade_GetSmokeAreaQTaskEvent() { return QTASK_EVENT_NULL; }
QTaskEvent Grenade_GetGetGrenadeHeldTimeQTaskEvent() { return QTASK_EVENT_NULL; }
