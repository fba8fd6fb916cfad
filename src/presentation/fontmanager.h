// Fonts: sprite sets from "FONT" containers, shared by name through a
// registry with reference counts, and the queries text layout needs.
#pragma once
#include <cstdint>

#include "presentation/qsprite.h"
#include "presentation/statictilemap.h"

// A font name holds at most 259 characters.
constexpr int32_t FONT_NAME_SIZE = 260;
// Strings measured, searched or written hold at most this many characters.
constexpr int32_t FONT_MAX_CHARACTERS = 1024;

struct FontEntry {
    QSprite* ptSprite;  // null while not loaded
    char zName[FONT_NAME_SIZE];
    int32_t nRefCount;
};

// What the enumeration hands each callback.
struct FontManagerItem {
    const char* zName;
    QSprite* ptSprite;
};
using FontManager_EnumerateFn = void (*)(const FontManagerItem* item, void* user);

void FontManager_Open();
void FontManager_Close();

// Through the registry: null when the font's resource is missing (the
// reference stays counted and the next load retries).
QSprite* Font_Load(const char* name);
int32_t Font_Delete(QSprite* font);
// Outside the registry.
QSprite* Font_ForceLoad(const char* name);
void Font_ForceDelete(QSprite* font);
// Frame number + 1 of the character; 0 when the font lacks it or has no
// character table.
int32_t Font_FindCharacter(const QSprite* font, uint32_t code);
// Pixel width of the UTF-8 string (its first 1024 characters): each found
// character's advance, every other one the space width. 0 without a font.
int32_t Font_GetStringWidth(const QSprite* font, const char* string);
int32_t Font_GetStringHeight(const QSprite* font, const char* string);
// The UTF-8 string's first `max` characters into out; returns their count.
int32_t Font_DecodeUTF8(const char* string, uint32_t* out, int32_t max);

QSprite* FontManager_LoadFont(const char* name);
// Release one reference; the count left (0 also when no entry matches).
int32_t FontManager_DeleteFont(const QSprite* font);
int32_t FontManager_DeleteFontByName(const char* name);
int32_t FontManager_Release(FontEntry* entry);
int32_t FontManager_AddRef(FontEntry* entry);
void FontManager_RemoveFont(FontEntry* entry);
FontEntry* FontManager_FindFontByName(const char* name);
FontEntry* FontManager_FindFontBySprite(const QSprite* font);
QSprite* FontManager_GetUpdatedFont(FontEntry* entry);
FontEntry* FontManager_RegisterFont(const char* name);
// Calls fn (when not null) with every entry in order; returns the count.
int32_t FontManager_EnumerateFonts(FontManager_EnumerateFn fn, void* user);
// Drops every loaded set; entries, names and counts stay.
void FontManager_ModeChangeCallback();
