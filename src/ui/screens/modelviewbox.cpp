#include "ui/screens/modelviewbox.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ModelViewBox_Open() {}
void ModelViewBox_Close() {}
