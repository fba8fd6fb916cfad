#include "presentation/fontmanager.h"

#include "foundation/standin.h"

// STAND-IN: the module's registrations replace these empty bodies.
void FontManager_Open() {}
void FontManager_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
SpriteSet* Font_Load(const char* /*name*/) { return nullptr; }
void Font_Delete(SpriteSet* /*font*/) {}
// Fonts loaded and released by name are reported to the stand-in observer.
SpriteSet* FontManager_LoadFont(const char* name) {
    StandIn_Call("FontManager_LoadFont %s", name ? name : "");
    return nullptr;
}
void FontManager_DeleteFontByName(const char* name) { StandIn_Call("FontManager_DeleteFontByName %s", name ? name : ""); }
Text* Text_New(SpriteSet* /*font*/, float /*x*/, float /*y*/, const char* /*text*/) { return nullptr; }
void Text_SetString(Text* /*text*/, const char* /*string*/) {}
void Text_Register(Text* /*text*/) {}
void Text_Delete(Text* /*text*/) {}
