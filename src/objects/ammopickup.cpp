#include "objects/ammopickup.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AmmoPickup_Open() {}
void AmmoPickup_Close() {}

// STAND-IN: the ammunition pickup's event replaces this null event.
QTaskEvent AmmoPickup_GetAmmoPickupQTaskEvent() { return QTASK_EVENT_NULL; }
