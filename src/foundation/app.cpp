#include "foundation/app.h"

#include <cstring>

#include "foundation/pc_appcontext.h"

void AppMain_QuoteFixString(const char* src, char* dest) {
    bool quoted = false;
    int32_t out = 0;
    for (const char* p = src; *p && out < APP_CMDLINE_SIZE - 1; ++p) {
        if (*p == '"') {
            quoted = !quoted;
        } else if (*p == ' ' && !quoted) {
            dest[out++] = 0x01;
        } else {
            dest[out++] = *p;
        }
    }
}

namespace {
inline char FoldAZ(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

void AppMain_FindPrefix(const char* line, const char* option, AppMain_OptionFn fn) {
    if (!line || !option || !fn) return;
    char work[APP_CMDLINE_SIZE];
    std::memset(work, 0, sizeof(work));
    AppMain_QuoteFixString(line, work);
    const size_t optLen = std::strlen(option);
    char* p = work;
    char* end = work + std::strlen(work);
    while (p < end) {
        while (p < end && (*p == 0x01 || *p == '\t')) ++p;
        if (p >= end) break;
        char* tok = p;
        while (p < end && *p != 0x01 && *p != '\t') ++p;
        *p = 0;  // cut the token; the separator byte is no longer needed
        size_t tokLen = static_cast<size_t>(p - tok);
        ++p;
        if (tokLen < optLen) continue;
        size_t i = 0;
        while (i < optLen && FoldAZ(tok[i]) == FoldAZ(option[i])) ++i;
        if (i == optLen) fn(tok + optLen);
    }
}

void AppMain_ParseCmdLineArgs(const char* option, AppMain_OptionFn fn) {
    AppMain_FindPrefix(AppContext_GetCmdLine(), option, fn);
}

char* GetFilenameFromCommandLine(char* text) {
    if (text[0] == '"') {
        char* p = text;
        while (p[1] && p[1] != '"') {
            p[0] = p[1];
            ++p;
        }
        *p = 0;
        return text;
    }
    char* blank = std::strchr(text, ' ');
    if (blank) *blank = 0;
    return text;
}
