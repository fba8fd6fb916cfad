#include "ui/computer/computerobjectives.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerObjectives_Open() {}
void ComputerObjectives_Close() {}

// STAND-IN: the page replaces this: no page is built.
QTask* ComputerObjectives_New(QTask* /*menu*/) { return nullptr; }

// STAND-IN: the objectives page's printer replaces this: the call goes to the
// call trace and nothing is drawn.
int32_t ComputerObjectives_Print(int32_t x, int32_t y, float /*depth*/, int32_t lineWidth, int32_t /*height*/,
                                 const char* text, QSprite* /*font*/, int32_t colour) {
    CallTrace_Add("ComputerObjectives_Print %d %d %d %d %s", x, y, lineWidth, colour, text ? text : "");
    return y;
}

// STAND-IN: the objectives page replaces this; no objective is shown.
void ComputerObjectives_GetStatusStrings(char* current, char* tags, int32_t capacity) {
    if (capacity <= 0) return;
    if (current) current[0] = '\0';
    if (tags) tags[0] = '\0';
}
