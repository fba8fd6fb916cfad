#include "ui/computer/computerobjectives.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerObjectives_Open() {}
void ComputerObjectives_Close() {}

// STAND-IN: the objectives page replaces this; no objective is shown.
void ComputerObjectives_GetStatusStrings(char* current, char* tags, int32_t capacity) {
    if (capacity <= 0) return;
    if (current) current[0] = '\0';
    if (tags) tags[0] = '\0';
}
