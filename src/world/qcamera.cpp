#include "world/qcamera.h"

// STAND-IN: the module's registrations replace these empty bodies.
void QCamera_Open() {}
void QCamera_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void QCamera_Init(QCamera* /*camera*/) {}
