#include "ui/widgets/asciibox.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AsciiBox_Open() {}
void AsciiBox_Close() {}
