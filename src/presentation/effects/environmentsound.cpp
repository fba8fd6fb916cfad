#include "presentation/effects/environmentsound.h"

// STAND-IN: the module's registrations replace these empty bodies.
void EnvironmentSound_Open() {}
void EnvironmentSound_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void EnvironmentSound_SetCamera(QCamera* /*camera*/) {}
