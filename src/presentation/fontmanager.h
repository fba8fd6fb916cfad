// Fonts.
#pragma once

struct SpriteSet;
struct Text;

void FontManager_Open();
void FontManager_Close();

// Fonts by name: none is loaded.
SpriteSet* Font_Load(const char* name);
void Font_Delete(SpriteSet* font);
SpriteSet* FontManager_LoadFont(const char* name);
void FontManager_DeleteFontByName(const char* name);
// Text objects: none is made, so there is nothing to set, draw or free.
Text* Text_New(SpriteSet* font, float x, float y, const char* text);
void Text_SetString(Text* text, const char* string);
void Text_Register(Text* text);
void Text_Delete(Text* text);
