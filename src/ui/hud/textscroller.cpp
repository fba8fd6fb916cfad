#include "ui/hud/textscroller.h"

// STAND-IN: the module's registrations replace these empty bodies.
void TextScroller_Open() {}
void TextScroller_Close() {}
