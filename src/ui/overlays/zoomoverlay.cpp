#include "ui/overlays/zoomoverlay.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ZoomOverlay_Open() {}
void ZoomOverlay_Close() {}
