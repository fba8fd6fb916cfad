#include "humans/humancamera.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanCamera_Open() {}
void HumanCamera_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* HumanCamera_New(QTask* /*parent*/, QCamera* /*camera*/) { return nullptr; }
void HumanCamera_SetHumanQTask(QTask* /*camera*/, QTask* /*human*/) {}
// STAND-IN: the camera's list of humans replaces these empty bodies.
void HumanCamera_RegisterHumanInCameraList(QTask* /*human*/) {}
void HumanCamera_RemoveHumanFromCameraList(QTask* /*human*/) {}
