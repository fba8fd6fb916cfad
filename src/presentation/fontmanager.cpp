/*
 * Keeps a reference-counted registry of named fonts and measures text with them. Font_Load and
 * Font_Delete go through the manager. A load finds the entry by case-insensitive name or registers
 * a new one, adds a reference, and loads the sprite when the entry has none. Releasing the last
 * reference frees the sprite and removes the entry. A display mode change frees every loaded
 * sprite but keeps the entries, so later loads reload them. Width measurement decodes UTF-8 into
 * codes, then looks each code up in the font's character table with a binary search.
 * FontManager_Open must run first: without the vector, loads return null.
 */
#include "presentation/fontmanager.h"

#include <cstring>

#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "foundation/objectvector.h"
#include "presentation/display.h"

namespace {

constexpr uint32_t FONTMANAGER_GROW = 16;

struct FontManagerState {
    QObjectVector* ptFonts;
};

FontManagerState FontManager_t{};

// A walk over the entries that keeps the last match.
struct FontSearch {
    const char* zName;
    const QSprite* ptSprite;
    // Overwritten on each match, so the last matching entry in map order wins.
    FontEntry* ptFound;
};

struct FontEnumeration {
    FontManager_EnumerateFn pfFn;
    void* pUser;
};

void FontManager_NameMapFunction(void* element, void* user) {
    auto* search = static_cast<FontSearch*>(user);
    auto* entry = static_cast<FontEntry*>(element);
    if (stricmp(entry->zName, search->zName) == 0) search->ptFound = entry;
}

void FontManager_SpriteMapFunction(void* element, void* user) {
    auto* search = static_cast<FontSearch*>(user);
    auto* entry = static_cast<FontEntry*>(element);
    if (entry->ptSprite == search->ptSprite) search->ptFound = entry;
}

// Keeps the entry's name and reference count, so the next FontManager_LoadFont of that name loads
// the sprite again through FontManager_GetUpdatedFont.
void FontManager_ModeChangeMapFunction(void* element, void* /*user*/) {
    auto* entry = static_cast<FontEntry*>(element);
    if (!entry->ptSprite) return;
    Font_ForceDelete(entry->ptSprite);
    entry->ptSprite = nullptr;
}

void FontManager_EnumerateMapFunction(void* element, void* user) {
    const auto* e = static_cast<const FontEnumeration*>(user);
    auto* entry = static_cast<FontEntry*>(element);
    const FontManagerItem item{entry->zName, entry->ptSprite};
    e->pfFn(&item, e->pUser);
}

}  // namespace

void FontManager_Open() {
    Display_RegisterSetModeCallback(FontManager_ModeChangeCallback);
    FontManager_t.ptFonts =
        QObjectVector_New(sizeof(FontEntry), alignof(FontEntry), FONTMANAGER_GROW, FONTMANAGER_GROW, 1);
}

// Sets still registered are not freed: their holders may outlive the close.
void FontManager_Close() {
    if (FontManager_t.ptFonts) QObjectVector_Delete(FontManager_t.ptFonts);
    FontManager_t.ptFonts = nullptr;
    Display_RemoveSetModeCallback(FontManager_ModeChangeCallback);
}

QSprite* Font_Load(const char* name) { return FontManager_LoadFont(name); }
int32_t Font_Delete(QSprite* font) { return FontManager_DeleteFont(font); }

QSprite* Font_ForceLoad(const char* name) {
    auto* sprite = static_cast<QSprite*>(Mem_AllocFn(sizeof(QSprite), alignof(QSprite)));
    *sprite = QSprite{};
    if (QSprite_Load(sprite, name)) return sprite;
    // A failed load frees the record and returns null.
    Mem_DeAlloc(sprite);
    return nullptr;
}

void Font_ForceDelete(QSprite* font) {
    if (!font) return;
    QSprite_DeAlloc(font);
    Mem_DeAlloc(font);
}

// Binary search over the first nFrames characters, which must be sorted by ascending code. For
// example, with codes 32, 65, 66, searching 66 tries index 1 (65), sets low to 2, then finds it at
// index 2. Returns 0 when the code or the table is absent.
int32_t Font_FindCharacter(const QSprite* font, uint32_t code) {
    if (!font || !font->ptCharacters) return 0;
    int32_t low = 0;
    int32_t high = font->nFrames;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const QSpriteChar& c = font->ptCharacters[middle];
        if (code == c.nCode) return c.nFrame;
        if (code < c.nCode)
            high = middle;
        else
            low = middle + 1;
    }
    return 0;
}

// The converter has no output limit: the byte length holding the first `max`
// characters is found first (the count only grows with the length).
int32_t Font_DecodeUTF8(const char* string, uint32_t* out, int32_t max) {
    if (!string || max <= 0) return 0;
    const size_t bytes = std::strlen(string);
    // Clamped because the converter takes an int32 byte length.
    int32_t length = bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
    if (Unicode_UTF8toWCHAR(nullptr, string, length, 0) > max) {
        // Invariant: the first low bytes decode to at most max characters and the first high bytes
        // to more. Example: "héllo" is 6 bytes and 5 characters. With max 3, the search settles on
        // low 4, which gives "hél".
        int32_t low = 0;  // holds at most max characters
        int32_t high = length;
        while (high - low > 1) {
            const int32_t middle = low + (high - low) / 2;
            if (Unicode_UTF8toWCHAR(nullptr, string, middle, 0) <= max)
                low = middle;
            else
                high = middle;
        }
        length = low;
    }
    return Unicode_UTF8toWCHAR(out, string, length, 0);
}

int32_t Font_GetStringWidth(const QSprite* font, const char* string) {
    if (!font || !font->ptFrames) return 0;
    uint32_t codes[FONT_MAX_CHARACTERS];
    const int32_t n = Font_DecodeUTF8(string, codes, FONT_MAX_CHARACTERS);
    int32_t width = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t frame = Font_FindCharacter(font, codes[i]);
        // Frame numbers start at 1. The not-found result 0, and any number above nFrames, take the
        // font's space width.
        width += frame > 0 && frame <= font->nFrames ? font->ptFrames[frame - 1].nAdvance : QSprite_GetSpace(font);
    }
    return width;
}

// The string is ignored: every string measures as the font's height.
int32_t Font_GetStringHeight(const QSprite* font, const char* /*string*/) { return QSprite_GetHeight(font); }

QSprite* FontManager_LoadFont(const char* name) {
    if (!name || !FontManager_t.ptFonts) return nullptr;
    FontEntry* entry = FontManager_FindFontByName(name);
    if (!entry) entry = FontManager_RegisterFont(name);
    // A new entry starts from a value-initialised FontEntry, so its first load leaves the count at
    // 1.
    FontManager_AddRef(entry);
    // If the sprite fails to load, the entry stays registered with its reference and null is
    // returned. Each later load of the name tries again.
    return FontManager_GetUpdatedFont(entry);
}

int32_t FontManager_DeleteFont(const QSprite* font) {
    FontEntry* entry = font ? FontManager_FindFontBySprite(font) : nullptr;
    return entry ? FontManager_Release(entry) : 0;
}

int32_t FontManager_DeleteFontByName(const char* name) {
    FontEntry* entry = name ? FontManager_FindFontByName(name) : nullptr;
    return entry ? FontManager_Release(entry) : 0;
}

int32_t FontManager_Release(FontEntry* entry) {
    // Returns the references left, never below 0, and removes the entry at 0 or below. Example:
    // two loads and then two deletes of a name return 1 and then 0.
    const int32_t left = --entry->nRefCount;
    if (left <= 0) FontManager_RemoveFont(entry);
    return left > 0 ? left : 0;
}

int32_t FontManager_AddRef(FontEntry* entry) { return ++entry->nRefCount; }

void FontManager_RemoveFont(FontEntry* entry) {
    // The sprite is freed before the element is deleted, because the entry's memory is released by
    // that deletion.
    Font_ForceDelete(entry->ptSprite);
    entry->ptSprite = nullptr;
    QObjectVector_DeleteElement(FontManager_t.ptFonts, entry);
}

FontEntry* FontManager_FindFontByName(const char* name) {
    FontSearch search{name, nullptr, nullptr};
    if (FontManager_t.ptFonts) QObjectVector_Map(FontManager_t.ptFonts, FontManager_NameMapFunction, &search);
    return search.ptFound;
}

FontEntry* FontManager_FindFontBySprite(const QSprite* font) {
    FontSearch search{nullptr, font, nullptr};
    if (FontManager_t.ptFonts) QObjectVector_Map(FontManager_t.ptFonts, FontManager_SpriteMapFunction, &search);
    return search.ptFound;
}

QSprite* FontManager_GetUpdatedFont(FontEntry* entry) {
    if (!entry->ptSprite) entry->ptSprite = Font_ForceLoad(entry->zName);
    return entry->ptSprite;
}

FontEntry* FontManager_RegisterFont(const char* name) {
    auto* entry = static_cast<FontEntry*>(QObjectVector_NewElement(FontManager_t.ptFonts));
    *entry = FontEntry{};
    String_Copy(entry->zName, sizeof entry->zName, name);
    return entry;
}

int32_t FontManager_EnumerateFonts(FontManager_EnumerateFn fn, void* user) {
    if (!FontManager_t.ptFonts) return 0;
    FontEnumeration e{fn, user};
    if (fn) QObjectVector_Map(FontManager_t.ptFonts, FontManager_EnumerateMapFunction, &e);
    // Returns the entry count even when fn is null.
    return static_cast<int32_t>(QObjectVector_GetSize(FontManager_t.ptFonts));
}

void FontManager_ModeChangeCallback() {
    if (FontManager_t.ptFonts) QObjectVector_Map(FontManager_t.ptFonts, FontManager_ModeChangeMapFunction, nullptr);
}
