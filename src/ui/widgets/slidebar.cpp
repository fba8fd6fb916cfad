#include "ui/widgets/slidebar.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SlideBar_Open() {}
void SlideBar_Close() {}
