#include "objects/bullethole.h"

namespace {

QTaskEvent BulletHole_eCreateBulletHole = QTASK_EVENT_NULL;

}  // namespace

// STAND-IN: the module's registrations (handlers on the hit object types, the
// decal type and its pool) replace this, which only makes the event.
void BulletHole_Open() {
    BulletHole_eCreateBulletHole = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "CreateBulletHole");
}
void BulletHole_Close() {
    if (BulletHole_eCreateBulletHole != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(BulletHole_eCreateBulletHole);
    BulletHole_eCreateBulletHole = QTASK_EVENT_NULL;
}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void BulletHole_DeleteAll() {}

QTaskEvent BulletHole_GetCreateBulletHoleTaskEvent() { return BulletHole_eCreateBulletHole; }
