#include "presentation/microphone.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Microphone_Open() {}
void Microphone_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void Microphone_Lock(QTask* /*microphone*/, QTask* /*target*/) {}
