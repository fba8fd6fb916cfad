#include "ui/widgets/typewriterbox.h"

// STAND-IN: the module's registrations replace these empty bodies.
void TypeWriterBox_Open() {}
void TypeWriterBox_Close() {}
