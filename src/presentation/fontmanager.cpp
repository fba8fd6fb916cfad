#include "presentation/fontmanager.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void FontManager_Open() {}
void FontManager_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
SpriteSet* Font_Load(const char* /*name*/) { return nullptr; }
void Font_Delete(SpriteSet* /*font*/) {}
// STAND-IN: the module's font loading replaces these; fonts loaded and
// released by name are added to the call trace.
SpriteSet* FontManager_LoadFont(const char* name) {
    CallTrace_Add("FontManager_LoadFont %s", name ? name : "");
    return nullptr;
}
void FontManager_DeleteFontByName(const char* name) { CallTrace_Add("FontManager_DeleteFontByName %s", name ? name : ""); }
// STAND-IN: the module's texts replace these neutral answers.
Text* Text_New(SpriteSet* /*font*/, float /*x*/, float /*y*/, const char* /*text*/) { return nullptr; }
void Text_SetString(Text* /*text*/, const char* /*string*/) {}
void Text_Register(Text* /*text*/) {}
void Text_Delete(Text* /*text*/) {}
