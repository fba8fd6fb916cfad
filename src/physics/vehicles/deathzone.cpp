#include "physics/vehicles/deathzone.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DeathZone_Open() {}
void DeathZone_Close() {}

// STAND-IN: the death zones' registrations create the hit-test event; until
// then there is none and no zone sends it.
QTaskEvent DeathZone_GetDeathZoneHitTestEvent() { return QTASK_EVENT_NULL; }
