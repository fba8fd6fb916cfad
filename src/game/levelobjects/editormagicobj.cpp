#include "game/levelobjects/editormagicobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void EditorMagicObj_Open() {}
void EditorMagicObj_Close() {}
