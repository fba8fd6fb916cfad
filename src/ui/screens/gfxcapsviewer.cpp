#include "ui/screens/gfxcapsviewer.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GFXCapsViewer_Open() {}
void GFXCapsViewer_Close() {}
