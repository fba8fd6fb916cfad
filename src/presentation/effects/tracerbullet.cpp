#include "presentation/effects/tracerbullet.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Tracerbullet_Open() {}
void Tracerbullet_Close() {}

// STAND-IN: the tracer effect replaces this; nothing is drawn on a server, so
// no tracer is made yet.
QTask* Tracerbullet_New(QTask*, GameTextureItem*, int32_t, const Real64x3*, const Real64x3*, float) { return nullptr; }
