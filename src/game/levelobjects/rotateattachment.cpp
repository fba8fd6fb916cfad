#include "game/levelobjects/rotateattachment.h"

// STAND-IN: the module's registrations replace these empty bodies.
void RotateAttachment_Open() {}
void RotateAttachment_Close() {}
