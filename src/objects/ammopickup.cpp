#include "objects/ammopickup.h"

namespace {
QTaskEvent AmmoPickup_ePickupEvent = QTASK_EVENT_NULL;
}  // namespace

// STAND-IN: the module's registrations replace this: only the event that
// bodies answer is made.
void AmmoPickup_Open() { AmmoPickup_ePickupEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "AmmoPickup-Pickup"); }
void AmmoPickup_Close() {
    if (AmmoPickup_ePickupEvent != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(AmmoPickup_ePickupEvent);
    AmmoPickup_ePickupEvent = QTASK_EVENT_NULL;
}

QTaskEvent AmmoPickup_GetAmmoPickupQTaskEvent() { return AmmoPickup_ePickupEvent; }
