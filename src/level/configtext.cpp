// Localised texts: keys looked up as named resources, first under "GLOBAL:"
// then under the language's own directory; the alias "LANGUAGE:"; phrases
// built from templates with the placeholders "/1" and "/2".
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "foundation/warninglog.h"
#include "level/configinput.h"
#include "level/configprofile.h"
#include "level/configtext.h"

namespace {

// A key asked for and not found; the key's copy follows the record.
struct MissingResource {
    MissingResource* ptNext;
    // The "LOCAL:" name of the failed lookup, so a cached miss is matched per language as well as
    // per key.
    char zName[CONFIG_RESOURCE_NAME_SIZE];  // the last resource name tried
    // Points at the copy of the key stored right after this record.
    const char* zText;
};

// Misses stay cached until Config_FreeMissingResources.
MissingResource* ptMissingResourceList = nullptr;
// Set while "LANGUAGE:" is registered, so the alias is removed before it is registered again and
// removed only once on free.
int32_t Config_isLanguageAliasRegistered = 0;

// Gives only resources that are already loaded and null otherwise; the size is discarded.
const char* Registered(const char* name) {
    if (!Resource_IsLoaded(name)) return nullptr;
    int32_t size = 0;
    return static_cast<const char*>(Resource_Load(name, &size));
}

// Appends text to out[*used..size-1), keeping the terminator.
void Append(char* out, int32_t size, int32_t* used, const char* text) {
    // A null or empty text appends nothing, but the terminator is still written at out[*used].
    // With size 8, used 6 and "abc", only 'a' fits, used becomes 7 and out[7] is 0.
    for (; text && *text && *used < size - 1; ++text) out[(*used)++] = *text;
    out[*used] = 0;
}

}  // namespace

// A language outside 0..5 is looked up in language 0's directory. When wantKey is 0 a miss gives
// null; otherwise it gives the key itself, cached.
const char* Config_GetLocalizedStringForLanguage(const char* key, int32_t language, int32_t wantKey) {
    if (!key) return nullptr;
    char name[CONFIG_RESOURCE_NAME_SIZE];
    std::snprintf(name, sizeof name, "GLOBAL:%s", key);
    if (const char* text = Registered(name)) return text;
    const char* languageName = language >= 0 && language < CONFIG_NUM_LANGUAGES ? Config_azGameLanguage[language]
                                                                                 : Config_azGameLanguage[0];
    std::snprintf(name, sizeof name, "LOCAL:%s/%s", languageName, key);
    if (const char* text = Registered(name)) return text;
    if (!wantKey) return nullptr;
    // Repeated misses return the same copy without allocating again.
    for (MissingResource* m = ptMissingResourceList; m; m = m->ptNext)
        if (std::strncmp(m->zName, name, sizeof m->zName) == 0) return m->zText;
    const size_t length = std::strlen(key);
    // One block holds both the record and the key, so a single Mem_DeAlloc frees both.
    auto* m = static_cast<MissingResource*>(Mem_Alloc(sizeof(MissingResource) + length + 1));
    std::memcpy(m->zName, name, sizeof name);
    char* copy = reinterpret_cast<char*>(m + 1);
    std::memcpy(copy, key, length + 1);
    m->zText = copy;
    m->ptNext = ptMissingResourceList;
    ptMissingResourceList = m;
    return m->zText;
}

const char* Config_GetLocalizedString(const char* key) {
    // The result is null only when key is null.
    const char* text = Config_GetLocalizedStringForLanguage(key, Config_GetActiveGameLanguage(), 1);
    return text ? text : "";
}

const char* Config_GetLocalizedStringIfExists(const char* key) {
    return Config_GetLocalizedStringForLanguage(key, Config_GetActiveGameLanguage(), 0);
}

void Config_SetLocalizedPhrase(char* destination, int32_t size, const char* key, const char* first,
                               const char* second, const char* third) {
    if (!destination || size <= 0) return;
    destination[0] = 0;
    int32_t used = 0;
    const char* text = Config_GetLocalizedStringIfExists(key);
    if (!text) {
        // A key without a text is no template: its slashes ("mp/spawnkilled")
        // are no codes. It reads as itself, the names beside it.
        Append(destination, size, &used, key);
        for (const char* name : {first, second}) {
            if (!name || !*name) continue;
            Append(destination, size, &used, " ");
            Append(destination, size, &used, name);
        }
        // An empty template adds nothing more, but " [third]" is still appended.
        text = "";
    }
    char templ[CONFIG_PHRASE_TEMPLATE_SIZE];
    // Long texts are cut to 255 characters here, before placeholders are expanded.
    std::snprintf(templ, sizeof templ, "%s", text);
    // With the template "/1 hit /2", first "A" and second "B", the result is "A hit B"; "/x"
    // writes neither character.
    for (const char* c = templ; *c; ++c) {
        if (*c != '/') {
            const char one[2] = {*c, 0};
            Append(destination, size, &used, one);
            continue;
        }
        if (!c[1]) break;  // a closing "/" is dropped
        if (c[1] == '1') Append(destination, size, &used, first);
        if (c[1] == '2') Append(destination, size, &used, second);
        // Steps past the character after the slash, whether or not it was a placeholder digit.
        ++c;
    }
    if (third) {
        Append(destination, size, &used, " [");
        Append(destination, size, &used, third);
        Append(destination, size, &used, "]");
    }
}

int32_t Config_GetActiveGameLanguage() { return Config_GetActivePlayerProfile()->eLanguage; }

void Config_SetActiveGameLanguage(int32_t language) {
    if (language < 0 || language >= CONFIG_NUM_LANGUAGES) {
        WarningLog_Warning("Config_SetActiveGameLanguage: language %d refused (languages are 0..%d).", language,
                           CONFIG_NUM_LANGUAGES - 1);
        return;
    }
    Config_GetActivePlayerProfile()->eLanguage = language;
    // Moves the "LANGUAGE:" alias to the new language's directory.
    Config_SetConfig();
}

void Config_SetConfig() {
    if (Config_isLanguageAliasRegistered) File_RemoveAlias(CONFIG_LANGUAGE_ALIAS);
    const int32_t language = Config_GetActiveGameLanguage();
    char path[FILE_MAX_PATH];
    std::snprintf(path, sizeof path, "LOCAL:language/%s/",
                  Config_azGameLanguage[language >= 0 && language < CONFIG_NUM_LANGUAGES ? language : 0]);
    File_RegisterAlias(CONFIG_LANGUAGE_ALIAS, path);
    Config_isLanguageAliasRegistered = 1;
}

int32_t Config_IsDisplayMetric() { return 1; }

void Config_FindFirstLanguageCallback(FileDirEntry* entry, void* destination) {
    auto* out = static_cast<char*>(destination);
    // A non-empty destination means a directory was already taken, so only the first directory
    // listed is kept.
    if (!entry || !out || out[0] || !entry->isDirectory) return;
    // The cap leaves room for the "/" and the terminator within FILE_MAX_PATH bytes.
    const size_t n = strnlen(entry->zName, FILE_MAX_PATH - 2);
    std::memcpy(out, entry->zName, n);
    out[n] = '/';
    out[n + 1] = 0;
}

void Config_FreeMissingResources() {
    // Texts returned earlier for missing keys are freed here and must not be used after this call.
    while (MissingResource* m = ptMissingResourceList) {
        ptMissingResourceList = m->ptNext;
        Mem_DeAlloc(m);
    }
    if (Config_isLanguageAliasRegistered) File_RemoveAlias(CONFIG_LANGUAGE_ALIAS);
    Config_isLanguageAliasRegistered = 0;
}
