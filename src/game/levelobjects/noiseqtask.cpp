#include "game/levelobjects/noiseqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void NoiseQTask_Open() {}
void NoiseQTask_Close() {}
