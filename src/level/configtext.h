// Localised texts: keys looked up as named resources, first under "GLOBAL:"
// then under the active language's directory (missing keys read as
// themselves); the alias "LANGUAGE:"; phrases built from templates.
#pragma once
#include <cstdint>

constexpr char CONFIG_LANGUAGE_ALIAS[] = "LANGUAGE:";
constexpr int32_t CONFIG_RESOURCE_NAME_SIZE = 260;
constexpr int32_t CONFIG_PHRASE_TEMPLATE_SIZE = 256;

const char* Config_GetLocalizedStringForLanguage(const char* key, int32_t language, int32_t wantKey);
// Never null.
const char* Config_GetLocalizedString(const char* key);
const char* Config_GetLocalizedStringIfExists(const char* key);
// The localised template of key with "/1" and "/2" replaced by first and
// second (a slash before any other character drops both), then " [third]"
// when third is given; never more than size bytes with the terminator. A key
// without a text is written as it is, followed by first and second.
void Config_SetLocalizedPhrase(char* destination, int32_t size, const char* key, const char* first,
                               const char* second, const char* third);
int32_t Config_GetActiveGameLanguage();
// A language outside 0..5 is refused with a warning.
void Config_SetActiveGameLanguage(int32_t language);
// Registers "LANGUAGE:" for the active language.
void Config_SetConfig();
int32_t Config_IsDisplayMetric();
// Directory-listing callback: the first directory's name and "/" into the
// destination (FILE_MAX_PATH bytes) while it is empty.
struct FileDirEntry;
void Config_FindFirstLanguageCallback(FileDirEntry* entry, void* destination);
void Config_FreeMissingResources();
