#include "game/tagitem.h"

// STAND-IN: the module's registrations replace these empty bodies.
void TagItem_Open() {}
void TagItem_Close() {}
