#include "models/animcam.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AnimCam_Open() {}
void AnimCam_Close() {}
