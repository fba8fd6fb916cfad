#include "models/cutscene.h"

// STAND-IN: the module's registrations replace these empty bodies.
void CutScene_Open() {}
void CutScene_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void CutScene_SetDefaultQCamera(QCamera* /*camera*/) {}
void CutScene_SetFrequency(double /*ticksPerSecond*/) {}
void CutScene_SetDefaultQViewportQTask(QTask* /*viewport*/) {}
void CutScene_SetRunning(int32_t /*flag*/) {}
