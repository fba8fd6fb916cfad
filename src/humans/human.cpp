#include "humans/human.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Human_Open() {}
void Human_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskEvent Human_GetUpdateAfterCarryOverQTaskEvent() { return QTASK_EVENT_NULL; }
void Human_LockChannel(QTask* /*human*/) {}
void Human_UnlockChannel(QTask* /*human*/) {}
void Human_MakeRandomFaceModel(char* /*modelName*/) {}
