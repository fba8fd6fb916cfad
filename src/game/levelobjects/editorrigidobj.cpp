#include "game/levelobjects/editorrigidobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void EditorRigidObj_Open() {}
void EditorRigidObj_Close() {}
